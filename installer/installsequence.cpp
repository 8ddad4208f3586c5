#include "installsequence.h"

#include "files.h"
#include "processes.h"
#include "updatenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString ledgerName = QStringLiteral("ACCJZ.mdb");
const QString readMeName = QStringLiteral("请先看说明.txt");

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

void endMainProgram(const QString& dataDirectory)
{
    Processes::endProgram(QDir(dataDirectory).filePath(UpdateNames::program));
}

bool installUpdate(const QString& dataDirectory)
{
    const QDir data(dataDirectory);
    const QDir update(data.filePath(UpdateNames::folder));
    const QString program = data.filePath(UpdateNames::program);
    if (!copyProgram(update.filePath(UpdateNames::program), program))
        return false;
    installLedgerWhereNone(update.filePath(ledgerName), data.filePath(ledgerName));
    Files::copyReplacing(update.filePath(readMeName), data.filePath(readMeName));
    QFile::remove(data.filePath(UpdateNames::archive));
    Processes::startDetached(program, dataDirectory);
    return true;
}

} // namespace InstallSequence
