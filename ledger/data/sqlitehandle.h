#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace Sqlite {

// One SQLite connection, closed with its scope. A failed open still holds SQLite's handle (for
// its error text) until the scope ends; errors are read with lastError(), never thrown.
class Database final
{
public:
    // openFlags are SQLite's SQLITE_OPEN_* flags.
    Database(const QString& path, int openFlags);
    ~Database();
    Q_DISABLE_COPY_MOVE(Database)

    bool isValid() const { return m_openResult == 0; }
    // SQLite's result code of the open.
    int openResult() const { return m_openResult; }
    QString lastError() const;
    sqlite3* handle() const { return m_db; }

    // Runs statements that return no rows.
    bool execute(const QByteArray& sql);
    bool execute(const QString& sql) { return execute(sql.toUtf8()); }
    void setBusyTimeout(int milliseconds);
    // Closes now; false when SQLite cannot (a statement is still open), and then the handle stays,
    // with its error, until the scope ends.
    bool close();

private:
    sqlite3* m_db = nullptr;
    int m_openResult = 0;
};

// One prepared statement, finalized with its scope.
class Statement final
{
public:
    Statement(const Database& database, const QByteArray& sql);
    Statement(const Database& database, const QString& sql) : Statement(database, sql.toUtf8()) {}
    ~Statement();
    Q_DISABLE_COPY_MOVE(Statement)

    bool isValid() const { return m_statement != nullptr; }
    QString lastError() const;
    sqlite3_stmt* handle() const { return m_statement; }

    // SQLite's result code of one step (SQLITE_ROW, SQLITE_DONE or an error); an invalid statement
    // gives SQLITE_MISUSE.
    int step();
    // Steps to the next row; false at the end or on an error.
    bool next();
    // Back to before the first step, keeping the bound values.
    void reset();
    int columnCount() const;
    bool isNull(int column) const;
    // The text of a column of the current row; a null string for NULL.
    QString text(int column) const;
    qint64 integer(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// The text of every row's first column; nullopt when the query fails.
std::optional<QStringList> firstColumn(const Database& database, const QString& sql);

} // namespace Sqlite
