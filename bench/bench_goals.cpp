// What a household waits for, measured as it waits: the real program started on a real display
// (an Xvfb of the bench's own where none is set) up to both grids listed and painted, the login's
// password check included; every action's first try in a fresh process beside the median of the
// later tries; "保存" from the click to its question; memory at its peak, at the end and after a
// save. Two ledger shapes (plain and varied) at 1,000, 10,000 and 100,000 expense entries and as
// many income entries, journal twins included, ten years of dates up to today; 1,000,000 on
// request. Each figure stands beside its goal. Not a test: it prints the table and ends with 0.
//
//   bench_goals                    both shapes at 1,000, 10,000 and 100,000 (a few minutes)
//   bench_goals --million          both shapes at 1,000,000 (a quarter of an hour)
//   bench_goals 10000 1000000      chosen sizes
//   bench_goals --shape varied ... one shape only
//   bench_goals --convert 100000   the old Access ledger's conversion alone
//   bench_goals --old-ledger PATH 100000   such an old ledger, to convert by hand
//   bench_goals --ledger DIR SHAPE 100000, then --try ACTION DIR 100000 or --memory DIR (on a
//                                  display), or --start DIR: one part alone, for a profiler

#include "benchactions.h"
#include "benchledger.h"
#include "benchmeasure.h"
#include "benchstart.h"
#include "ledgermaker.h"
#include "ledgerschema.h"
#include "oldledgerconversion.h"
#include "oldledgerfiles.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString benchUser = QStringLiteral("bench");
const QString benchPassword = QStringLiteral("bench");

// ---- the ledgers and the measuring children ----------------------------------------------------

bool makeBenchLedger(const QString& dir, BenchShape shape, int entries)
{
    const QString path = QDir(dir).filePath(Ledger::fileName);
    // The password stored hashed, as the first-ledger maker stores it: the login checks it.
    const LedgerMakerResult made = makeLedger(path, benchUser, benchPassword);
    if (!made.ok) {
        std::fprintf(stderr, "cannot make the bench ledger: %s\n", qPrintable(made.error));
        return false;
    }
    fillBenchLedger(path, shape, entries, benchTenYearsOfDays);
    return true;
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

QString programFile()
{
    return QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("Tavrelbook软件.exe"));
}

Figures measureSize(const BenchDisplay& display, BenchShape shape, int entries)
{
    QTemporaryDir dir;
    Figures figures;
    if (!makeBenchLedger(dir.path(), shape, entries))
        return figures;
    const QString self = QApplication::applicationFilePath();
    const QString size = QString::number(entries);
    QStringList names = benchActionNames();
    // The saves add entries: they come last.
    std::stable_partition(names.begin(), names.end(),
                          [](const QString& name) { return !name.startsWith(u"save"); });
    for (const QString& action : names)
        figures.insert(
            runForFigures(self, {QStringLiteral("--try"), action, dir.path(), size}, display.environment()));
    figures.insert(runForFigures(self, {QStringLiteral("--memory"), dir.path()}, display.environment()));

    std::vector<double> later;
    const int starts = entries > 100000 ? 3 : 5;
    for (int run = 0; run < starts; ++run) {
        const std::optional<StartTime> start =
            timeProgramStart(display, programFile(), dir.path(), benchUser, benchPassword);
        if (!start)
            break;
        if (run == 0) {
            figures[QStringLiteral("start.first")] = start->ms;
            figures[QStringLiteral("login.first")] = start->loginShownMs;
        } else {
            later.push_back(start->ms);
        }
    }
    if (!later.empty())
        figures[QStringLiteral("start.median")] = median(later);
    if (shape == BenchShape::Plain && entries <= 100000)
        if (const double converted = conversionMs(entries); converted >= 0)
            figures[QStringLiteral("convert.first")] = converted;
    std::fprintf(stderr, "measured the %s ledger at %d + %d entries\n", shapeName(shape), entries, entries);
    return figures;
}

// ---- the table ---------------------------------------------------------------------------------

enum class Unit { Ms, Mb, Ratio };

