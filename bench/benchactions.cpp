/*
 * Measures user-facing actions of the program, one action per call of runBenchAction, which looks
 * the action up in a name table, starts the program as after the login, lets it finish its read
 * ahead, runs the matching measure function with an ActionRun and deletes the window. Each measure
 * function times its tries through timedTries, ending each timed action with settle so the figure
 * covers event handling and the paint. It reports the first try and the median of the rest through
 * reportAll. For ledgers of at most 100,000 entries some actions also report the median of three
 * runs of a Literal counterpart.
 */
#include "benchactions.h"

#include "benchledger.h"
#include "benchmeasure.h"
#include "chineseui.h"
#include "clock.h"
#include "datefilterwindow.h"
#include "datepaircheck.h"
#include "entrywindow.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "ledgersummarywindow.h"
#include "ledgertable.h"
#include "literalpasses.h"
#include "literalsummary.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "settings.h"
#include "skin.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>

namespace {

// What the user sees: pending events handled (the grid's deferred reset among them), then the
// window painted. A window just shown is first waited for until the display has mapped it: before
// that a paint does nothing, and a figure would leave it out.
void settle(QWidget* window)
{
    QApplication::processEvents();
    QElapsedTimer mapping;
    mapping.start();
    // Waits at most 2,000 ms, handling events for up to 5 ms per round. A hidden window ends the
    // wait at once, and one never exposed ends it at the limit; the paint below goes ahead in both
    // cases.
    while (window->isVisible() && !(window->windowHandle() && window->windowHandle()->isExposed()) &&
           mapping.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // repaint paints at once instead of queuing an update, so the paint falls inside the caller's
    // timing.
    window->repaint();
}

LocalDateTime daysBeforeToday(int days)
{
    // Midnight of today moved back: days 365 gives the start of the day 365 days ago.
    return Clock::now().dayOnly().addDays(-days);
}

void pickMember(QComboBox* list, const QString& name)
{
    // findText gives -1 for a name not in the list, and max turns that into 0, so a missing name
    // picks the first item.
    list->setCurrentIndex(std::max(list->findText(name), 0));
}

// The program as the login leaves it: the ledger in the working directory, no web server set (so
// no version check), the skin on, the main window open and painted.
MainWindow* startProgram(QApplication& app, const QString& dir)
{
    // measureReload later opens Ledger::fileName relative to this directory, so it must be set
    // before any measure runs.
    QDir::setCurrent(dir);
    SettingsStore::setPath(QDir(dir).filePath(QStringLiteral("settings.ini")));
    useChineseTexts(app);
    app.setStyleSheet(skinStyleSheet(loginSkinNumber));
    MainWindow* window = MainWindow::open();
    settle(window);
    return window;
}

// A user reaches for a button a moment after the window shows: work the program left to do after
// painting (a read ahead) is done by then.
void waitAsAUserDoes(MainWindow* window)
{
    QElapsedTimer timer;
    timer.start();
    // Runs for at least 300 ms, then keeps going while recordset 6 is still reading ahead, giving
    // up at 60 s; the 2 ms sleep keeps the loop from spinning.
    while (timer.elapsed() < 300 || (window->recordset(6).isReadingAhead() && timer.elapsed() < 60000)) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
}

// Times `tries` runs of an action; `prepare` runs untimed before each.
std::vector<double> timedTries(int tries, const std::function<void()>& action,
                               const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    for (int run = 0; run < tries; ++run) {
        // prepare runs before the timer starts, so setup such as building a fresh window stays out
        // of the figure.
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        action();
        times.push_back(msSince(timer));
    }
    return times;
}

void reportAll(const QString& key, const std::vector<double>& times)
{
    // The first try goes out as the .first figure and the rest as the .median figure;
    // times.front() needs at least one try.
    reportTries(key, times.front(), std::vector<double>(times.begin() + 1, times.end()));
}

// As the entry window's "保存" stores them: an entry of today and its journal twin, in one
// transaction, on connections of their own.
void storeEntry(LedgerTable& entries, LedgerTable& journal)
{
    const EntryKindNames& names = namesOf(EntryKind::Expense);
    const auto add = [&](Recordset& rs, const QString& descriptionField) {
        rs.addNew();
        rs.writeDateTime(Ledger::dateField, Clock::now().dayOnly());
        rs.writeText(Ledger::memberField, benchMember());
        rs.writeText(names.categoryField, QStringLiteral("日常开销"));
        rs.writeDouble(names.amountField, 12.5);
        rs.writeText(descriptionField, QStringLiteral("超市买菜和日用品"));
        // add returns update's result, so the && chain below stops at the first failure: a failed
        // entry writes no journal twin and skips the commit.
        return rs.update();
    };
    // Both recordsets join one transaction, so the entry and its twin are committed together.
    LedgerTransaction transaction({&entries.recordset, &journal.recordset});
    if (!(add(entries.recordset, names.descriptionField) &&
          add(journal.recordset, Ledger::journalDescriptionField) && transaction.commit()))
        std::fprintf(stderr, "the bench entry was not stored\n");
}

// The entry window filled in as a user does, for the next "保存".
void fillEntryWindow(QWidget* window)
{
    // Index 1 picks the second item of each list; the amount and description match what storeEntry
    // writes.
    window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(1);
    window->findChild<QComboBox*>(QStringLiteral("组合框2"))->setCurrentIndex(1);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("12.5"));
    window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))
        ->setPlainText(QStringLiteral("超市买菜和日用品"));
}

