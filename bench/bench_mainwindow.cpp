// How long the main window takes from its creation to filled grids, count and total, and the
// memory it then holds, with N expense and N income entries. Without an argument it runs itself
// for 1,000, 10,000 and 100,000 entries per table, each in a fresh process.
//
//   bench_mainwindow [ENTRIES] [--skin]

#include "benchledger.h"
#include "clock.h"
#include "gridcontrol.h"
#include "http.h"
#include "ledgermaker.h"
#include "ledgerschema.h"
#include "mainwindow.h"
#include "settings.h"
#include "skin.h"
#include "textforms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int runOnce(int entries, bool skin)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString path = dir.filePath(QStringLiteral("ACCJZ.mdb"));
    makeLedgerWithStoredPassword(path, QStringLiteral("bench"), QStringLiteral("bench"));
    // Every entry has its twin in the journal, which the main window holds open too.
    for (const EntryKind kind : {EntryKind::Expense, EntryKind::Income}) {
        const EntryKindNames& names = namesOf(kind);
        fillBenchEntries(path, names.entryTable, names.categoryField, names.amountField, names.descriptionField, entries);
        fillBenchEntries(path, Ledger::journalTable, names.categoryField, names.amountField,
                         Ledger::journalDescriptionField, entries);
    }
    // The version file is answered as current, so no download window stops the creation.
    SettingsStore::setPath(dir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::saveServerSettings({QStringLiteral("http://127.0.0.1:9"), {}, {}, {}});
    Http::setReaderForTests([](const QString& url) {
        return url.endsWith(QLatin1String("/qelvatro.txt")) ? QByteArray("qelvatro1.1") : QByteArray();
    });
    if (skin)
        applySkin(13);
    const long before = residentKilobytes();
    QElapsedTimer timer;
    timer.start();
    MainWindow* window = MainWindow::open();
    QApplication::processEvents(); // the first paint of the filled grids
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const long after = residentKilobytes();
    std::printf("%7d + %7d entries%s: creation to filled %8.1f ms, rows %d + %d, resident %ld MB (+%ld MB), %s\n",
                entries, entries, skin ? " (skin 13)" : "", ms, window->grid(EntryKind::Expense)->rowCount() - 1,
                window->grid(EntryKind::Income)->rowCount() - 1, after / 1024, (after - before) / 1024,
                qPrintable(window->statusPartText(3).trimmed()));

    // The reload after every save, and a filter over a whole year (366 days).
    timer.restart();
    window->loadCurrentMonth();
    const double reloadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    window->rangeStart = LocalDateTime::fromDate(QDate(2000, 1, 1));
    window->rangeEnd = LocalDateTime::fromDate(QDate(2000, 12, 31));
    timer.restart();
    window->applyFilters(EntryKind::Expense);
    const double yearMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("%7d + %7d entries: month reload %8.1f ms; one-year filter %8.1f ms (%d rows)\n", entries, entries,
                reloadMs, yearMs, window->grid(EntryKind::Expense)->rowCount() - 1);
    delete window;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const bool skin = args.contains(QStringLiteral("--skin"));
    for (const QString& arg : args.mid(1))
        if (!arg.startsWith(QLatin1String("--")))
            return runOnce(arg.toInt(), skin);
    for (const int entries : {1000, 10000, 100000}) {
        QStringList childArgs{QString::number(entries)};
        if (skin)
            childArgs << QStringLiteral("--skin");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QApplication::applicationFilePath(), childArgs);
        child.waitForFinished(-1);
    }
    return 0;
}
