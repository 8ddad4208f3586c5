// Every action a household waits for, at 1,000, 10,000 and 100,000 expense entries and as many
// income entries (journal twins included, ten years of dates up to today), each figure beside its
// goal: the median of several runs, the repaint included. Where a load is written down as per-day
// passes, the passes run too and the table shows how many times faster the program is. Growth
// compares 100,000 entries with 10,000: ten times the entries may cost at most ten times as much.
// Not a test: it prints the table and always ends with 0.
//
//   bench_goals              the whole table (a few minutes)
//   bench_goals 1000 10000   chosen sizes only
//   bench_goals --convert 100000   the old Access ledger's conversion alone
//   bench_goals --old-ledger PATH 100000   such an old ledger, to convert by hand
//   bench_goals --ledger DIR 100000, then --actions DIR 100000, --memory DIR or --start DIR:
//                            one part alone, for a profiler

#include "benchledger.h"
#include "chineseui.h"
#include "clock.h"
#include "datefilterwindow.h"
#include "datepaircheck.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "http.h"
#include "ledgermaker.h"
#include "ledgersummarywindow.h"
#include "ledgertable.h"
#include "literalpasses.h"
#include "literalsummary.h"
#include "oldledgerconversion.h"
#include "oldledgerfiles.h"
#include "mainwindow.h"
#include "settings.h"
#include "skin.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int tenYearsOfDays = 3653;
constexpr int literalSamplePasses = 20;
const QString oneMember = QStringLiteral("张三");

// ---- measuring ---------------------------------------------------------------------------------

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What the user sees: pending events handled (the grid's deferred reset among them), then the
// window painted.
void settle(QWidget* window)
{
    QApplication::processEvents();
    window->repaint();
}

// The median of `runs` timings of an action; `prepare` runs untimed before each.
double timed(int runs, const std::function<void()>& action, const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        action();
        times.push_back(msSince(timer));
    }
    return median(times);
}

long residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

// A figure as a child process reports it to the table: key, value, and the literal passes' figure.
void report(const char* key, double value, std::optional<double> literal = std::nullopt)
{
    if (literal)
        std::printf("FIG %s %.3f %.3f\n", key, value, *literal);
    else
        std::printf("FIG %s %.3f -\n", key, value);
    std::fflush(stdout);
}

// ---- the program's surroundings in a child process ---------------------------------------------

// The ledger in the current directory, the version file answered as current (so no download window
// stops the creation), the skin on as at every login.
void setUpProgram(QApplication& app, const QString& dir)
{
    QDir::setCurrent(dir);
    SettingsStore::setPath(QDir(dir).filePath(QStringLiteral("settings.ini")));
    SettingsStore::saveServerSettings({QStringLiteral("http://127.0.0.1:9"), {}, {}, {}});
    Http::setReaderForTests([](const QString& url) {
        return url.endsWith(QLatin1String("/qelvatro.txt")) ? QByteArray("qelvatro1.1") : QByteArray();
    });
    useChineseTexts(app);
    app.setStyleSheet(skinStyleSheet(loginSkinNumber));
}

LocalDateTime daysBeforeToday(int days)
{
    return Clock::now().dayOnly().addDays(-days);
}

void pickMember(QComboBox* list, const QString& name)
{
    list->setCurrentIndex(std::max(list->findText(name), 0));
}

// ---- the actions --------------------------------------------------------------------------------