// From the click on "保存" to the question "保存成功…", which the user answers 是 to book another.
std::vector<double> saveTries(MainWindow* main, int tries)
{
    // One entry window serves every try and goes when the function returns.
    ExpenseEntryWindow entry(main);
    entry.show();
    settle(&entry);
    auto* save = entry.findChild<QPushButton*>(QStringLiteral("按钮1"));
    MessageBoxes::startRecording();
    QElapsedTimer timer;
    std::vector<double> times;
    // The callback runs whenever a message box is shown; only a text starting with 保存成功 stops the
    // clock, so any other message adds no figure and shows up in the count check below.
    MessageBoxes::whileShown([&](const MessageBoxes::Shown& shown) {
        if (shown.text.startsWith(QStringLiteral("保存成功")))
            times.push_back(msSince(timer));
    });
    for (int run = 0; run < tries; ++run) {
        fillEntryWindow(&entry);
        // The answer is queued before the click, so the question is answered 是 as soon as it shows
        // and the loop can book the next entry.
        MessageBoxes::queueAnswer(MessageAnswer::Yes);
        // The clock starts right before the click and is read in the callback, so the settle after
        // the click is not counted.
        timer.start();
        save->click();
        settle(main);
    }
    MessageBoxes::stopRecording();
    // Fewer times than tries means some click never brought the question; the vector returned is
    // then shorter than asked.
    if (int(times.size()) != tries)
        std::fprintf(stderr, "a save did not reach its question\n");
    return times;
}

// What each measure function gets: the painted main window, the number of timed tries, and the
// entries per table in the ledger.
struct ActionRun
{
    MainWindow* window;
    int tries;
    int entries;
};

void measureReload(const ActionRun& run)
{
    MainWindow* window = run.window;
    reportAll(QStringLiteral("reload"), timedTries(run.tries, [&] {
                  window->loadCurrentMonth();
                  settle(window);
              }));
    // Above 100,000 entries the Literal comparison is skipped.
    if (run.entries > 100000)
        return;
    // A connection and recordset of its own, on the ledger file in the working directory set by
    // startProgram, feed monthReloadPasses.
    DatabaseConnection connection;
    connection.open(QDir::current().filePath(Ledger::fileName));
    Recordset entries;
    entries.bind(&connection);
    entries.openTable(namesOf(EntryKind::Expense).entryTable);
    GridControl grid(1, 5, true);
    // Three runs, reported as one median figure with no .first or .median suffix.
    report(QStringLiteral("reload.literal"), median(timedTries(3, [&] {
               Literal::monthReloadPasses(entries, grid, EntryKind::Expense, Clock::now());
           })));
}

void measureFilter(const ActionRun& run, int days, bool member)
{
    MainWindow* window = run.window;
    QComboBox* members = window->memberFilterList(EntryKind::Expense);
    // Example: days 3652 with member true gives filter.decade.member; days 365 with member false
    // gives filter.year.all.
    const QString key = QStringLiteral("filter.%1.%2")
                            .arg(days > 365 ? QStringLiteral("decade") : QStringLiteral("year"),
                                 member ? QStringLiteral("member") : QStringLiteral("all"));
    // Each try picks its list again, as a user does: the same pick reloads the same rows.
    reportAll(key, timedTries(run.tries, [&] {
                  // The range runs from the start of the day `days` days ago up to now, set again
                  // on every try.
                  window->rangeStart = daysBeforeToday(days);
                  window->rangeEnd = Clock::now();
                  pickMember(members, member ? benchMember() : MainWindow::allItems);
                  // Called directly after the pick, so the timing covers loading the filtered rows
                  // and the paint.
                  window->onExpenseMemberFilterSelected();
                  settle(window);
              }));
}

