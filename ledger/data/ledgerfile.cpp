#include "ledgerfile.h"

#include "busywait.h"
#include "files.h"
#include "ledgerschema.h"
#include "privatefiles.h"
#include "sqlitehandle.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdio>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;

Outcome quickCheck(const Sqlite::Database& db)
{
    const auto result = Sqlite::firstColumn(db, QStringLiteral("PRAGMA quick_check"));
    if (!result)
        return Outcome::failure(db.lastError());
    if (*result != QStringList{QStringLiteral("ok")})
        return Outcome::failure(QStringLiteral("quick check: ") + result->join(QStringLiteral("; ")));
    return Outcome::success();
}

Outcome holdsTheSevenTables(const Sqlite::Database& db)
{
    for (const TableSchema& table : Ledger::tables()) {
        QString name = table.name;
        name.replace(u'\'', QStringLiteral("''"));
        const auto fields =
            Sqlite::firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(name));
        if (!fields)
            return Outcome::failure(db.lastError());
        const QSet<QString> present(fields->begin(), fields->end());
        for (const FieldSchema& field : table.fields)
            if (!present.contains(field.name))
                return Outcome::failure(
                    QStringLiteral("no field %1 in table %2").arg(field.name, table.name));
    }
    return Outcome::success();
}

// What a file must be to stand as a ledger or its backup: the seven tables, and no broken page.
Outcome soundLedger(const Sqlite::Database& db)
{
    if (Outcome tables = holdsTheSevenTables(db); !tables)
        return tables;
    return quickCheck(db);
}

struct Copied
{
    int code = SQLITE_OK;
    QString error;
};

// Copies the whole database of `from` into `to` in one step, so the copy is one consistent
// snapshot. A lock held by another connection is waited for until the deadline, and no longer
// than the limit of the thread's action under way.
Copied copyDatabase(sqlite3* from, sqlite3* to, std::chrono::milliseconds wait)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return {sqlite3_errcode(to), QString::fromUtf8(sqlite3_errmsg(to))};
    const Clock::time_point deadline = Clock::now() + wait;
    int step;
    while ((step = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || step == SQLITE_LOCKED) {
        if (Clock::now() >= deadline || BusyWait::limitReached())
            break;
        BusyWait::pause();
    }
    sqlite3_backup_finish(backup);
    if (step == SQLITE_DONE)
        return {};
    return {step, QString::fromUtf8(sqlite3_errstr(step))};
}

// The copy of `source` in a new owner-only file beside `target`, checked and synced; the file is
// removed again unless it is taken. What is checked is the copy, the one snapshot that may take
// target's place, so a source changed meanwhile cannot slip past the check.
class CheckedCopy final
{
public:
    CheckedCopy(const QString& source, const QString& target, std::chrono::milliseconds wait)
    {
        m_path = PrivateFiles::createFileBeside(target);
        if (m_path.isEmpty()) {
            m_outcome = Outcome::failure(QStringLiteral("cannot create a file beside %1").arg(target));
            return;
        }
        m_outcome = copyInto(source, wait);
        if (m_outcome && !PrivateFiles::syncFile(m_path))
            m_outcome = Outcome::failure(QStringLiteral("cannot sync %1").arg(m_path));
    }
    ~CheckedCopy()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }
    CheckedCopy(const CheckedCopy&) = delete;
    CheckedCopy& operator=(const CheckedCopy&) = delete;

    const Outcome& outcome() const { return m_outcome; }

    // Renames the copy over target in one step: target is the old file or the whole copy.
    Outcome moveOver(const QString& target)
    {
        if (!m_outcome)
            return m_outcome;
        if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0)
            return Outcome::failure(QStringLiteral("cannot rename over %1").arg(target));
        m_path.clear();
        PrivateFiles::syncFolderOf(target);
        return Outcome::success();
    }

private:
    Outcome copyInto(const QString& source, std::chrono::milliseconds wait)
    {
        if (!QFileInfo(source).isFile())
            return Outcome::failure(QStringLiteral("no file %1").arg(source));
        const Sqlite::Database from(source, SQLITE_OPEN_READONLY);
        if (!from.isValid())
            return Outcome::failure(from.lastError());
        const Sqlite::Database to(m_path, SQLITE_OPEN_READWRITE);
        if (!to.isValid())
            return Outcome::failure(to.lastError());
        const Copied copied = copyDatabase(from.handle(), to.handle(), wait);
        if (copied.code != SQLITE_OK)
            return Outcome::failure(copied.error);
        return soundLedger(to);
    }

    QString m_path;
    Outcome m_outcome;
};

} // namespace

namespace LedgerFile {

Outcome backUp(const QString& source, const QString& target, std::chrono::milliseconds wait)
{
    CheckedCopy copy(source, target, wait);
    return copy.moveOver(target);
}

Outcome checkLedger(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return Outcome::failure(QStringLiteral("no file %1").arg(path));
    const Sqlite::Database db(path, SQLITE_OPEN_READONLY);
    if (!db.isValid())
        return Outcome::failure(db.lastError());
    return soundLedger(db);
}

Outcome restore(const QString& backup, const QString& ledger, std::chrono::milliseconds wait)
{
    if (QFileInfo::exists(ledger) && Files::isMarkedReadOnly(ledger))
        return Outcome::failure(QStringLiteral("%1 is marked read-only").arg(ledger));
    if (Outcome sound = checkLedger(backup); !sound)
        return sound;
    if (QFileInfo(ledger).isFile()) {
        const Sqlite::Database from(backup, SQLITE_OPEN_READONLY);
        const Sqlite::Database to(ledger, SQLITE_OPEN_READWRITE);
        if (!from.isValid())
            return Outcome::failure(from.lastError());
        if (to.isValid()) {
            const Copied copied = copyDatabase(from.handle(), to.handle(), wait);
            if (copied.code == SQLITE_OK)
                return Outcome::success();
            // Only a file that is no database at all is replaced by a rename; a ledger that is
            // held, read-only or failing stays as it is.
            if (copied.code != SQLITE_NOTADB && copied.code != SQLITE_CORRUPT)
                return Outcome::failure(copied.error);
        }
    }
    return backUp(backup, ledger, wait);
}

} // namespace LedgerFile
