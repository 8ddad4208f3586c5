#include "benchledger.h"

#include "clock.h"
#include "entrykind.h"
#include "ledgerschema.h"
#include "sqlitehandle.h"
#include "textforms.h"

#include <sqlite3.h>

namespace {

const char* const benchCategory = "日常开销";

void execute(const QString& ledgerPath, const QString& sql)
{
    Sqlite::Database db(ledgerPath, SQLITE_OPEN_READWRITE);
    db.execute(sql);
}

} // namespace

void fillBenchEntries(const QString& ledgerPath, const QString& table, const QString& categoryField,
                      const QString& amountField, const QString& descriptionField, int count,
                      const LocalDateTime& firstDay, int days)
{
    Sqlite::Database db(ledgerPath, SQLITE_OPEN_READWRITE);
    db.execute(QByteArrayLiteral("BEGIN"));
    {
        Sqlite::Statement insert(db, QStringLiteral("INSERT INTO %1 (日期, 记账人, %2, %3, %4) VALUES (?, ?, ?, ?, ?)")
                                         .arg(table, categoryField, amountField, descriptionField));
        sqlite3_stmt* const row = insert.handle();
        for (int i = 0; i < count; ++i) {
            const QByteArray day = dateToText(firstDay.addDays(std::int64_t(i) * days / count)).toUtf8();
            sqlite3_bind_text(row, 1, day.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 2, i % 2 ? "张三" : "李四", -1, SQLITE_STATIC);
            sqlite3_bind_text(row, 3, benchCategory, -1, SQLITE_STATIC);
            sqlite3_bind_double(row, 4, double(i % 1000) / 10.0);
            sqlite3_bind_text(row, 5, "超市买菜和日用品", -1, SQLITE_STATIC);
            insert.step();
            insert.reset();
        }
    }
    db.execute(QByteArrayLiteral("COMMIT"));
}

void fillBenchLedger(const QString& ledgerPath, int count, int days)
{
    const LocalDateTime firstDay = Clock::now().dayOnly().addDays(1 - days);
    for (const EntryKind kind : {EntryKind::Expense, EntryKind::Income}) {
        const EntryKindNames& names = namesOf(kind);
        fillBenchEntries(ledgerPath, names.entryTable, names.categoryField, names.amountField, names.descriptionField,
                         count, firstDay, days);
        fillBenchEntries(ledgerPath, Ledger::journalTable, names.categoryField, names.amountField,
                         Ledger::journalDescriptionField, count, firstDay, days);
        execute(ledgerPath, QStringLiteral("INSERT INTO %1 (序号, %2) VALUES (1, '%3')")
                                .arg(names.categoryTable, names.categoryNameField, QString::fromUtf8(benchCategory)));
    }
    execute(ledgerPath, QStringLiteral("INSERT INTO %1 (序号, %2) VALUES (1, '张三'), (2, '李四')")
                            .arg(Ledger::memberTable, Ledger::memberNameField));
}