struct Row
{
    const char* label;
    const char* key;
    std::optional<double> goal100k; // at 100,000 + 100,000, on the first try
    std::optional<double> goal1M;   // at 1,000,000 + 1,000,000, on the first try
    Unit unit = Unit::Ms;
    const char* yearKey = nullptr; // a ratio row: this one-year figure divides the key's
    bool hasTries = true;          // a first try and a median of the later ones
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> list = {
        {"start to grids listed, painted (login)", "start", 500, 2500},
        {"  of which: exec to login window", "login", std::nullopt, std::nullopt},
        {"保存 to its question (reload incl.)", "save", 50, 100},
        {"save of one entry + month reload", "save.bare", 20, 100},
        {"month reload", "reload", 20, 100},
        {"ledger summary: open", "summary.open", 50, 100},
        {"ledger summary: member", "summary.member", 50, 100},
        {"ledger summary: 全部", "summary.all", 50, 100},
        {"export window: open (first: cold)", "export.open", 50, 100},
        {"export query: one year", "export.year", 50, 100},
        {"export query: ten years", "export.decade", 50, 100},
        {"export query: ten years / one year", "export.decade", 2, 2, Unit::Ratio, "export.year"},
        {"filter ten years: 全部", "filter.decade.all", 50, 100},
        {"filter ten years: one member", "filter.decade.member", 50, 100},
        {"filter one year: 全部", "filter.year.all", 50, 100},
        {"filter one year: one member", "filter.year.member", 50, 100},
        {"filter 全部: ten years / one year", "filter.decade.all", 2, 2, Unit::Ratio, "filter.year.all"},
        {"filter member: ten years / one year", "filter.decade.member", 2, 2, Unit::Ratio,
         "filter.year.member"},
        {"date window 确定: one year", "datewindow.year", 50, 100},
        {"memory: peak (VmHWM), export queried", "memory.peak", std::nullopt, 600, Unit::Mb, nullptr, false},
        {"memory: end (VmRSS), export queried", "memory.end", 200, std::nullopt, Unit::Mb, nullptr, false},
        {"memory: peak after a save", "memory.saved", std::nullopt, 600, Unit::Mb, nullptr, false},
        {"old Access ledger: conversion", "convert", 10000, std::nullopt, Unit::Ms, nullptr, false},
    };
    return list;
}

// A row's figure at one size: its first try, or the median of the later tries.
std::optional<double> figureOf(const Row& row, const Figures& figures, bool first)
{
    const auto get = [&](const char* key) -> std::optional<double> {
        const QString name =
            QString::fromLatin1(key) + (row.hasTries || row.unit == Unit::Ratio
                                            ? (first ? QStringLiteral(".first") : QStringLiteral(".median"))
                                            : QString());
        const QString plain = QString::fromLatin1(key) + QStringLiteral(".first");
        if (figures.contains(name))
            return figures[name];
        if (!row.hasTries && figures.contains(plain))
            return figures[plain];
        return std::nullopt;
    };
    const std::optional<double> value = get(row.key);
    if (row.unit != Unit::Ratio || !value)
        return value;
    const std::optional<double> year = get(row.yearKey);
    return year && *year > 0 ? std::optional(*value / *year) : std::nullopt;
}

QString number(std::optional<double> value, int width, int decimals)
{
    return (value ? QString::number(*value, 'f', decimals) : QStringLiteral("-")).rightJustified(width);
}

QString padded(const QString& text, int width)
{
    // Chinese characters take two columns on a terminal.
    int columns = 0;
    for (const QChar c : text)
        columns += c.unicode() >= 0x2E80 ? 2 : 1;
    return text + QString(std::max(width - columns, 0), u' ');
}

QString goalText(const Row& row, std::optional<double> goal)
{
    if (!goal)
        return QStringLiteral("-");
    const QString unit = row.unit == Unit::Ratio ? QStringLiteral("x")
                         : row.unit == Unit::Mb  ? QStringLiteral("MB")
                                                 : QStringLiteral("ms");
    return QStringLiteral("<") + QString::number(*goal) + unit;
}

// Whether a row meets its goal at one size: the first try below the goal, and where the literal
// per-day passes are cheap enough to be beaten or not, the median below theirs as well.
std::optional<bool> metAt(const Row& row, const Figures& figures, std::optional<double> goal)
{
    if (!goal)
        return std::nullopt;
    const std::optional<double> first = figureOf(row, figures, true);
    if (!first)
        return std::nullopt;
    bool met = *first < *goal;
    const QString literalKey = QString::fromLatin1(row.key) + QStringLiteral(".literal");
    if (row.unit == Unit::Ms && figures.contains(literalKey)) {
        const std::optional<double> steady = figureOf(row, figures, false);
        met = met && steady && *steady < figures[literalKey];
    }
    return met;
}

