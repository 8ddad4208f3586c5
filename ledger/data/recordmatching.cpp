/*
 * Finds by the first condition, then tests the others on that record, stepping past each failure;
 * an empty list accepts the first record, if there is one.
 */
#include "recordmatching.h"

#include "database.h"

bool findMatchingRecord(Recordset& recordset, const QStringList& conditions)
{
    recordset.moveFirst();
    if (conditions.isEmpty())
        return !recordset.isAfterLast();
    while (recordset.findNext(conditions.first())) {
        bool meetsAll = true;
        for (qsizetype i = 1; i < conditions.size() && meetsAll; ++i)
            meetsAll = recordset.currentMeets(conditions[i]);
        if (meetsAll)
            return true;
        recordset.moveNext();
    }
    return false;
}
