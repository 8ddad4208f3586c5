#pragma once

#include "sqlitehandle.h"

#include <QString>
#include <QStringList>

// A connection of its own to a ledger file, as another program holds one: it can keep a write
// transaction open while the program under test works on the same file.
class OtherConnection final
{
public:
    explicit OtherConnection(const QString& path);
    ~OtherConnection();
    Q_DISABLE_COPY_MOVE(OtherConnection)

    bool execute(const QString& sql);
    // Opens a write transaction and adds expense rows until some of its pages stand in the file
    // itself (spilled from the connection's cache), which holds the file's exclusive lock.
    bool holdWriteWithPagesInFile();
    // Opens a write transaction with one expense row that stays in the connection's cache.
    bool holdWriteInCache();
    void rollback();

private:
    QString m_path;
    Sqlite::Database m_db;
};

// Another program replaces the file as sync clients and file managers do: a copy, changed by
// these statements, renamed over it. False when any step fails.
bool replaceByRename(const QString& path, const QString& sql);

// What SQLite's integrity check says of a file: "ok" for a sound database.
QString integrityOf(const QString& path);
// Every table of a file with every row, in stored order, one line per row: what a copy must hold.
QStringList contentOf(const QString& path);
// The first column of every row a query gives on a file; empty when it fails.
QStringList queryColumn(const QString& path, const QString& sql);