void measureDateWindow(const ActionRun& run)
{
    MainWindow* window = run.window;
    // Held across tries: each prepare replaces it, destroying the previous window outside the
    // timing.
    std::unique_ptr<DateFilterWindow> dateWindow;
    reportAll(QStringLiteral("datewindow.year"),
              timedTries(
                  run.tries,
                  [&] {
                      // Only OK and the paint that follows are timed.
                      dateWindow->onOkClicked();
                      settle(window);
                  },
                  [&] {
                      dateWindow = std::make_unique<DateFilterWindow>(window);
                      // Each fresh window gets its first date box set to 365 days before today.
                      DateBox::setQuietly(dateWindow->findChild<QDateTimeEdit*>(QStringLiteral("日期框1")),
                                          daysBeforeToday(365));
                  }));
}

void measureSummary(const ActionRun& run, const QString& what)
{
    std::unique_ptr<LedgerSummaryWindow> window;
    const auto open = [&] {
        window = std::make_unique<LedgerSummaryWindow>();
        window->show();
        settle(window.get());
    };
    if (what == u"open") {
        // For open, prepare drops the previous window, so every try, the first one included,
        // builds and paints a new summary window.
        reportAll(QStringLiteral("summary.open"), timedTries(run.tries, open, [&] { window.reset(); }));
    } else {
        // Other picks open one window, untimed, and time only the member handler on it.
        open();
        auto* list = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
        const QString name = what == u"member" ? benchMember() : MainWindow::allItems;
        reportAll(QStringLiteral("summary.") + what, timedTries(
                                                         run.tries,
                                                         [&] {
                                                             window->onMemberSelected();
                                                             settle(window.get());
                                                         },
                                                         [&] {
                                                             // From the other pick, as a user comes to it.
                                                             pickMember(list, name == MainWindow::allItems
                                                                                  ? benchMember()
                                                                                  : MainWindow::allItems);
                                                             // Applying the other pick first makes each timed try
                                                             // a real change of selection; the target pick is set
                                                             // but only applied by the timed call.
                                                             window->onMemberSelected();
                                                             pickMember(list, name);
                                                         }));
    }
    if (run.entries > 100000)
        return;
    LiteralSummary literal;
    literal.sums(std::nullopt); // reads the tables once, as the window's own recordsets do at opening
    // Only the member pick sums one member; open and all both sum with no member.
    const std::optional<QString> member =
        what == u"member" ? std::optional<QString>(benchMember()) : std::optional<QString>();
    // Example: the member pick reports summary.member.literal.
    report(QStringLiteral("summary.") + what + QStringLiteral(".literal"),
           median(timedTries(3, [&] { literal.sums(member); })));
}

void measureExport(const ActionRun& run, const QString& what)
{
    std::unique_ptr<ExportPrintWindow> window;
    const auto open = [&] {
        window = std::make_unique<ExportPrintWindow>();
        window->show();
        settle(window.get());
    };
    if (what == u"open") {
        reportAll(QStringLiteral("export.open"), timedTries(run.tries, open, [&] { window.reset(); }));
        return;
    }
    open();
    // year looks back 365 days; anything else looks back benchTenYearsOfDays - 1, 3652 days.
    const int days = what == u"year" ? 365 : benchTenYearsOfDays - 1;
    DateBox::setQuietly(window->findChild<QDateTimeEdit*>(QStringLiteral("日期框1")), daysBeforeToday(days));
    const GridControl* grid = window->findChild<GridControl*>(QStringLiteral("高级表格1"));
    int emptyTries = 0;
    reportAll(QStringLiteral("export.") + what, timedTries(run.tries, [&] {
                  window->onQueryClicked();
                  settle(window.get());
                  // A grid of at most one row counts as an empty query; the try is still timed and
                  // reported.
                  emptyTries += grid->rowCount() <= 1 ? 1 : 0;
              }));
    // A query that listed nothing timed nothing.
    if (emptyTries > 0)
        std::fprintf(stderr, "%d export queries listed no rows\n", emptyTries);
}

