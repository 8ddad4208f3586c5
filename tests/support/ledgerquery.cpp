/*
 * Runs one query on a ledger file read-only and gives each result row as its column texts joined
 * by "|".
 */
#include "ledgerquery.h"

#include "sqlitehandle.h"

#include <sqlite3.h>

QStringList queryLedgerFile(const QString& path, const QString& sql)
{
    QStringList rows;
    const Sqlite::Database db(path, SQLITE_OPEN_READONLY);
    // An unopenable file gives an empty list, just as a query matching no rows does.
    if (!db.isValid())
        return rows;
    Sqlite::Statement statement(db, sql);
    while (statement.next()) {
        QStringList columns;
        for (int i = 0; i < statement.columnCount(); ++i)
            columns << statement.text(i);
        rows << columns.join(u'|');
    }
    return rows;
}
