/*
 * Owns one SQLite connection and its prepared statements, turning SQLite's result codes into
 * booleans and error texts; a Statement keeps the connection's raw handle for its error text, so
 * the Database should outlive it.
 */
#include "sqlitehandle.h"

#include <QFile>
#include <QStringList>
#include <sqlite3.h>

namespace Sqlite {

Database::Database(const QString& path, int openFlags)
{
    // sqlite3_open_v2 sets the handle even when the open fails, unless memory runs out, which is
    // why lastError falls back to a fixed text only for a null handle.
    m_openResult = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, openFlags, nullptr);
}

Database::~Database()
{
    // close_v2 accepts null and, unlike close(), defers the close while statements are still
    // unfinalized.
    sqlite3_close_v2(m_db);
}

QString Database::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}

bool Database::execute(const QByteArray& sql)
{
    return m_db && sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void Database::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

bool Database::close()
{
    if (sqlite3_close(m_db) != SQLITE_OK)
        return false;
    m_db = nullptr;
    return true;
}

Statement::Statement(const Database& database, const QByteArray& sql) : m_db(database.handle())
{
    // Passing the byte size spares SQLite a length scan; a failed prepare leaves the pointer null,
    // so isValid reports it.
    if (m_db && sqlite3_prepare_v2(m_db, sql.constData(), static_cast<int>(sql.size()), &m_statement,
                                   nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

QString Statement::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database");
}

int Statement::step()
{
    return m_statement ? sqlite3_step(m_statement) : SQLITE_MISUSE;
}

bool Statement::next()
{
    return step() == SQLITE_ROW;
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString Statement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    // The byte count is read after the text, as SQLite requires, so a text with embedded NUL bytes
    // keeps its full length.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<QStringList> firstColumn(const Database& database, const QString& sql)
{
    Statement statement(database, sql);
    if (!statement.isValid())
        return std::nullopt;
    QStringList values;
    int step;
    while ((step = statement.step()) == SQLITE_ROW)
        values << statement.text(0);
    // A busy file or an error after some rows yields nullopt, not a partial list.
    if (step != SQLITE_DONE)
        return std::nullopt;
    return values;
}

} // namespace Sqlite