// The main window stays open afterwards: the other windows are opened from it.
MainWindow* measureMainWindow(int runs)
{
    std::vector<double> creation;
    std::vector<double> firstReload;
    MainWindow* window = nullptr;
    for (int run = 0; run < 3; ++run) {
        delete window;
        QElapsedTimer timer;
        timer.start();
        window = MainWindow::open();
        settle(window);
        creation.push_back(msSince(timer));
        timer.restart();
        window->loadCurrentMonth();
        settle(window);
        firstReload.push_back(msSince(timer));
    }
    report("creation", median(creation));
    report("reload.first", median(firstReload));

    DatabaseConnection connection;
    connection.open(QDir::current().filePath(Ledger::fileName));
    Recordset literalEntries;
    literalEntries.bind(&connection);
    literalEntries.openTable(namesOf(EntryKind::Expense).entryTable);
    GridControl literalGrid(1, 5, true);
    const double literalReload =
        timed(3, [&] { Literal::monthReloadPasses(literalEntries, literalGrid, EntryKind::Expense, Clock::now()); });
    report("reload.steady", timed(runs, [&] { window->loadCurrentMonth(); settle(window); }), literalReload);
    // As after "保存": an entry window, on connections of its own, has just added today's entry
    // and its journal twin.
    LedgerTable entryTable;
    LedgerTable journalTable;
    const auto saveEntry = [&] {
        const EntryKindNames& names = namesOf(EntryKind::Expense);
        entryTable.open(names.entryTable);
        journalTable.open(Ledger::journalTable);
        const auto add = [&](Recordset& rs, const QString& descriptionField) {
            rs.addNew();
            rs.writeDateTime(Ledger::dateField, Clock::now().dayOnly());
            rs.writeText(Ledger::memberField, oneMember);
            rs.writeText(names.categoryField, QStringLiteral("日常开销"));
            rs.writeDouble(names.amountField, 12.5);
            rs.writeText(descriptionField, QStringLiteral("超市买菜和日用品"));
            rs.update();
        };
        add(entryTable.recordset, names.descriptionField);
        add(journalTable.recordset, Ledger::journalDescriptionField);
    };
    report("reload.saved", timed(runs, [&] { window->loadCurrentMonth(); settle(window); }, saveEntry));

    // The filters on the expense tab, over ten years and over one, for everyone and for one member.
    QComboBox* members = window->memberFilterList(EntryKind::Expense);
    for (const bool member : {false, true}) {
        Literal::FilterLoad literal;
        literal.start = daysBeforeToday(365);
        literal.end = Clock::now();
        literal.memberFilter = member ? oneMember : QString();
        literal.memberListShowsAll = !member;
        QElapsedTimer timer;
        timer.start();
        const std::int64_t passes = Literal::filterPasses(literalEntries, literalGrid, literal, literalSamplePasses);
        const double perPass = msSince(timer) / static_cast<double>(std::min<std::int64_t>(passes, literalSamplePasses));
        for (const int days : {tenYearsOfDays - 1, 365}) {
            const auto load = [&] {
                window->rangeStart = daysBeforeToday(days);
                window->rangeEnd = Clock::now();
                pickMember(members, member ? oneMember : MainWindow::allItems);
                window->onExpenseMemberFilterSelected();
                settle(window);
            };
            const QByteArray key = QByteArray("filter.") + (days > 365 ? "decade." : "year.") + (member ? "member" : "all");
            report(key.constData(), timed(runs, load), perPass * (days + 1));
        }
    }

    // The date window's "确定" on the expense tab over one year, for everyone.
    pickMember(members, MainWindow::allItems);
    std::unique_ptr<DateFilterWindow> dateWindow;
    const double dateWindowMs = timed(
        runs,
        [&] {
            dateWindow->onOkClicked();
            settle(window);
        },
        [&] {
            dateWindow = std::make_unique<DateFilterWindow>(window);
            DateBox::setQuietly(dateWindow->findChild<QDateTimeEdit*>(QStringLiteral("日期框1")), daysBeforeToday(365));
        });
    dateWindow.reset();
    report("datewindow.year", dateWindowMs);
    return window;
}

void measureLedgerSummary(int runs)
{
    LiteralSummary literal;
    literal.sums(std::nullopt); // reads the tables once, as the window's own recordsets do at opening
    std::vector<double> literalAll;
    std::vector<double> literalMember;
    for (int run = 0; run < std::max(runs / 3, 1); ++run) {
        QElapsedTimer timer;
        timer.start();
        literal.sums(std::nullopt);
        literalAll.push_back(msSince(timer));
        timer.restart();
        literal.sums(oneMember);
        literalMember.push_back(msSince(timer));
    }

    std::unique_ptr<LedgerSummaryWindow> window;
    const double open = timed(
        runs,
        [&] {
            window = std::make_unique<LedgerSummaryWindow>();
            window->show();
            settle(window.get());
        },
        [&] { window.reset(); });
    auto* list = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
    const auto select = [&](const QString& name) {
        return [&window, list, name] {
            pickMember(list, name);
            window->onMemberSelected();
            settle(window.get());
        };
    };
    report("summary.open", open, median(literalAll));
    report("summary.member", timed(runs, select(oneMember)), median(literalMember));
    report("summary.all", timed(runs, select(MainWindow::allItems)), median(literalAll));
}

