/*
 * Replaces an old Jet-format ledger in place with a new ledger made by an external converter
 * program. convertIfOld checks the file's format and, for Jet3 or Jet4, runs convert under a
 * progress dialog, then reports the outcome in a message box. convert reserves a free name beside
 * the ledger, runs the converter into it while parsing its standard output for progress and
 * per-table row counts, checks the new file against those counts, links the old file into the
 * backup folder and renames the new file over the ledger. Every failing step removes the new file
 * and its journal. The options (converter path, child hook, time limit) are one static shared by
 * all runs.
 */
#include "oldledgerconversion.h"

#include "entrykind.h"
#include "ledgerfile.h"
#include "ledgerschema.h"
#include "messagebox.h"
#include "oldledger.h"
#include "privatefiles.h"
#include "sqlitehandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace OldLedgerConversion {

namespace {

// Looked for beside the program's own executable unless the options name another converter.
const QString converterName = QStringLiteral("tavrelbook-import-access");

Options& currentOptions()
{
    static Options options;
    return options;
}

// A Result that carries only the reason for the failure.
Result failed(const QString& reason)
{
    Result result;
    result.reason = reason;
    return result;
}

void removeLeftovers(const QString& newLedger)
{
    // A converter stopped midway may leave both the file and SQLite's rollback journal behind.
    QFile::remove(newLedger);
    QFile::remove(newLedger + QStringLiteral("-journal"));
}

// A name beside the ledger that nothing holds: the converter refuses to write over anything.
QString freeNameBeside(const QString& ledger)
{
    // Making the file reserves a unique name; removing it again leaves the name free for the
    // converter, which refuses an existing target.
    const QString name = PrivateFiles::createFileBeside(ledger);
    if (!name.isEmpty())
        QFile::remove(name);
    return name;
}

// What stands in the places %1, %2 … of a line the converter printed with this form; nothing when
// the line has another form.
std::optional<QStringList> placesOf(const QString& form, const QString& line)
{
    // Splitting the form at each place gives the literal texts around the values: the form "rows
    // %1 of %2" gives "rows ", " of " and an empty last literal, and the line "rows 10 of 20" then
    // yields "10" and "20".
    static const QRegularExpression place(QStringLiteral("%\\d"));
    const QStringList literals = form.split(place);
    if (!line.startsWith(literals.first()))
        return std::nullopt;
    QStringList values;
    qsizetype at = literals.first().size();
    for (qsizetype i = 1; i < literals.size(); ++i) {
        const bool last = i + 1 == literals.size();
        // The last value runs up to the final literal, which must close the line; every earlier
        // value ends at the first later match of the literal that follows it.
        const qsizetype end = last ? line.size() - literals[i].size() : line.indexOf(literals[i], at);
        if (end < at || (last && !line.endsWith(literals[i])))
            return std::nullopt;
        values << line.mid(at, end - at);
        at = end + literals[i].size();
    }
    return values;
}

struct ConverterRun
{
    QString reason;                    // empty when it converted
    QHash<QString, std::int64_t> rows; // rows per table, as it reported them
};

// Runs the converter and waits for it, or for the time limit.
ConverterRun runConverter(const QString& ledger, const QString& newLedger,
                          const std::function<void(std::int64_t)>& onRowsRead)
{
    const Options& options = currentOptions();
    const QString program = options.converter.isEmpty()
                                ? QDir(QCoreApplication::applicationDirPath()).filePath(converterName)
                                : options.converter;
    QProcess process;
    process.setProgram(program);
    process.setArguments({ledger, newLedger});
    if (options.inChild)
        process.setChildProcessModifier(options.inChild);

    ConverterRun run;
    QByteArray pending;
    // Output arrives in chunks of any size; pending keeps a partial line until its newline comes,
    // and each complete line is cut from the front once parsed.
    const auto readLines = [&] {
        pending += process.readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QString line = QString::fromUtf8(pending.first(end));
            // A progress line goes to the callback; a table line with exactly two values records
            // that table's count, a later line for the same table replacing it. Lines of any other
            // form are ignored.
            if (const auto progress = placesOf(ConverterOutput::rowsRead, line); progress && onRowsRead)
                onRowsRead(progress->value(0).toLongLong());
            else if (const auto table = placesOf(ConverterOutput::tableRows, line);
                     table && table->size() == 2)
                run.rows.insert(table->at(0), table->at(1).toLongLong());
        }
    };

