// How long the ledger summary takes to open and to show one member, with N expense and N income
// entries over the last four years, against the per-entry passes that read and rewrite the sum
// cell at every passing entry. Without an argument it runs 1,000, 10,000 and 100,000 entries.
//
//   bench_ledgersummary [ENTRIES]

#include "clock.h"
#include "gridcontrol.h"
#include "ledgermaker.h"
#include "ledgersummarywindow.h"
#include "literalsummary.h"
#include "textforms.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Inserts count rows of one kind in a single transaction through one prepared statement, spread
// evenly over the 1460 days before today.
void fillEntries(const QString& path, EntryKind kind, int count)
{
    const EntryKindNames& names = namesOf(kind);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Table and column names come from namesOf(kind); every row gets the category '日常'.
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (日期, 记账人, %2, %3) VALUES (?, ?, '日常', ?)")
                               .arg(names.entryTable, names.categoryField, names.amountField)
                               .toUtf8();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
    const LocalDateTime first = Clock::now().dayOnly().addDays(-1460);
    for (int i = 0; i < count; ++i) {
        // The product is kept in 64 bits so i * 1460 cannot overflow int for large counts; e.g.
        // count 1000 and i = 500 give 730 days after the first day.
        const QByteArray day = dateToText(first.addDays(std::int64_t(i) * 1460 / count)).toUtf8();
        // SQLITE_TRANSIENT is used because day is destroyed at the end of each pass, while the
        // member literals at 603 live for the whole program.
        sqlite3_bind_text(insert, 1, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, i % 2 ? "张三" : "李四", -1, SQLITE_STATIC);
        // The amount passes through float, e.g. i = 1234 gives 234 / 10.0f, so the stored double
        // is 23.4 at float precision.
        sqlite3_bind_double(insert, 3, static_cast<double>(static_cast<float>(i % 1000) / 10.0f));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void run(int entries)
{
    QTemporaryDir dir;
    // The window is opened with the temporary directory, which holds the ledger, as the current
    // directory.
    QDir::setCurrent(dir.path());
    const QString path = dir.filePath(QStringLiteral("ACCJZ.mdb"));
    makeLedgerWithStoredPassword(path, QStringLiteral("bench"), QStringLiteral("bench"));
    fillEntries(path, EntryKind::Expense, entries);
    fillEntries(path, EntryKind::Income, entries);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The single member 张三 is the one the literal passes are asked for at 656, and combo index 1
    // at 650 is compared against those sums.
    sqlite3_exec(db, "INSERT INTO 记账成员表 (序号, 记账成员名称) VALUES (1, '张三')", nullptr, nullptr,
                 nullptr);
    sqlite3_close_v2(db);

    QElapsedTimer timer;
    timer.start();
    // The open figure covers construction, show and one round of event processing.
    LedgerSummaryWindow window;
    window.show();
    QApplication::processEvents();
    const double openMs = msSince(timer);
    auto* grid = window.findChild<GridControl*>(QStringLiteral("高级表格1"));
    auto* members = window.findChild<QComboBox*>(QStringLiteral("组合框1"));
    timer.restart();
    // This runs on tables the window has already read, so it is comparable with the second, warm
    // literal call.
    window.onMemberSelected(); // everyone again, on tables already read
    const double everyoneMs = msSince(timer);
    LiteralSummary literal;
    // This first call is untimed and reads the tables; only the second call, at 646, is measured.
    literal.sums(std::nullopt); // reads the tables
    timer.restart();
    const QList<QStringList> literalEveryone = literal.sums(std::nullopt);
    const double literalEveryoneMs = msSince(timer);
    // The sums are compared with the value columns shown in the grid after the window's own
    // recomputation for everyone.
    const bool sameEveryone = literalEveryone == summaryValueColumns(*grid);

    // The selection is changed before the timer restarts, and onMemberSelected is then called
    // explicitly and timed together with the events it causes.
    members->setCurrentIndex(1);
    timer.restart();
    window.onMemberSelected();
    QApplication::processEvents();
    const double pickMs = msSince(timer);
    timer.restart();
    const QList<QStringList> literalMember = literal.sums(QStringLiteral("张三"));
    const double literalMemberMs = msSince(timer);
    const bool sameMember = literalMember == summaryValueColumns(*grid);

    std::printf("%7d + %7d entries: open %7.1f ms; everyone %7.1f ms (literal passes %7.1f ms); one member "
                "%7.1f ms (literal %7.1f ms); same sums: %s; total expense %s\n",
                entries, entries, openMs, everyoneMs, literalEveryoneMs, pickMs, literalMemberMs,
                sameEveryone && sameMember ? "yes" : "NO", qPrintable(literalEveryone[0][0]));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // Only the first argument is used; text that is not a number gives toInt 0 entries.
    if (args.size() > 1) {
        run(args[1].toInt());
        return 0;
    }
    for (const int entries : {1000, 10000, 100000})
        run(entries);
    return 0;
}
