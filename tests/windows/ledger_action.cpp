// A child process for the crash tests and the fault run: runs one action of the program's windows
// on the ledger in a directory, as a user would, and may be killed while it writes.
//
//   ledger_action DIRECTORY ACTION [--kill-at-write N] [--pause-after-write-us M] [--repeat]
//
// ACTION: save (an expense through the entry window), edit (the amount of the top expense row),
// delete (the top expense row), list-save (the member list with one name added), truncate (the
// ledger cut to 0 bytes under the open main window, then a month reload and a filter).
// --kill-at-write N: the process kills itself with SIGKILL right after its Nth stored statement.
// --pause-after-write-us M: waits up to M microseconds after each stored statement, so that a
// kill from outside lands between two writes more often.
// --repeat: runs the action again and again until killed.

#include "database.h"
#include "entrywindow.h"
#include "gridcontrol.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "memberwindow.h"
#include "messagebox.h"
#include "testdates.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

int usage()
{
    std::fputs("usage: ledger_action DIRECTORY save|edit|delete|list-save|truncate "
               "[--kill-at-write N] [--pause-after-write-us M] [--repeat]\n",
               stderr);
    return 2;
}

void installWriteHook(int killAtWrite, int pauseMicroseconds)
{
    Recordset::setAfterWriteHookForTests(
        [killAtWrite, pauseMicroseconds, writes = 0](const QString&) mutable {
            if (++writes == killAtWrite)
                std::raise(SIGKILL);
            if (pauseMicroseconds > 0)
                std::this_thread::sleep_for(
                    std::chrono::microseconds(QRandomGenerator::global()->bounded(pauseMicroseconds + 1)));
        });
}

bool saveEntry(int round)
{
    ExpenseEntryWindow window(nullptr);
    window.findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(1);
    window.findChild<QComboBox*>(QStringLiteral("组合框2"))->setCurrentIndex(1);
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QString::number(round + 1));
    window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))
        ->setPlainText(QStringLiteral("saved %1").arg(round));
    window.onSaveClicked();
    return true;
}

bool editTopRow(MainWindow* window, int round)
{
    GridControl* grid = window->grid(EntryKind::Expense);
    if (grid->rowCount() < 2)
        return false;
    grid->setCellText(1, 3, QString::number(100 + round));
    grid->setCursorCell(1, 3);
    window->onExpenseTabGridCellEdited();
    return true;
}

bool deleteTopRow(MainWindow* window)
{
    GridControl* grid = window->grid(EntryKind::Expense);
    if (grid->rowCount() < 2)
        return false;
    grid->setCursorCell(1, 0);
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onDeleteMenuSelected();
    return true;
}

bool saveMembersWithOneMore(MainWindow* window)
{
    MemberWindow members(window);
    const int count = members.list()->rowCount();
    members.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("名%1").arg(count + 1));
    members.onAddClicked();
    members.onSaveClicked();
    return true;
}

// Cuts the ledger to nothing under the open window, then reads it as a user's next steps would.
bool truncateAndReload(MainWindow* window, const QString& ledgerPath)
{
    if (::truncate(QFile::encodeName(ledgerPath).constData(), 0) != 0)
        return false;
    window->loadCurrentMonth();
    window->applyFilters(EntryKind::Expense);
    window->onToolbarButton(3);
    window->loadCurrentMonth();
    QTextStream(stdout) << "rows after truncation: " << window->grid(EntryKind::Expense)->rowCount() - 1
                        << '\n';
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2)
        return usage();
    const QString directory = arguments.takeFirst();
    const QString action = arguments.takeFirst();
    int killAtWrite = 0;
    int pauseMicroseconds = 0;
    bool repeat = false;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--repeat"))
            repeat = true;
        else if (option == QLatin1String("--kill-at-write") && !arguments.isEmpty())
            killAtWrite = arguments.takeFirst().toInt();
        else if (option == QLatin1String("--pause-after-write-us") && !arguments.isEmpty())
            pauseMicroseconds = arguments.takeFirst().toInt();
        else
            return usage();
    }

    MainWindowFixture fixture(at(2026, 3, 15, 10, 30),
                              std::make_unique<TestLedger>(TestLedger::Existing{directory}));
    MainWindow* window = action == QLatin1String("save") ? nullptr : fixture.open();
    installWriteHook(killAtWrite, pauseMicroseconds);
    // Whoever kills this process from outside knows from here on that the actions run.
    QTextStream(stdout) << "ready" << Qt::endl;
    for (int round = 0;; ++round) {
        bool done = false;
        if (action == QLatin1String("save"))
            done = saveEntry(round);
        else if (action == QLatin1String("edit"))
            done = editTopRow(window, round);
        else if (action == QLatin1String("delete"))
            done = deleteTopRow(window);
        else if (action == QLatin1String("list-save"))
            done = saveMembersWithOneMore(window);
        else if (action == QLatin1String("truncate"))
            return truncateAndReload(window, fixture.ledger().ledgerPath()) ? 0 : 1;
        else
            return usage();
        if (!done)
            return 1;
        if (!repeat)
            return 0;
    }
}