    QEventLoop loop;
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // timedOut tells this kill apart from a crash when the reason is chosen below.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        process.kill();
    });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, readLines);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Only a failed start ends the wait here; a crash is followed by finished, which ends it.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start();
    limit.start(options.timeLimit);
    // A quit that runs before exec has no effect, so a start that failed at once would otherwise
    // wait out the whole time limit.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Reached after the time limit killed the child; waiting reaps it before the QProcess is
    // destroyed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // A final read picks up lines written just before exit that no signal delivered.
    readLines();

    // The time limit is tested first because a killed process also ends in a crash exit.
    if (timedOut)
        run.reason = ConversionReason::timeLimit;
    else if (process.error() == QProcess::FailedToStart)
        run.reason = ConversionReason::converterMissing;
    else if (process.exitStatus() == QProcess::CrashExit)
        run.reason = ConversionReason::readerStopped;
    else if (process.exitCode() != 0) {
        // The converter's own words, after its "无法转换：".
        const QString prefix = ConverterOutput::failed.arg(QString());
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        run.reason = ConversionReason::readerStopped;
        for (const QString& line : lines) {
            if (line.startsWith(prefix))
                run.reason = line.mid(prefix.size()).trimmed();
        }
    }
    return run;
}

// How many rows each table of a sound ledger holds; nothing when one cannot be counted.
std::optional<QHash<QString, std::int64_t>> rowCounts(const QString& path)
{
    // Opened read-only so counting cannot change the file being checked.
    const Sqlite::Database db(path, SQLITE_OPEN_READONLY);
    if (!db.isValid())
        return std::nullopt;
    QHash<QString, std::int64_t> counts;
    for (const TableSchema& table : Ledger::tables()) {
        Sqlite::Statement count(db,
                                QStringLiteral("SELECT count(*) FROM %1").arg(Ledger::quoted(table.name)));
        if (!count.next())
            return std::nullopt;
        counts.insert(table.name, count.integer(0));
    }
    return counts;
}

// The new ledger counts only when it is a sound ledger (quick_check passes) and each table holds
// the rows the converter read from the old one.
bool checkNewLedger(const QString& path, const QHash<QString, std::int64_t>& expected, Result& counts)
{
    if (!LedgerFile::checkLedger(path))
        return false;
    const auto found = rowCounts(path);
    // The whole hashes are compared, so a table reported but not in the schema, or one in the
    // schema but never reported, fails the check just as a differing count does.
    if (!found || *found != expected)
        return false;
    counts.users = found->value(Ledger::userTable);
    counts.members = found->value(Ledger::memberTable);
    counts.expenses = found->value(namesOf(EntryKind::Expense).entryTable);
    counts.incomes = found->value(namesOf(EntryKind::Income).entryTable);
    return true;
}

QString failureReasonOf(int error)
{
    // A full disk, an exceeded quota or a file too large is a lack of room; every other error
    // counts as an unwritable folder.
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? ConversionReason::noRoom
                                                                : ConversionReason::folderNotWritable;
}

