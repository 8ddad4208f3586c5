/*
 * Gives tests a second SQLite connection to a ledger file, plus helpers that open the file on
 * their own. OtherConnection keeps one read-write handle for its whole life, so a transaction it
 * begins stays open across calls until rollback or destruction. The free functions each open a
 * handle and close it before returning. That lets a test inspect or replace the file independently
 * of both the program and any OtherConnection.
 */
#include "otherconnection.h"

#include "ledgerschema.h"
#include "testfiles.h"

#include <QFile>
#include <cstdio>
#include <sqlite3.h>

OtherConnection::OtherConnection(const QString& path) : m_path(path), m_db(path, SQLITE_OPEN_READWRITE)
{
    // Waits out a read the program has going, such as the main window's read on a worker.
    m_db.setBusyTimeout(5000);
}

OtherConnection::~OtherConnection() = default;

bool OtherConnection::execute(const QString& sql)
{
    return m_db.execute(sql);
}

// The loop compares the whole file's bytes. It stops as soon as an insert has made SQLite write
// pages into the file; the four-page cache makes that spill come early. Each insert adds 4000 hex
// characters, up to 200 inserts. BEGIN IMMEDIATE takes the write lock before the first insert.
bool OtherConnection::holdWriteWithPagesInFile()
{
    const QByteArray before = readAll(m_path);
    if (!execute(QStringLiteral("PRAGMA cache_size=4; BEGIN IMMEDIATE;")))
        return false;
    for (int i = 0; i < 200 && readAll(m_path) == before; ++i) {
        if (!execute(
                QStringLiteral("INSERT INTO \"支出明细表\" (\"支出说明\") VALUES (hex(randomblob(2000)))")))
            return false;
    }
    // False when 200 inserts never changed the file, so the caller cannot count on pages standing
    // in the file.
    return readAll(m_path) != before;
}

bool OtherConnection::holdWriteInCache()
{
    return execute(
        QStringLiteral("BEGIN IMMEDIATE; INSERT INTO \"支出明细表\" (\"支出说明\") VALUES ('uncommitted')"));
}

void OtherConnection::rollback()
{
    execute(QStringLiteral("ROLLBACK"));
}

QString integrityOf(const QString& path)
{
    return queryColumn(path, QStringLiteral("PRAGMA integrity_check")).join(u'\n');
}

// Empty when the file cannot be opened, so callers see a missing file as an empty result.
QStringList queryColumn(const QString& path, const QString& sql)
{
    QStringList values;
    const Sqlite::Database db(path, SQLITE_OPEN_READONLY);
    if (!db.isValid())
        return values;
    Sqlite::Statement statement(db, sql);
    while (statement.next())
        values << statement.text(0);
    return values;
}

QStringList contentOf(const QString& path)
{
    QStringList lines;
    const QStringList tables = queryColumn(
        path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const QString& table : tables) {
        QStringList fields;
        for (const QString& field :
             queryColumn(path, QStringLiteral("SELECT name FROM pragma_table_info('%1')")
                                   .arg(QString(table).replace(u'\'', QStringLiteral("''")))))
            fields << QStringLiteral("quote(%1)").arg(Ledger::quoted(field));
        lines << table;
        lines << queryColumn(path,
                             QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                 .arg(fields.join(QStringLiteral(" || ',' || ")), Ledger::quoted(table)));
    }
    return lines;
}

// The inner block closes the copy's handle before the rename, so its changes are on disk first.
// Any failing statement leaves the .new copy behind.
bool replaceByRename(const QString& path, const QString& sql)
{
    const QString copy = path + QStringLiteral(".new");
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return false;
    {
        Sqlite::Database db(copy, SQLITE_OPEN_READWRITE);
        if (!db.execute(sql))
            return false;
    }
    return std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0;
}
