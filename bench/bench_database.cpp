// The data layer at the size we design for: a full scan of a 100,000-entry table through a
// recordset, a rewind of an unchanged table, and a rewind after another connection wrote.

#include "benchledger.h"
#include "database.h"
#include "ledgermaker.h"
#include "textforms.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double milliseconds(QElapsedTimer& timer)
{
    // nsecsElapsed is divided by 1e6 to give fractional milliseconds, e.g. 2,500,000 ns gives 2.5
    // ms; the timer keeps running, so it can be read and then restarted for the next phase.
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
    // The last argument here is 100,000 / 3 = 33,333 by integer division.
    fillBenchLedger(path, BenchShape::Plain, entries, entries / 3);

    DatabaseConnection connection;
    connection.open(path);
    Recordset recordset;
    recordset.bind(&connection);

    QElapsedTimer timer;
    timer.start();
    // Opening the table is timed on its own, so the scan below does not include it.
    recordset.openTable(QStringLiteral("支出明细表"));
    const double openMs = milliseconds(timer);

    timer.restart();
    double sum = 0;
    // The field indexes are looked up once, before the loop, so each row is read by index.
    const int date = recordset.fieldIndex(QStringLiteral("日期"));
    const int amount = recordset.fieldIndex(QStringLiteral("支出金额"));
    const int member = recordset.fieldIndex(QStringLiteral("记账人"));
    // The sum and the character count are printed at the end, so every value read in the loop is
    // used.
    int characters = 0;
    recordset.moveFirst();
    // recordCount is read on every pass, and moveNext is called only after the row's three reads.
    for (int i = 0; i < recordset.recordCount(); ++i) {
        sum += recordset.readDouble(amount);
        characters += static_cast<int>(dateToText(recordset.readDateTime(date)).size() +
                                       recordset.readText(member).size());
        recordset.moveNext();
    }
    const double scanMs = milliseconds(timer);

    timer.restart();
    // There are 366 rewinds of the same unchanged table, and the total is divided by 366, e.g.
    // 3.66 ms in all gives 0.01 ms each.
    for (int i = 0; i < 366; ++i)
        recordset.moveFirst();
    const double rewindMs = milliseconds(timer) / 366;

    // A second connection adds a member row through addNew, writeText and update; the timer
    // restarts only after update, so rereadMs covers just the first recordset's next moveFirst.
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
    std::printf("open table (rows read on use)   %8.2f ms\n", openMs);
    std::printf("first scan: rows read + 3 reads %8.2f ms  (sum %.1f, %d chars)\n", scanMs, sum, characters);
    std::printf("moveFirst, table unchanged      %8.4f ms\n", rewindMs);
    std::printf("moveFirst after another write   %8.2f ms\n", rereadMs);
    return 0;
}
