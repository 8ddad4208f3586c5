#pragma once

#include <QList>
#include <QString>

class QComboBox;
class Recordset;

// Inserts one field of every record into each list at the given row, walking backwards from the
// current record (the last): each name lands above the one stored after it, so the lists keep the
// stored order. Leaves the recordset before its first record.
void insertNamesFromLast(Recordset& recordset, const QString& field, const QList<QComboBox*>& lists, int row);
