/*
 * Tests InstallSequence::installUpdate, which copies the program, ledger and read-me from the
 * update folder into the directory and starts the program there. placeUpdate fills that folder,
 * and an empty argument leaves that file out. Each case gets a fresh temporary directory and a
 * starter that only records what it is asked to run. The cases cover keeping an existing ledger,
 * owner-only permissions for a new one, replacing links instead of writing through them, changing
 * nothing without the new program, and carrying on past missing files.
 */
#include "installsequence.h"
#include "processes.h"
#include "testfiles.h"
#include "updatefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString program = QStringLiteral("Tavrelbook软件.exe");
const QString ledger = QStringLiteral("ACCJZ.mdb");
const QString readMe = QStringLiteral("请先看说明.txt");
const QString archive = QStringLiteral("Tavrelbook软件.zip");
const QString folder = QStringLiteral("Tavrelbook软件/");

} // namespace

class TestInstallSequence final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void anUpdateReplacesTheProgramAndStartsIt();
    void theUsersLedgerIsNeverReplaced();
    void aLedgerInstalledWhereNoneWasIsOwnerOnly();
    void aLinkInTheLedgersPlaceCountsAsALedger();
    void linksAtTheCopiedPathsAreReplacedNotWrittenThrough();
    void withoutTheNewProgramNothingChanges_data();
    void withoutTheNewProgramNothingChanges();
    void laterStepsGoOnWhenOneFails();

private:
    // Builds paths inside the current case's directory; the names may include the update folder
    // prefix.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_started;
};

void TestInstallSequence::init()
{
    // A new QTemporaryDir for each case, so no files carry over; the previous one is destroyed
    // when the pointer is replaced.
    m_dir = std::make_unique<QTemporaryDir>();
    m_started.clear();
    Processes::setStarterForTests([this](const QString& started, const QString& directory) {
        m_started << started + QStringLiteral(" in ") + directory;
        return true;
    });
}

void TestInstallSequence::cleanup()
{
    Processes::setStarterForTests({});
}

void TestInstallSequence::anUpdateReplacesTheProgramAndStartsIt()
{
    QVERIFY(writeFile(path(program), "old program", true));
    QVERIFY(writeFile(path(readMe), "old read-me"));
    // Packed on Windows: the new program has no execute bit of its own.
    QVERIFY(placeUpdate(m_dir->path(), "new program", "fresh ledger", "new read-me"));

    QVERIFY(InstallSequence::installUpdate(m_dir->path()));

    // Each file of the update folder appears at the top level, and the folder keeps its own
    // copies.
    const DirectoryContents expected{{program, "new program"},          {ledger, "fresh ledger"},
                                     {readMe, "new read-me"},           {folder + program, "new program"},
                                     {folder + ledger, "fresh ledger"}, {folder + readMe, "new read-me"}};
    QCOMPARE(contentsOf(m_dir->path()), expected);
    // The installed program must be executable even though the new file arrived without an execute
    // bit.
    QVERIFY(QFileInfo(path(program)).isExecutable());
    QCOMPARE(m_started, QStringList{path(program) + QStringLiteral(" in ") + m_dir->path()});
}

void TestInstallSequence::theUsersLedgerIsNeverReplaced()
{
    QVERIFY(writeFile(path(ledger), "the family's books"));
    QVERIFY(placeUpdate(m_dir->path(), "new program", "fresh ledger", "new read-me"));

    QVERIFY(InstallSequence::installUpdate(m_dir->path()));

    // An existing ledger keeps its contents and is not overwritten by the fresh one, while the
    // program is still installed.
    QCOMPARE(contentsOf(m_dir->path()).value(ledger), QByteArray("the family's books"));
    QVERIFY(QFileInfo(path(program)).isExecutable());
}

