#include "ledgermaker.h"

#include "ledgerschema.h"
#include "password.h"
#include "privatefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

namespace {

QString quoted(const QString& identifier)
{
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// Every table gets a column that is the row's key (an INTEGER PRIMARY KEY), so a VACUUM keeps
// each row's key and stored order. The expense entry number is that key, filled in by the file;
// the other tables get a column named rowid, which the program reads as the key, not as a field.
QString createStatement(const TableSchema& table)
{
    const QString entryNumber = QStringLiteral("编码");
    const QString key = QStringLiteral("INTEGER PRIMARY KEY");
    QStringList columns;
    for (const FieldSchema& field : table.fields)
        columns << quoted(field.name) + u' ' + (field.name == entryNumber ? key : Ledger::declaredTypeOf(field.kind));
    if (std::none_of(table.fields.begin(), table.fields.end(),
                     [&](const FieldSchema& field) { return field.name == entryNumber; }))
        columns.prepend(QStringLiteral("rowid ") + key);
    return QStringLiteral("CREATE TABLE %1 (%2);").arg(quoted(table.name), columns.join(QStringLiteral(", ")));
}

LedgerMakerResult failure(sqlite3* db, const QString& path, const QString& what)
{
    LedgerMakerResult result{false, what + (db ? QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)) : QString())};
    sqlite3_close_v2(db);
    QFile::remove(path);
    return result;
}

} // namespace

LedgerMakerResult makeLedgerWithStoredPassword(const QString& path, const QString& userName,
                                               const QString& storedPassword)
{
    if (QFileInfo::exists(path))
        return {false, QStringLiteral("%1 exists already; it is left as it is").arg(path)};
    if (userName.isEmpty() || storedPassword.isEmpty())
        return {false, QStringLiteral("the user name and the password must not be empty")};

    // The file is made owner-only, and only where nothing stands yet, before SQLite fills it: a
    // database file SQLite creates itself would be readable by others.
    if (!PrivateFiles::createFile(path))
        return {false, QStringLiteral("cannot create %1").arg(path)};
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return failure(db, path, QStringLiteral("cannot create %1").arg(path));

    QString script = QStringLiteral("PRAGMA journal_mode=DELETE; BEGIN;");
    for (const TableSchema& table : Ledger::tables())
        script += createStatement(table);
    script += QStringLiteral("COMMIT;");
    if (sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(db, path, QStringLiteral("cannot make the tables"));

    sqlite3_stmt* insert = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                               .arg(quoted(Ledger::userTable), quoted(QStringLiteral("用户名")),
                                    quoted(QStringLiteral("密码")))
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