// Keeps the original under a name nothing holds yet, as a second name of the same file: the bytes
// are never copied or touched. Gives the name kept, or the reason it failed.
std::optional<QString> keepOriginal(const QString& ledger, QString& reason)
{
    const QDir folder = QFileInfo(ledger).absoluteDir();
    const QString backups = folder.filePath(Ledger::backupFolder);
    if (!PrivateFiles::makeFolder(backups)) {
        reason = ConversionReason::folderNotWritable;
        return std::nullopt;
    }
    const QByteArray original = QFile::encodeName(ledger);
    // The first try uses the plain name, later ones append 2, 3 and so on; only an existing name
    // moves on to the next number, and any other error ends the loop.
    for (int number = 1;; ++number) {
        const QString name = number == 1 ? QStringLiteral("ACCJZ-access.mdb")
                                         : QStringLiteral("ACCJZ-access-%1.mdb").arg(number);
        const QString kept = QDir(backups).filePath(name);
        if (::link(original.constData(), QFile::encodeName(kept).constData()) == 0)
            return Ledger::backupFolder + u'/' + name;
        if (errno != EEXIST) {
            reason = failureReasonOf(errno);
            return std::nullopt;
        }
    }
}

} // namespace

void setOptions(Options options)
{
    currentOptions() = std::move(options);
}

void resetOptions()
{
    currentOptions() = Options();
}

Result convert(const QString& ledger, const std::function<void(std::int64_t)>& onRowsRead)
{
    const QString newLedger = freeNameBeside(ledger);
    if (newLedger.isEmpty())
        return failed(failureReasonOf(errno));

    const ConverterRun run = runConverter(ledger, newLedger, onRowsRead);
    Result result;
    if (!run.reason.isEmpty()) {
        removeLeftovers(newLedger);
        return failed(run.reason);
    }
    // Checked before the original is touched, so a bad conversion leaves the folder as it was.
    if (!checkNewLedger(newLedger, run.rows, result)) {
        removeLeftovers(newLedger);
        return failed(ConversionReason::checkFailed);
    }
    QString reason;
    // The original gets its second name before the rename, so its bytes stay reachable once the
    // ledger's name points to the new file.
    const std::optional<QString> kept = keepOriginal(ledger, reason);
    if (!kept) {
        removeLeftovers(newLedger);
        return failed(reason);
    }
    if (::rename(QFile::encodeName(newLedger).constData(), QFile::encodeName(ledger).constData()) != 0) {
        reason = failureReasonOf(errno);
        // Only the extra name is removed; the original is still under the ledger's name because
        // the rename failed.
        QFile::remove(QFileInfo(ledger).absoluteDir().filePath(*kept));
        removeLeftovers(newLedger);
        return failed(reason);
    }
    PrivateFiles::syncFolderOf(ledger);
    result.ok = true;
    result.originalKeptAs = *kept;
    return result;
}

void convertIfOld(const QString& ledger)
{
    const LedgerFileFormat format = ledgerFileFormat(ledger);
    Result result;
    // This format is refused with a reason and no converter run.
    if (format == LedgerFileFormat::Accdb) {
        result = failed(ConversionReason::accdb);
    } else if (format == LedgerFileFormat::Jet3 || format == LedgerFileFormat::Jet4) {
        // A large file shows how far the reading got; a small one is done before anything shows.
        QProgressDialog progress(QStringLiteral("正在转换旧账本…"), QString(), 0, 0);
        progress.setObjectName(QStringLiteral("转换进度"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // The dialog has no cancel button and a zero range, a busy indicator; only a progress line
        // from the converter shows it.
        result = convert(ledger, [&](std::int64_t rows) {
            progress.setLabelText(QStringLiteral("正在转换旧账本…已读取 %1 行").arg(rows));
            progress.show();
        });
        progress.close();
    } else {
        // Any other format is left alone, with no message.
        return;
    }
    if (result.ok)
        MessageBoxes::show(
            QStringLiteral("旧账本已转换：用户%1个，成员%2个，支出%3条，收入%4条。原文件已保存为 %5")
                .arg(result.users)
                .arg(result.members)
                .arg(result.expenses)
                .arg(result.incomes)
                .arg(result.originalKeptAs),
            MessageStyle::Information);
    else
        MessageBoxes::show(QStringLiteral("旧账本无法转换：%1。原文件没有改动。").arg(result.reason),
                           MessageStyle::Error);
}

} // namespace OldLedgerConversion