void measureBareSave(const ActionRun& run)
{
    // Both tables are opened outside the timing and put on their last record before the first
    // store.
    LedgerTable entries;
    LedgerTable journal;
    entries.open(namesOf(EntryKind::Expense).entryTable);
    journal.open(Ledger::journalTable);
    entries.recordset.moveLast();
    journal.recordset.moveLast();
    // Each try stores one entry and its twin, then does the month reload and the paint, with no
    // entry window or question in the way.
    reportAll(QStringLiteral("save.bare"), timedTries(run.tries, [&] {
                  storeEntry(entries, journal);
                  run.window->loadCurrentMonth();
                  settle(run.window);
              }));
}

const std::map<QString, std::function<void(const ActionRun&)>>& actionTable()
{
    // Built once on first use; std::map keeps the names sorted, so benchActionNames lists them in
    // key order, not in the order written here.
    static const std::map<QString, std::function<void(const ActionRun&)>> table = {
        {QStringLiteral("summary.open"),
         [](const ActionRun& r) { measureSummary(r, QStringLiteral("open")); }},
        {QStringLiteral("summary.member"),
         [](const ActionRun& r) { measureSummary(r, QStringLiteral("member")); }},
        {QStringLiteral("summary.all"), [](const ActionRun& r) { measureSummary(r, QStringLiteral("all")); }},
        {QStringLiteral("export.open"), [](const ActionRun& r) { measureExport(r, QStringLiteral("open")); }},
        {QStringLiteral("export.year"), [](const ActionRun& r) { measureExport(r, QStringLiteral("year")); }},
        {QStringLiteral("export.decade"),
         [](const ActionRun& r) { measureExport(r, QStringLiteral("decade")); }},
        {QStringLiteral("reload"), measureReload},
        {QStringLiteral("filter.decade.all"),
         [](const ActionRun& r) { measureFilter(r, benchTenYearsOfDays - 1, false); }},
        {QStringLiteral("filter.decade.member"),
         [](const ActionRun& r) { measureFilter(r, benchTenYearsOfDays - 1, true); }},
        {QStringLiteral("filter.year.all"), [](const ActionRun& r) { measureFilter(r, 365, false); }},
        {QStringLiteral("filter.year.member"), [](const ActionRun& r) { measureFilter(r, 365, true); }},
        {QStringLiteral("datewindow.year"), measureDateWindow},
        {QStringLiteral("save"),
         [](const ActionRun& r) { reportAll(QStringLiteral("save"), saveTries(r.window, r.tries)); }},
        {QStringLiteral("save.bare"), measureBareSave},
    };
    return table;
}

} // namespace

QStringList benchActionNames()
{
    QStringList names;
    for (const auto& [name, action] : actionTable())
        names << name;
    return names;
}

int runBenchAction(QApplication& app, const QString& action, const QString& dir, int entries)
{
    // An unknown name fails with 1 before the program is started.
    const auto found = actionTable().find(action);
    if (found == actionTable().end()) {
        std::fprintf(stderr, "no action %s\n", qPrintable(action));
        return 1;
    }
    MainWindow* window = startProgram(app, dir);
    // The first export window after the start is the cold journal read: it is opened at once.
    if (action != u"export.open")
        waitAsAUserDoes(window);
    // Time for a profiler to attach before the first try.
    if (const int pause = qEnvironmentVariableIntValue("BENCH_PAUSE_BEFORE_FIRST"); pause > 0) {
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so the
        // pause happens only for a positive value.
        std::fprintf(stderr, "pid %lld waits %d s\n", QCoreApplication::applicationPid(), pause);
        QThread::sleep(pause);
    }
    // Tries by size: 200,000 entries give 4, exactly 100,000 give 6, and 10,000 give 10.
    const int tries = entries > 100000 ? 4 : entries >= 100000 ? 6 : 10;
    found->second({window, tries, entries});
    delete window;
    return 0;
}

int runBenchMemory(QApplication& app, const QString& dir)
{
    MainWindow* window = startProgram(app, dir);
    waitAsAUserDoes(window);
    {
        ExportPrintWindow exportWindow;
        exportWindow.show();
        DateBox::setQuietly(exportWindow.findChild<QDateTimeEdit*>(QStringLiteral("日期框1")),
                            daysBeforeToday(benchTenYearsOfDays - 1));
        // A query over 3652 days, the widest range any export action uses.
        exportWindow.onQueryClicked();
        settle(&exportWindow);
        report(QStringLiteral("memory.end"), double(residentMegabytes()));
        report(QStringLiteral("memory.peak"), double(peakMegabytes()));
    }
    // One save through the entry window and its question, as the save action does.
    saveTries(window, 1);
    report(QStringLiteral("memory.saved"), double(peakMegabytes()));
    delete window;
    return 0;
}
