#include "backupfolder.h"

#include "ledgerfile.h"
#include "ledgerschema.h"
#include "system.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString dateForm = QStringLiteral("yyyy-MM-dd");

// "ACCJZ" and ".mdb": a dated copy is named "ACCJZ-yyyy-MM-dd.mdb".
QString ledgerBaseName()
{
    return QFileInfo(Ledger::fileName).completeBaseName();
}

QString ledgerSuffix()
{
    return u'.' + QFileInfo(Ledger::fileName).suffix();
}

// The day of a dated copy's name; invalid for any other name.
QDate dayOfDatedCopy(const QString& name)
{
    static const QRegularExpression dated(u'^' + QRegularExpression::escape(ledgerBaseName()) +
                                          QStringLiteral("-(\\d{4}-\\d{2}-\\d{2})") +
                                          QRegularExpression::escape(ledgerSuffix()) + u'$');
    const QRegularExpressionMatch match = dated.match(name);
    return match.hasMatch() ? QDate::fromString(match.captured(1), dateForm) : QDate();
}

// A copy in the making is named after its target with the six random characters of a file made
// beside it; SQLite may have left its journal beside it too.
bool isLeftover(const QString& name)
{
    static const QRegularExpression temporary(
        u'^' + QRegularExpression::escape(ledgerBaseName()) + QStringLiteral("(-\\d{4}-\\d{2}-\\d{2})?") +
        QRegularExpression::escape(ledgerSuffix()) + QStringLiteral("\\.[A-Za-z0-9]{6}(-journal)?$"));
    return temporary.match(name).hasMatch();
}

void removeAllButNewestDatedCopies()
{
    const QDir folder(BackupFolder::path());
    QStringList dated; // by name, which is by day
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (dayOfDatedCopy(name).isValid())
            dated << name;
    for (qsizetype i = 0; i + BackupFolder::datedCopiesKept < dated.size(); ++i)
        QFile::remove(folder.filePath(dated[i]));
}

} // namespace

namespace BackupFolder {

QString path()
{
    return System::dataPath(Ledger::backupFolder);
}

QString backupPath()
{
    return QDir(path()).filePath(Ledger::fileName);
}

QString datedCopyPath(QDate day)
{
    return QDir(path()).filePath(ledgerBaseName() + u'-' + day.toString(dateForm) + ledgerSuffix());
}

void removeLeftovers()
{
    const QDir folder(path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isLeftover(name))
            QFile::remove(folder.filePath(name));
}

void keepDatedCopy(QDate day)
{
    const QString copy = datedCopyPath(day);
    // A copy that fails its check is not kept, and then nothing older goes either.
    if (!QFileInfo::exists(copy) && !LedgerFile::backUp(backupPath(), copy))
        return;
    removeAllButNewestDatedCopies();
}

} // namespace BackupFolder
