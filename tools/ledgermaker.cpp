#include "ledgermaker.h"

#include "ledgerschema.h"
#include "password.h"
#include "privatefiles.h"
#include "sqlitehandle.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <sqlite3.h>

namespace {

// Every table gets a column that is the row's key (an INTEGER PRIMARY KEY), so a VACUUM keeps
// each row's key and stored order. The expense entry number is that key, filled in by the file;
// the other tables get a column named rowid, which the program reads as the key, not as a field.
QString createStatement(const TableSchema& table)
{
    const QString entryNumber = QStringLiteral("编码");
    const QString key = QStringLiteral("INTEGER PRIMARY KEY");
    QStringList columns;
    for (const FieldSchema& field : table.fields)
        columns << Ledger::quoted(field.name) + u' ' +
                       (field.name == entryNumber ? key : Ledger::declaredTypeOf(field.kind));
    if (std::none_of(table.fields.begin(), table.fields.end(),
                     [&](const FieldSchema& field) { return field.name == entryNumber; }))
        columns.prepend(QStringLiteral("rowid ") + key);
    return QStringLiteral("CREATE TABLE %1 (%2);")
        .arg(Ledger::quoted(table.name), columns.join(QStringLiteral(", ")));
}

LedgerMakerResult failure(Sqlite::Database& db, const QString& path, const QString& what)
{
    LedgerMakerResult result{false, what + (db.handle() ? QStringLiteral(": ") + db.lastError() : QString())};
    result.noRoom = db.handle() && isNoRoomFailure(db.handle());
    db.close();
    QFile::remove(path);
    return result;
}

// Creates the file owner-only, only where nothing stands yet. The file is made owner-only before
// SQLite fills it: a database file SQLite creates itself would be readable by others.
LedgerMakerResult createPrivateFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return {false, QStringLiteral("%1 exists already; it is left as it is").arg(path)};
    if (!PrivateFiles::createFile(path))
        return {false, QStringLiteral("cannot create %1").arg(path)};
    return {true, {}};
}

// Makes the seven tables in the new file; on failure the file is gone again.
LedgerMakerResult createTables(Sqlite::Database& db, const QString& path)
{
    if (!db.isValid())
        return failure(db, path, QStringLiteral("cannot create %1").arg(path));
    QString script = QStringLiteral("PRAGMA journal_mode=DELETE; BEGIN;");
    for (const TableSchema& table : Ledger::tables())
        script += createStatement(table);
    script += QStringLiteral("COMMIT;");
    if (!db.execute(script))
        return failure(db, path, QStringLiteral("cannot make the tables"));
    return {true, {}};
}

} // namespace

// The disk or the file size limit is full: a write failed for want of room, not for a fault.
bool isNoRoomFailure(sqlite3* db)
{
    // A short write is the disk or the file size limit running full; SQLite's record of the
    // system's error number is often overwritten by the clean-up after it.
    const int error = sqlite3_system_errno(db);
    return sqlite3_errcode(db) == SQLITE_FULL || sqlite3_extended_errcode(db) == SQLITE_IOERR_WRITE ||
           error == ENOSPC || error == EFBIG || error == EDQUOT;
}

LedgerMakerResult makeEmptyLedger(const QString& path)
{
    if (LedgerMakerResult created = createPrivateFile(path); !created.ok)
        return created;
    Sqlite::Database db(path, SQLITE_OPEN_READWRITE);
    if (LedgerMakerResult made = createTables(db, path); !made.ok)
        return made;
    if (!db.close())
        return failure(db, path, QStringLiteral("cannot close %1").arg(path));
    return {true, {}};
}

LedgerMakerResult makeLedgerWithStoredPassword(const QString& path, const QString& userName,
                                               const QString& storedPassword)
{
    if (QFileInfo::exists(path))
        return {false, QStringLiteral("%1 exists already; it is left as it is").arg(path)};
    if (userName.isEmpty() || storedPassword.isEmpty())
        return {false, QStringLiteral("the user name and the password must not be empty")};

    if (LedgerMakerResult created = createPrivateFile(path); !created.ok)
        return created;
    Sqlite::Database db(path, SQLITE_OPEN_READWRITE);
    if (LedgerMakerResult made = createTables(db, path); !made.ok)
        return made;

    const QByteArray sql =
        QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
            .arg(Ledger::quoted(Ledger::userTable), Ledger::quoted(QStringLiteral("用户名")),
                 Ledger::quoted(QStringLiteral("密码")))
            .toUtf8();
    const QByteArray name = userName.toUtf8();
    const QByteArray stored = storedPassword.toUtf8();
    bool added = false;
    {
        Sqlite::Statement insert(db, sql);
        added = insert.isValid() &&
                sqlite3_bind_text(insert.handle(), 1, name.constData(), static_cast<int>(name.size()),
                                  SQLITE_TRANSIENT) == SQLITE_OK &&
                sqlite3_bind_text(insert.handle(), 2, stored.constData(), static_cast<int>(stored.size()),
                                  SQLITE_TRANSIENT) == SQLITE_OK &&
                insert.step() == SQLITE_DONE;
    }
    if (!added)
        return failure(db, path, QStringLiteral("cannot add the user"));
    return {true, {}};
}

LedgerMakerResult makeLedger(const QString& path, const QString& userName, const QString& password)
{
    if (password.isEmpty())
        return {false, QStringLiteral("the password must not be empty")};
    const QString hashed = hashPassword(password);
    if (hashed.isEmpty())
        return {false, QStringLiteral("cannot hash the password")};
    return makeLedgerWithStoredPassword(path, userName, hashed);
}
