/*
 * Fills combo boxes from a recordset, walking back from its current record and inserting every
 * name at one fixed row.
 */
#include "namelists.h"

#include "database.h"

#include <QComboBox>

void insertNamesFromLast(Recordset& recordset, const QString& field, const QList<QComboBox*>& lists, int row)
{
    const int count = recordset.recordCount();
    for (int i = 0; i < count; ++i) {
        const QString name = recordset.readText(field);
        for (QComboBox* list : lists)
            list->insertItem(row, name);
        recordset.movePrevious();
    }
}
