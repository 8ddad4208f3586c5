// The data layer at the size we design for: a full scan of a 100,000-entry table through a
// recordset, a rewind of an unchanged table, and a rewind after another connection wrote.

#include "database.h"
#include "ledgermaker.h"
#include "textforms.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

void fillEntries(const QString& path, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO 支出明细表 (日期, 记账人, 支出类别, 支出金额, 支出说明) VALUES (?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    const LocalDateTime start = LocalDateTime::fromDate(QDate(2000, 1, 1));
    for (int i = 0; i < count; ++i) {
        const QByteArray day = dateToText(start.addDays(i / 3)).toUtf8();
        sqlite3_bind_text(insert, 1, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, i % 2 ? "张三" : "李四", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "餐饮", -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, static_cast<double>(static_cast<float>(i % 1000) / 10.0f));
        sqlite3_bind_text(insert, 5, "午饭和晚饭", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

double milliseconds(QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ACCJZ.mdb"));
    const int entries = 100000;
    makeLedgerWithStoredPassword(path, QStringLiteral("bench"), QStringLiteral("bench"));
    fillEntries(path, entries);

    DatabaseConnection connection;
    connection.open(path);
    Recordset recordset;
    recordset.bind(&connection);

    QElapsedTimer timer;
    timer.start();
    recordset.openTable(QStringLiteral("支出明细表"));
    const double openMs = milliseconds(timer);

    timer.restart();
    double sum = 0;
    const int date = recordset.fieldIndex(QStringLiteral("日期"));
    const int amount = recordset.fieldIndex(QStringLiteral("支出金额"));
    const int member = recordset.fieldIndex(QStringLiteral("记账人"));
    int characters = 0;
    recordset.moveFirst();
    for (int i = 0; i < recordset.recordCount(); ++i) {
        sum += recordset.readSingle(amount);
        characters += static_cast<int>(dateToText(recordset.readDateTime(date)).size() + recordset.readText(member).size());
        recordset.moveNext();
    }
    const double scanMs = milliseconds(timer);

    timer.restart();
    for (int i = 0; i < 366; ++i)
        recordset.moveFirst();
    const double rewindMs = milliseconds(timer) / 366;

    DatabaseConnection other;
    other.open(path);
    Recordset members;
    members.bind(&other);
    members.openTable(QStringLiteral("记账成员表"));
    members.addNew();
    members.writeText(QStringLiteral("记账成员名称"), QStringLiteral("王五"));
    members.update();
    timer.restart();
    recordset.moveFirst();
    const double rereadMs = milliseconds(timer);

    std::printf("entries                         %d\n", entries);
    std::printf("open table (read whole)         %8.2f ms\n", openMs);
    std::printf("full scan, 3 reads per record   %8.2f ms  (sum %.1f, %d chars)\n", scanMs, sum, characters);
    std::printf("moveFirst, table unchanged      %8.4f ms\n", rewindMs);
    std::printf("moveFirst after another write   %8.2f ms\n", rereadMs);
    return 0;
}
