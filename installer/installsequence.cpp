#include "installsequence.h"

#include "files.h"
#include "processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString updateFolderName = QStringLiteral("Tavrelbook软件");
const QString ledgerName = QStringLiteral("ACCJZ.mdb");
const QString readMeName = QStringLiteral("请先看说明.txt");
const QString archiveName = QStringLiteral("Tavrelbook软件.zip");

bool copyProgram(const QString& from, const QString& to)
{
    if (!Files::copyReplacing(from, to))
        return false;
    // An archive made on Windows carries no execute bit.
    Files::makeExecutable(to);
    return true;
}

// Never over a ledger, not even one that appears while it copies; a link in the ledger's place,
// even a broken one, counts as a ledger. A household's ledger is owner-only.
void installLedgerWhereNone(const QString& from, const QString& to)
{
    const QFileInfo ledger(to);
    if (!ledger.exists() && !ledger.isSymLink())
        Files::copyToNewPrivateFile(from, to);
}

} // namespace

namespace InstallSequence {

const QString programName = QStringLiteral("Tavrelbook软件.exe");

void endMainProgram(const QString& dataDirectory)
{
    Processes::endProgram(QDir(dataDirectory).filePath(programName));
}

bool installUpdate(const QString& dataDirectory)
{
    const QDir data(dataDirectory);
    const QDir update(data.filePath(updateFolderName));
    const QString program = data.filePath(programName);
    if (!copyProgram(update.filePath(programName), program))
        return false;
    installLedgerWhereNone(update.filePath(ledgerName), data.filePath(ledgerName));
    Files::copyReplacing(update.filePath(readMeName), data.filePath(readMeName));
    QFile::remove(data.filePath(archiveName));
    Processes::startDetached(program, dataDirectory);
    return true;
}

} // namespace InstallSequence
