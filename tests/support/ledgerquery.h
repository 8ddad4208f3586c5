#pragma once

#include <QString>
#include <QStringList>

// The texts a query on a ledger file gives, read-only, one per row with the columns joined by "|";
// empty when the file cannot be read.
QStringList queryLedgerFile(const QString& path, const QString& sql);
