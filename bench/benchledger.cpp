#include "benchledger.h"

#include "localdatetime.h"
#include "textforms.h"

#include <QFile>

#include <sqlite3.h>

void fillBenchEntries(const QString& ledgerPath, const QString& table, const QString& categoryField,
                      const QString& amountField, const QString& descriptionField, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(ledgerPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (日期, 记账人, %2, %3, %4) VALUES (?, ?, ?, ?, ?)")
                               .arg(table, categoryField, amountField, descriptionField)
                               .toUtf8();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
    const LocalDateTime first = LocalDateTime::fromDate(QDate(2000, 1, 1));
    for (int i = 0; i < count; ++i) {
        const QByteArray day = dateToText(first.addDays(i / 3)).toUtf8();
        sqlite3_bind_text(insert, 1, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, i % 2 ? "张三" : "李四", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "日常开销", -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, static_cast<double>(static_cast<float>(i % 1000) / 10.0f));
        sqlite3_bind_text(insert, 5, "超市买菜和日用品", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}
