#include "otherconnection.h"

#include "ledgerschema.h"
#include "testfiles.h"

#include <QFile>

#include <sqlite3.h>

OtherConnection::OtherConnection(const QString& path) : m_path(path)
{
    sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    // Waits out a read the program has going, such as the main window's read on a worker.
    sqlite3_busy_timeout(m_db, 5000);
}

OtherConnection::~OtherConnection()
{
    sqlite3_close_v2(m_db);
}

bool OtherConnection::execute(const QString& sql)
{
    return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool OtherConnection::holdWriteWithPagesInFile()
{
    const QByteArray before = readAll(m_path);
    if (!execute(QStringLiteral("PRAGMA cache_size=4; BEGIN IMMEDIATE;")))
        return false;
    for (int i = 0; i < 200 && readAll(m_path) == before; ++i) {
        if (!execute(QStringLiteral("INSERT INTO \"支出明细表\" (\"支出说明\") VALUES (hex(randomblob(2000)))")))
            return false;
    }
    return readAll(m_path) != before;
}

bool OtherConnection::holdWriteInCache()
{
    return execute(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO \"支出明细表\" (\"支出说明\") VALUES ('uncommitted')"));
}

void OtherConnection::rollback()
{
    execute(QStringLiteral("ROLLBACK"));
}

QString integrityOf(const QString& path)
{
    return queryColumn(path, QStringLiteral("PRAGMA integrity_check")).join(u'\n');
}

QStringList queryColumn(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QStringList values;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return values;
}

QStringList contentOf(const QString& path)
{
    QStringList lines;
    const QStringList tables =
        queryColumn(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const QString& table : tables) {
        QStringList fields;
        for (const QString& field :
             queryColumn(path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QString(table).replace(u'\'', QStringLiteral("''")))))
            fields << QStringLiteral("quote(%1)").arg(Ledger::quoted(field));
        lines << table;
        lines << queryColumn(path, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                       .arg(fields.join(QStringLiteral(" || ',' || ")), Ledger::quoted(table)));
    }
    return lines;
}