void TestInstallSequence::aLedgerInstalledWhereNoneWasIsOwnerOnly()
{
    // With umask 022 and the folder's ledger made readable by group and others, neither gives
    // 0600, so the check below shows the install sets that mode itself.
    const Umask umask(022);
    QVERIFY(placeUpdate(m_dir->path(), "new program", "fresh ledger", "new read-me"));
    QVERIFY(QFile::setPermissions(path(folder + ledger), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ReadGroup |
                                                             QFileDevice::ReadOther));

    QVERIFY(InstallSequence::installUpdate(m_dir->path()));

    QCOMPARE(readAll(path(ledger)), QByteArray("fresh ledger"));
    QCOMPARE(modeOf(path(ledger)), mode_t(0600));
    // Nothing else is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{ledger, program, readMe}));
}

void TestInstallSequence::aLinkInTheLedgersPlaceCountsAsALedger()
{
    // The link points at a file that does not exist, yet the install still leaves the link in
    // place instead of installing a fresh ledger there.
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere.mdb")), path(ledger)));
    QVERIFY(placeUpdate(m_dir->path(), "new program", "fresh ledger", "new read-me"));

    QVERIFY(InstallSequence::installUpdate(m_dir->path()));

    QVERIFY(QFileInfo(path(ledger)).isSymLink());
}

void TestInstallSequence::linksAtTheCopiedPathsAreReplacedNotWrittenThrough()
{
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath(ledger), "the family's books"));
    QVERIFY(writeFile(path(ledger), "the ledger here"));
    // program links to a ledger outside the directory and read-me to the ledger here, so writing
    // through either link would overwrite a ledger.
    QVERIFY(QFile::link(outside.filePath(ledger), path(program)));
    QVERIFY(QFile::link(path(ledger), path(readMe)));
    QVERIFY(placeUpdate(m_dir->path(), "new program", "fresh ledger", "new read-me"));

    QVERIFY(InstallSequence::installUpdate(m_dir->path()));

    QCOMPARE(readAll(outside.filePath(ledger)), QByteArray("the family's books"));
    QCOMPARE(readAll(path(ledger)), QByteArray("the ledger here"));
    // Both links were replaced by plain files with the new contents, and both ledgers kept theirs.
    QVERIFY(!QFileInfo(path(program)).isSymLink() && !QFileInfo(path(readMe)).isSymLink());
    QCOMPARE(readAll(path(program)), QByteArray("new program"));
    QCOMPARE(readAll(path(readMe)), QByteArray("new read-me"));
}

void TestInstallSequence::withoutTheNewProgramNothingChanges_data()
{
    QTest::addColumn<bool>("withFolder");
    QTest::newRow("started by hand, no update folder") << false;
    QTest::newRow("update folder without the program") << true;
}

void TestInstallSequence::withoutTheNewProgramNothingChanges()
{
    QFETCH(bool, withFolder);
    QVERIFY(writeFile(path(program), "old program", true));
    QVERIFY(writeFile(path(archive), "PK archive"));
    // In the second row the folder holds the ledger and read-me but no program.
    if (withFolder)
        QVERIFY(placeUpdate(m_dir->path(), {}, "fresh ledger", "new read-me"));
    const DirectoryContents before = contentsOf(m_dir->path());

    // installUpdate returns false, and the directory, archive included, still matches the
    // snapshot.
    QVERIFY(!InstallSequence::installUpdate(m_dir->path()));

    QCOMPARE(contentsOf(m_dir->path()), before);
    QCOMPARE(m_started, QStringList());
}

void TestInstallSequence::laterStepsGoOnWhenOneFails()
{
    // No ledger and no read-me in the update: the archive still goes and the program starts.
    QVERIFY(placeUpdate(m_dir->path(), "new program", {}, {}));

    QVERIFY(InstallSequence::installUpdate(m_dir->path()));

    // Only the program appears, at both paths; the missing ledger and read-me did not stop the
    // program from being installed and started.
    const DirectoryContents expected{{program, "new program"}, {folder + program, "new program"}};
    QCOMPARE(contentsOf(m_dir->path()), expected);
    QCOMPARE(m_started.size(), 1);
}

QTEST_GUILESS_MAIN(TestInstallSequence)
#include "test_installsequence.moc"