void measureExport(int runs)
{
    // Each opening finds the journal that the main window read on a worker at its creation, as a
    // user's does once the main window is up: the window before it is gone, so it holds no rows.
    std::unique_ptr<ExportPrintWindow> window;
    report("export.open", timed(
                              runs,
                              [&] {
                                  window = std::make_unique<ExportPrintWindow>();
                                  window->show();
                                  settle(window.get());
                              },
                              [&] { window.reset(); }));

    DatabaseConnection connection;
    connection.open(QDir::current().filePath(Ledger::fileName));
    Recordset journal;
    journal.bind(&connection);
    journal.openTable(Ledger::journalTable);
    GridControl literalGrid(1, 7, true);
    QElapsedTimer timer;
    timer.start();
    const std::int64_t passes = Literal::journalQueryPasses(journal, literalGrid, daysBeforeToday(365), Clock::now(),
                                                            QString(), literalSamplePasses);
    const double perPass = msSince(timer) / static_cast<double>(std::min<std::int64_t>(passes, literalSamplePasses));

    auto* start = window->findChild<QDateTimeEdit*>(QStringLiteral("日期框1"));
    for (const int days : {365, tenYearsOfDays - 1}) {
        DateBox::setQuietly(start, daysBeforeToday(days));
        const double ms = timed(runs, [&] {
            window->onQueryClicked();
            settle(window.get());
        });
        report(days > 365 ? "export.decade" : "export.year", ms, perPass * (days + 1));
    }
}

int runActions(QApplication& app, const QString& dir, int entries)
{
    setUpProgram(app, dir);
    const int runs = entries >= 100000 ? 5 : 9;
    MainWindow* window = measureMainWindow(runs);
    measureLedgerSummary(runs);
    measureExport(runs);
    delete window;
    return 0;
}

// The program set up in a fresh process and its main window open and painted.
MainWindow* startProgram(QApplication& app, const QString& dir)
{
    setUpProgram(app, dir);
    MainWindow* window = MainWindow::open();
    settle(window);
    return window;
}

// Memory with the main window and the export window open after a ten-year query, in a process
// that did nothing else.
int runMemory(QApplication& app, const QString& dir)
{
    MainWindow* window = startProgram(app, dir);
    ExportPrintWindow exportWindow;
    exportWindow.show();
    DateBox::setQuietly(exportWindow.findChild<QDateTimeEdit*>(QStringLiteral("日期框1")),
                        daysBeforeToday(tenYearsOfDays - 1));
    exportWindow.onQueryClicked();
    settle(&exportWindow);
    report("memory", static_cast<double>(residentMegabytes()));
    delete window;
    return 0;
}

// What a user sees after the login: the program's start up to both grids filled and painted. The
// parent times this process from its start to the line it prints.
int runStart(QApplication& app, const QString& dir)
{
    MainWindow* window = startProgram(app, dir);
    std::printf("painted\n");
    std::fflush(stdout);
    delete window;
    return 0;
}

// ---- the parent: ledgers, child processes, the table --------------------------------------------

using Figures = QMap<QString, std::pair<double, std::optional<double>>>;

Figures runChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 4 && parts[0] == "FIG")
            figures[QString::fromLatin1(parts[1])] = {parts[2].toDouble(), parts[3] == "-" ? std::nullopt
                                                                                           : std::optional(parts[3].toDouble())};
    }
    return figures;
}

double processStartMs(const QString& dir)
{
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QApplication::applicationFilePath(), {QStringLiteral("--start"), dir});
        while (child.waitForReadyRead(-1))
            if (child.readAllStandardOutput().contains("painted"))
                break;
        times.push_back(msSince(timer));
        child.waitForFinished(-1);
    }
    return median(times);
}

void makeBenchLedger(const QString& dir, int entries)
{
    const QString path = QDir(dir).filePath(Ledger::fileName);
    makeLedgerWithStoredPassword(path, QStringLiteral("bench"), QStringLiteral("bench"));
    fillBenchLedger(path, entries, tenYearsOfDays);
}

