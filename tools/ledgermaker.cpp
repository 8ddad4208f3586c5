#include "ledgermaker.h"

#include "ledgerschema.h"
#include "password.h"
#include "privatefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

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
        columns << Ledger::quoted(field.name) + u' ' + (field.name == entryNumber ? key : Ledger::declaredTypeOf(field.kind));
    if (std::none_of(table.fields.begin(), table.fields.end(),
                     [&](const FieldSchema& field) { return field.name == entryNumber; }))
        columns.prepend(QStringLiteral("rowid ") + key);
    return QStringLiteral("CREATE TABLE %1 (%2);").arg(Ledger::quoted(table.name), columns.join(QStringLiteral(", ")));
}

LedgerMakerResult failure(sqlite3* db, const QString& path, const QString& what)
{
    LedgerMakerResult result{false, what + (db ? QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)) : QString())};
    result.noRoom = db && isNoRoomFailure(db);
    sqlite3_close_v2(db);
    QFile::remove(path);
    return result;
}

// Creates the file owner-only, only where nothing stands yet, and makes the seven tables in it.
// On success the open database is handed back; on failure the file is gone again.
LedgerMakerResult createTables(const QString& path, sqlite3*& db)
{
    db = nullptr;
    if (QFileInfo::exists(path))
        return {false, QStringLiteral("%1 exists already; it is left as it is").arg(path)};
    // The file is made owner-only before SQLite fills it: a database file SQLite creates itself
    // would be readable by others.
    if (!PrivateFiles::createFile(path))
        return {false, QStringLiteral("cannot create %1").arg(path)};
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const LedgerMakerResult result = failure(db, path, QStringLiteral("cannot create %1").arg(path));
        db = nullptr;
        return result;
    }

    QString script = QStringLiteral("PRAGMA journal_mode=DELETE; BEGIN;");
    for (const TableSchema& table : Ledger::tables())
        script += createStatement(table);
    script += QStringLiteral("COMMIT;");
    if (sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const LedgerMakerResult result = failure(db, path, QStringLiteral("cannot make the tables"));
        db = nullptr;
        return result;
    }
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
    sqlite3* db = nullptr;
    LedgerMakerResult made = createTables(path, db);
    if (made.ok && sqlite3_close(db) != SQLITE_OK)
        return failure(db, path, QStringLiteral("cannot close %1").arg(path));
    return made;
}

LedgerMakerResult makeLedgerWithStoredPassword(const QString& path, const QString& userName,
                                               const QString& storedPassword)
{
    if (QFileInfo::exists(path))
        return {false, QStringLiteral("%1 exists already; it is left as it is").arg(path)};
    if (userName.isEmpty() || storedPassword.isEmpty())
        return {false, QStringLiteral("the user name and the password must not be empty")};

    sqlite3* db = nullptr;
    const LedgerMakerResult made = createTables(path, db);
    if (!made.ok)
        return made;

    sqlite3_stmt* insert = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                               .arg(Ledger::quoted(Ledger::userTable), Ledger::quoted(QStringLiteral("用户名")),
                                    Ledger::quoted(QStringLiteral("密码")))
                               .toUtf8();
    const QByteArray name = userName.toUtf8();
    const QByteArray stored = storedPassword.toUtf8();
    const bool added = sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) == SQLITE_OK &&
                       sqlite3_bind_text(insert, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
                       sqlite3_bind_text(insert, 2, stored.constData(), static_cast<int>(stored.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
                       sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    if (!added)
        return failure(db, path, QStringLiteral("cannot add the user"));
    sqlite3_close_v2(db);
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
