#pragma once

#include <QStringList>

class Recordset;

// Locates a record by the values of several fields: on true the current record is the first
// record, in stored order, meeting every find condition of the list.
bool findMatchingRecord(Recordset& recordset, const QStringList& conditions);