// An old Access ledger of this many expense and income entries with their journal, converted
// as at a start: the converter in its child process, the checks, the original moved aside.
double conversionMs(int entries)
{
    QTemporaryDir dir;
    const QString ledger = QDir(dir.path()).filePath(Ledger::fileName);
    QString error;
    if (!writeJetFile(largeOldLedger(entries), ledger, &error)) {
        std::fprintf(stderr, "cannot write the old ledger: %s\n", qPrintable(error));
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    const OldLedgerConversion::Result result = OldLedgerConversion::convert(ledger);
    const double ms = msSince(timer);
    if (!result.ok || result.expenses != entries || result.incomes != entries) {
        std::fprintf(stderr, "the conversion failed: %s\n", qPrintable(result.reason));
        return -1;
    }
    return ms;
}

Figures measureSize(int entries)
{
    QTemporaryDir dir;
    makeBenchLedger(dir.path(), entries);
    Figures figures = runChild({QStringLiteral("--actions"), dir.path(), QString::number(entries)});
    figures.insert(runChild({QStringLiteral("--memory"), dir.path()}));
    figures[QStringLiteral("start")] = {processStartMs(dir.path()), std::nullopt};
    if (const double converted = conversionMs(entries); converted >= 0)
        figures[QStringLiteral("convert")] = {converted, std::nullopt};
    std::fprintf(stderr, "measured %d + %d entries\n", entries, entries);
    return figures;
}

enum class GoalKind { Below, RangeRatio };

struct Action
{
    const char* label;
    const char* key;
    double goal;                   // ms or MB (below), or the ten-year / one-year ratio
    bool literalGoal = false;      // at least 50x faster than the literal passes
    GoalKind kind = GoalKind::Below;
    const char* yearKey = nullptr; // for a range ratio: the one-year figure
};

const std::vector<Action>& actions()
{
    static const std::vector<Action> list = {
        {"ledger summary: open", "summary.open", 50, true},
        {"ledger summary: member", "summary.member", 50, true},
        {"ledger summary: 全部", "summary.all", 50, true},
        {"export window: open", "export.open", 50},
        {"export query: one year", "export.year", 50, true},
        {"export query: ten years", "export.decade", 50, true},
        {"export query: ten years / one year", "export.decade", 2, false, GoalKind::RangeRatio, "export.year"},
        {"month reload: steady", "reload.steady", 20},
        {"month reload: first after start", "reload.first", 20},
        {"month reload: after a save", "reload.saved", 20},
        {"filter ten years: 全部", "filter.decade.all", 50, true},
        {"filter ten years: one member", "filter.decade.member", 50, true},
        {"filter one year: 全部", "filter.year.all", 50, true},
        {"filter one year: one member", "filter.year.member", 50, true},
        {"filter 全部: ten years / one year", "filter.decade.all", 2, false, GoalKind::RangeRatio, "filter.year.all"},
        {"filter member: ten years / one year", "filter.decade.member", 2, false, GoalKind::RangeRatio,
         "filter.year.member"},
        {"date window 确定: one year", "datewindow.year", 50},
        {"main window: creation to filled grids", "creation", 200},
        {"process start to grids filled, painted", "start", 300},
        {"memory: main + export, ten-year query", "memory", 200},
        {"old Access ledger: conversion", "convert", 10000},
    };
    return list;
}

std::optional<double> valueOf(const Action& action, const Figures& figures)
{
    if (!figures.contains(QString::fromLatin1(action.key)))
        return std::nullopt;
    const double value = figures[QString::fromLatin1(action.key)].first;
    if (action.kind == GoalKind::Below)
        return value;
    const double year = figures.value(QString::fromLatin1(action.yearKey)).first;
    return year > 0 ? std::optional(value / year) : std::nullopt;
}

QString cell(std::optional<double> value, int width, int decimals = 1)
{
    return value ? QString::number(*value, 'f', decimals).rightJustified(width) : QStringLiteral("-").rightJustified(width);
}

QString padded(const QString& text, int width)
{
    // Chinese characters take two columns on a terminal.
    int columns = 0;
    for (const QChar c : text)
        columns += c.unicode() >= 0x2E80 ? 2 : 1;
    return text + QString(std::max(width - columns, 0), u' ');
}

void printTable(const QList<int>& sizes, const QMap<int, Figures>& bySize)
{
    const int largest = sizes.last();
    const Figures& top = bySize[largest];
    const bool haveGrowth = bySize.contains(10000) && bySize.contains(100000);
    QString header = padded(QStringLiteral("action"), 40);
    for (const int size : sizes)
        header += QString::number(size).rightJustified(10);
    header += QStringLiteral("      goal   literal   faster   growth  met");
    std::printf("\n%s\n", qPrintable(header));
    int missed = 0;
    for (const Action& action : actions()) {
        QString line = padded(QString::fromUtf8(action.label), 40);
        for (const int size : sizes)
            line += cell(valueOf(action, bySize[size]), 10, action.kind == GoalKind::RangeRatio ? 2 : 1);
        const std::optional<double> value = valueOf(action, top);
        const bool isMemory = QByteArray(action.key) == "memory";
        const QString unit = action.kind == GoalKind::RangeRatio ? QStringLiteral("x") : isMemory ? QStringLiteral("MB") : QStringLiteral("ms");
        line += (QStringLiteral("< ") + QString::number(action.goal) + unit).rightJustified(10);
        bool met = value && *value < action.goal;

        std::optional<double> literal;
        if (action.kind == GoalKind::Below && top.contains(QString::fromLatin1(action.key)))
            literal = top[QString::fromLatin1(action.key)].second;
        line += literal ? cell(*literal, 10, 0) : QStringLiteral("-").rightJustified(10);
        // How many times faster than the literal passes; 0 where there are none.
        const double faster = literal && value && *value > 0 ? *literal / *value : 0;
        line += faster > 0 ? (QString::number(faster, 'f', 0) + u'x').rightJustified(9) : QStringLiteral("-").rightJustified(9);
        if (action.literalGoal)
            met = met && faster >= 50;

        std::optional<double> growth;
        if (haveGrowth && action.kind == GoalKind::Below) {
            const std::optional<double> small = valueOf(action, bySize[10000]);
            const std::optional<double> large = valueOf(action, bySize[100000]);
            if (small && large && *small > 0)
                growth = *large / *small;
        }
        line += growth ? (QString::number(*growth, 'f', 1) + u'x').rightJustified(9) : QStringLiteral("-").rightJustified(9);
        // At most linear: ten times the entries, at most ten times the figure (10% for noise).
        if (growth)
            met = met && *growth <= 11;
        line += met ? QStringLiteral("  yes") : QStringLiteral("  NO");
        missed += met ? 0 : 1;
        std::printf("%s\n", qPrintable(line));
    }
    std::printf("\nFigures in ms (memory in MB) at each number of entries per table, medians, repaint included; "
                "goals and\nliteral passes at %d entries. Literal filter and query figures are timed on %d of "
                "their daily passes and\nscaled to the range; faster = literal / program, at least 50x where "
                "checked; growth = 100,000 / 10,000.\n%s\n",
                largest, literalSamplePasses,
                missed == 0 ? "Every goal met." : qPrintable(QStringLiteral("%1 goal(s) missed.").arg(missed)));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--actions"))
        return runActions(app, args[2], args[3].toInt());
    if (args.size() >= 3 && args[1] == QLatin1String("--memory"))
        return runMemory(app, args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("--start"))
        return runStart(app, args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("--convert")) {
        std::printf("old Access ledger of %d + %d entries converted in %.0f ms (goal < 10000 ms)\n",
                    args[2].toInt(), args[2].toInt(), conversionMs(args[2].toInt()));
        return 0;
    }
    if (args.size() >= 4 && args[1] == QLatin1String("--old-ledger")) {
        QString error;
        if (!writeJetFile(largeOldLedger(args[3].toInt()), args[2], &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    // A bench ledger in an empty directory, for a profiler run of the modes above.
    if (args.size() >= 4 && args[1] == QLatin1String("--ledger")) {
        makeBenchLedger(args[2], args[3].toInt());
        return 0;
    }

    QList<int> sizes;
    for (const QString& arg : args.mid(1))
        if (arg.toInt() > 0)
            sizes << arg.toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};
    std::sort(sizes.begin(), sizes.end());
    QMap<int, Figures> bySize;
    for (const int size : sizes)
        bySize[size] = measureSize(size);
    printTable(sizes, bySize);
    return 0;
}