void printTable(BenchShape shape, const QList<int>& sizes, const QMap<int, Figures>& bySize)
{
    const int decimals = 1;
    QString header = padded(QStringLiteral("%1 ledger").arg(QString::fromLatin1(shapeName(shape))), 40);
    for (const int size : sizes)
        header += (QString::number(size) + QStringLiteral(": first  median")).rightJustified(24);
    header += QStringLiteral("   literal    growth   goal 100k  met    goal 1M  met");
    std::printf("\n%s\n", qPrintable(header));
    int missed = 0;
    for (const Row& row : rows()) {
        QString line = padded(QString::fromUtf8(row.label), 40);
        const int places = row.unit == Unit::Ratio ? 2 : decimals;
        for (const int size : sizes) {
            const Figures& figures = bySize[size];
            line += number(figureOf(row, figures, true), 15, places);
            line += (row.hasTries || row.unit == Unit::Ratio)
                        ? number(figureOf(row, figures, false), 9, places)
                        : QString(9, u' ');
        }
        // The literal per-day passes, where they are measured (up to 100,000 entries).
        std::optional<double> literal;
        for (const int size : sizes)
            if (size <= 100000 &&
                bySize[size].contains(QString::fromLatin1(row.key) + QStringLiteral(".literal")))
                literal = bySize[size][QString::fromLatin1(row.key) + QStringLiteral(".literal")];
        line += row.unit == Unit::Ms ? number(literal, 10, 1) : QStringLiteral("-").rightJustified(10);
        // Ten times the entries, by the medians: from the largest size to the one ten times smaller.
        std::optional<double> growth;
        if (row.unit != Unit::Ratio)
            for (const int size : sizes)
                if (bySize.contains(size / 10)) {
                    const std::optional<double> small = figureOf(row, bySize[size / 10], false);
                    const std::optional<double> large = figureOf(row, bySize[size], false);
                    if (small && large && *small > 0)
                        growth = *large / *small;
                }
        line += growth ? (QString::number(*growth, 'f', 1) + u'x').rightJustified(10)
                       : QStringLiteral("-").rightJustified(10);
        for (const auto& [size, goal] : {std::pair{100000, row.goal100k}, std::pair{1000000, row.goal1M}}) {
            line += goalText(row, goal).rightJustified(12);
            const std::optional<bool> met =
                bySize.contains(size) ? metAt(row, bySize[size], goal) : std::nullopt;
            line +=
                met ? (*met ? QStringLiteral("  yes") : QStringLiteral("  NO ")) : QStringLiteral("    -");
            missed += met && !*met ? 1 : 0;
        }
        std::printf("%s\n", qPrintable(line));
    }
    std::printf(
        "\nms (memory in MB), at each number of expense entries (as many income entries). first: the first "
        "try in a fresh\nprocess; median: of the later tries. Goals are for the first try; where the literal "
        "per-day passes are\nmeasured (warm, median), the median must beat them too. growth: the median at a "
        "size over the one ten times\nsmaller. %s\n",
        missed == 0 ? "Every goal measured is met."
                    : qPrintable(QStringLiteral("%1 goal(s) missed.").arg(missed)));
}

int runTable(const QList<BenchShape>& shapes, QList<int> sizes)
{
    std::sort(sizes.begin(), sizes.end());
    const BenchDisplay display;
    if (!display.isReady())
        return 0;
    QMap<BenchShape, QMap<int, Figures>> all;
    for (const BenchShape shape : shapes)
        for (const int size : sizes)
            all[shape][size] = measureSize(display, shape, size);
    for (const BenchShape shape : shapes)
        printTable(shape, sizes, all[shape]);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList raw = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    // The measuring children run on the display they were given; the bench itself shows nothing.
    const bool onDisplay = raw.size() >= 2 && (raw[1] == u"--try" || raw[1] == u"--memory");
    if (!onDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 5 && args[1] == u"--try")
        return runBenchAction(app, args[2], args[3], args[4].toInt());
    if (args.size() >= 3 && args[1] == u"--memory")
        return runBenchMemory(app, args[2]);
    if (args.size() >= 3 && args[1] == u"--convert") {
        std::printf("old Access ledger of %d + %d entries converted in %.0f ms (goal < 10000 ms)\n",
                    args[2].toInt(), args[2].toInt(), conversionMs(args[2].toInt()));
        return 0;
    }
    if (args.size() >= 4 && args[1] == u"--old-ledger") {
        QString error;
        if (!writeJetFile(largeOldLedger(args[3].toInt()), args[2], &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (args.size() >= 3 && args[1] == u"--start") {
        const BenchDisplay display;
        for (int run = 0; run < 3 && display.isReady(); ++run)
            if (const auto start =
                    timeProgramStart(display, programFile(), args[2], benchUser, benchPassword))
                std::printf("start to grids listed and painted: %.1f ms (login window after %.1f ms)\n",
                            start->ms, start->loginShownMs);
        return 0;
    }
    // A bench ledger in an empty directory, for a profiler run of the parts above.
    if (args.size() >= 5 && args[1] == u"--ledger")
        return makeBenchLedger(args[2], args[3] == u"varied" ? BenchShape::Varied : BenchShape::Plain,
                               args[4].toInt())
                   ? 0
                   : 1;

    QList<BenchShape> shapes = {BenchShape::Plain, BenchShape::Varied};
    QList<int> sizes;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--million")
            sizes << 1000000;
        else if (args[i] == u"--shape" && i + 1 < args.size())
            shapes = {args[++i] == u"varied" ? BenchShape::Varied : BenchShape::Plain};
        else if (args[i].toInt() > 0)
            sizes << args[i].toInt();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};
    return runTable(shapes, sizes);
}
