#pragma once

#include "jetwriter.h"

#include <QStringList>

// Old Access ledgers as the old program left them, made by the tests' Jet writer, and what the
// program must read from them once converted.

// A ledger with every kind of value a conversion must keep: the largest and smallest dates, a
// date with a time of day, amounts that single precision's eight digits would change, texts
// outside the basic plane (Jet 4 only) and mixed compressed texts, a 40,000-character memo, empty
// and unset fields, and an income table spread over many pages.
JetDatabase sampleOldLedger(JetVersion version);
// The plain password of its first user, "张三".
QString sampleOldPassword();

// The rows of a table as the program reads them: each row its fields' texts joined by "|", the
// password shown as "hashed" when stored in the hashed form.
QStringList expectedRowsOfSample(JetVersion version, const QString& table);
QStringList rowsAsRead(const QString& ledger, const QString& table);

// A ledger of `entries` expense and as many income entries with their journal twins, made while
// it is written.
JetDatabase largeOldLedger(qint64 entries);
