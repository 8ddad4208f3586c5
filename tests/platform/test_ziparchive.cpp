/*
 * Tests ZipArchive's extract, check and safeRelativePath against archives built by writeTestZip
 * and writeUpdateArchive. Each test gets two fresh temporary folders from init: a work folder
 * holding a.zip, and a target folder to unpack into. Extraction must be all or nothing, so a
 * refused, damaged or truncated archive leaves the target exactly as it was, and check applies the
 * same rules without writing. ZipLimits caps entry size, total size and packing ratio, and an
 * optional filter taking a path and a bool decides which entries are allowed.
 */
#include "testfiles.h"
#include "testzip.h"
#include "ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// GB18030 is a superset of GBK, so this yields the name bytes a Chinese Windows tool would store.
QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

TestZipEntry file(const QByteArray& name, const QByteArray& data, bool utf8Flag = false)
{
    // A plain file entry with mode 0644. utf8Flag sets the archive's UTF-8 name flag for this
    // entry.
    return {name, data, TestZipEntry::Kind::File, utf8Flag, 0644};
}

} // namespace

// Registers the entry list type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<TestZipEntry>)

class TestZipArchive final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void namesAreDecodedByTheirWriter_data();
    void namesAreDecodedByTheirWriter();
    void theUpdateArchiveUnpacksToItsFolder();
    void onlyProgramsPackedRunnableStayRunnable();
    void unpackedFilesAreOwnerOnly();
    void anArchiveUnpackingFarBeyondItsSizeIsRefused();
    void aCheckReadsTheEntriesWithoutWriting();
    void refusedArchivesWriteNothing_data();
    void refusedArchivesWriteNothing();
    void aLinkStandingInTheWayIsReplacedNotFollowed_data();
    void aLinkStandingInTheWayIsReplacedNotFollowed();
    void aDamagedOrTruncatedArchiveLeavesEverythingAsItWas();
    void anEntryOutsideTheAllowedPlacesRefusesTheArchive();
    void aFileThatIsNoArchiveFails();
    void unsafeNamesHaveNoPath_data();
    void unsafeNamesHaveNoPath();

private:
    // Every test writes its archive to this one path in the work folder.
    QString archivePath() const { return m_work->filePath(QStringLiteral("a.zip")); }
    QString target() const { return m_target->path(); }
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QTemporaryDir> m_target;
};

void TestZipArchive::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_target = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid() && m_target->isValid());
}

void TestZipArchive::namesAreDecodedByTheirWriter_data()
{
    QTest::addColumn<QByteArray>("rawName");
    QTest::addColumn<bool>("utf8Flag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("GBK from a Chinese Windows tool")
        << gbk(QStringLiteral("说明.txt")) << false << QStringLiteral("说明.txt");
    QTest::newRow("UTF-8 unflagged, as Debian's zip writes")
        << QByteArray("说明.txt") << false << QStringLiteral("说明.txt");
    QTest::newRow("UTF-8 flagged") << QByteArray("说明.txt") << true << QStringLiteral("说明.txt");
    QTest::newRow("GBK folder and file")
        << gbk(QStringLiteral("软件/记账.exe")) << false << QStringLiteral("软件/记账.exe");
}

void TestZipArchive::namesAreDecodedByTheirWriter()
{
    QFETCH(QByteArray, rawName);
    QFETCH(bool, utf8Flag);
    QFETCH(QString, expected);
    QVERIFY(writeTestZip(archivePath(), {file(rawName, "内容", utf8Flag)}));

    const Outcome outcome = ZipArchive::extract(archivePath(), target());

    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    // The file is looked up under the decoded name, so a wrong decoding shows up as a missing
    // file.
    QCOMPARE(readAll(QDir(target()).filePath(expected)), QByteArray("内容"));
}

void TestZipArchive::theUpdateArchiveUnpacksToItsFolder()
{
    // The program, ledger and read-me contents all land in one top folder, as the expected map
    // below shows.
    QVERIFY(writeUpdateArchive(archivePath(), "program", "ledger", "read me"));

    QVERIFY(ZipArchive::extract(archivePath(), target()).ok);

    const DirectoryContents expected{{QStringLiteral("Tavrelbook软件/ACCJZ.mdb"), "ledger"},
                                     {QStringLiteral("Tavrelbook软件/Tavrelbook软件.exe"), "program"},
                                     {QStringLiteral("Tavrelbook软件/请先看说明.txt"), "read me"}};
    // contentsOf maps each relative file path below the folder to its bytes.
    QCOMPARE(contentsOf(target()), expected);
}

void TestZipArchive::onlyProgramsPackedRunnableStayRunnable()
{
    // One entry is packed with mode 0755 and one with 0644. Only the first may come out
    // executable.
    QVERIFY(writeTestZip(archivePath(), {{"run.exe", "x", TestZipEntry::Kind::File, false, 0755},
                                         {"data.txt", "y", TestZipEntry::Kind::File, false, 0644}}));

    QVERIFY(ZipArchive::extract(archivePath(), target()).ok);

    QVERIFY(QFileInfo(target() + QStringLiteral("/run.exe")).isExecutable());
    QVERIFY(!QFileInfo(target() + QStringLiteral("/data.txt")).isExecutable());
}

// The update's ledger must not be readable by others for a moment, whatever the umask.
void TestZipArchive::unpackedFilesAreOwnerOnly()
{
    // Under a umask of 022 files would keep read for group and others, so the 0600 and 0700 below
    // must come from extract itself.
    const Umask umask(022);
    QVERIFY(writeUpdateArchive(archivePath(), "program", "ledger", "read me"));

    QVERIFY(ZipArchive::extract(archivePath(), target()).ok);

    const QDir unpacked(target() + QStringLiteral("/Tavrelbook软件"));
    QCOMPARE(modeOf(unpacked.filePath(QStringLiteral("ACCJZ.mdb"))), mode_t(0600));
    QCOMPARE(modeOf(unpacked.filePath(QStringLiteral("请先看说明.txt"))), mode_t(0600));
    // The program keeps only owner execute, giving 0700, while data files get 0600.
    QCOMPARE(modeOf(unpacked.filePath(QStringLiteral("Tavrelbook软件.exe"))), mode_t(0700));
}

// Zeros pack about a thousand to one: within the size caps, but no update is made of that.
void TestZipArchive::anArchiveUnpackingFarBeyondItsSizeIsRefused()
{
    QVERIFY(writeTestZip(archivePath(),
                         {file("good.txt", "fine"), file("zeros.bin", QByteArray(4 << 20, '\0'))}));
    const qint64 packed = QFileInfo(archivePath()).size();
    // The archive must pack better than 500 to 1, so 4194304 bytes must fit in at most 8388 packed
    // bytes.
    QVERIFY2(packed * 500 < (4 << 20), qPrintable(QString::number(packed)));

    const Outcome outcome = ZipArchive::extract(archivePath(), target());

    QVERIFY(!outcome.ok);
    // good.txt came first and is harmless, yet nothing at all is left in the target.
    QVERIFY(QDir(target()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!ZipArchive::check(archivePath()).ok);
    // The ratio alone refused it.
    ZipLimits looser;
    // With every other limit at its default, a ratio cap of 1000 admits the archive.
    looser.largestRatio = 1000;
    QVERIFY(ZipArchive::check(archivePath(), looser).ok);
}

void TestZipArchive::aCheckReadsTheEntriesWithoutWriting()
{
    QVERIFY(writeUpdateArchive(archivePath(), "program", "ledger", "read me"));
    // The filter receives each entry path and a bool, and here allows only paths below the top
    // folder.
    const auto onlyUpdate = [](const QString& path, bool) {
        return path.startsWith(QStringLiteral("Tavrelbook软件"));
    };
    const auto nothing = [](const QString&, bool) { return false; };

    QVERIFY(ZipArchive::check(archivePath(), {}, onlyUpdate).ok);
    // A filter that refuses everything fails the check.
    QVERIFY(!ZipArchive::check(archivePath(), {}, nothing).ok);
    // The archive is overwritten with one holding a parent step.
    QVERIFY(writeTestZip(archivePath(), {file("../x", "evil")}));
    QVERIFY(!ZipArchive::check(archivePath()).ok);
    // A missing archive fails the check too.
    QVERIFY(!ZipArchive::check(m_work->filePath(QStringLiteral("missing.zip"))).ok);

    QVERIFY(QDir(target()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The work folder still holds only a.zip, so check left no temporary files beside it.
    QCOMPARE(contentsOf(m_work->path()).keys(), QStringList{QStringLiteral("a.zip")});
}

void TestZipArchive::refusedArchivesWriteNothing_data()
{
    QTest::addColumn<QList<TestZipEntry>>("entries");
    QTest::addColumn<qint64>("largestEntry");
    QTest::addColumn<qint64>("largestTotal");
    // With caps of 1 GiB, only the names or kinds of the entries can cause refusal in those rows.
    const qint64 big = qint64{1} << 30;
    const TestZipEntry good = file("good.txt", "fine");
    QTest::newRow("parent step") << QList<TestZipEntry>{good, file("../x", "evil")} << big << big;
    QTest::newRow("parent step inside") << QList<TestZipEntry>{good, file("a/../../x", "evil")} << big << big;
    QTest::newRow("backslash parent step")
        << QList<TestZipEntry>{good, file("a\\..\\..\\x", "evil")} << big << big;
    QTest::newRow("absolute path") << QList<TestZipEntry>{good, file("/etc/x", "evil")} << big << big;
    QTest::newRow("drive letter") << QList<TestZipEntry>{good, file("C:\\x", "evil")} << big << big;
    // A symbolic-link entry is refused, even next to a good file.
    QTest::newRow("link") << QList<TestZipEntry>{good,
                                                 {"link", "/etc/passwd", TestZipEntry::Kind::Link, false,
                                                  0777}}
                          << big << big;
    // 11 bytes against an entry cap of 10.
    QTest::newRow("entry over the cap")
        << QList<TestZipEntry>{good, file("big.bin", QByteArray(11, 'x'))} << qint64{10} << big;
    // Each 8-byte entry is under the entry cap of 10, but together their 16 bytes exceed the total
    // cap of 15.
    QTest::newRow("all entries over the total cap")
        << QList<TestZipEntry>{file("a.bin", QByteArray(8, 'x')), file("b.bin", QByteArray(8, 'y'))}
        << qint64{10} << qint64{15};
}

void TestZipArchive::refusedArchivesWriteNothing()
{
    QFETCH(QList<TestZipEntry>, entries);
    QFETCH(qint64, largestEntry);
    QFETCH(qint64, largestTotal);
    QVERIFY(writeTestZip(archivePath(), entries));
    ZipLimits limits;
    limits.largestEntry = largestEntry;
    limits.largestTotal = largestTotal;

    const Outcome outcome = ZipArchive::extract(archivePath(), target(), limits);

    QVERIFY(!outcome.ok);
    // Nothing is written, not even the good entry.
    QVERIFY(QDir(target()).isEmpty());
    QCOMPARE(contentsOf(m_work->path()).keys(), QStringList{QStringLiteral("a.zip")});
}

void TestZipArchive::aLinkStandingInTheWayIsReplacedNotFollowed_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("linkTarget"); // inside the outside folder
    QTest::addColumn<QByteArray>("entryName");
    QTest::newRow("link to a folder where a folder goes")
        << QStringLiteral("sub") << QString() << QByteArray("sub/x.txt");
    QTest::newRow("link to a file where a file goes")
        << QStringLiteral("x.txt") << QStringLiteral("victim") << QByteArray("x.txt");
    QTest::newRow("broken link where a file goes")
        << QStringLiteral("x.txt") << QStringLiteral("missing") << QByteArray("x.txt");
}

void TestZipArchive::aLinkStandingInTheWayIsReplacedNotFollowed()
{
    QFETCH(QString, linkName);
    QFETCH(QString, linkTarget);
    QFETCH(QByteArray, entryName);
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath(QStringLiteral("victim")), "precious"));
    // The link is placed in the target before extraction and points outside it.
    QVERIFY(QFile::link(outside.filePath(linkTarget), QDir(target()).filePath(linkName)));
    QVERIFY(writeTestZip(archivePath(), {file(entryName, "new")}));

    const Outcome outcome = ZipArchive::extract(archivePath(), target());

    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    // The outside folder keeps only victim with its old contents, so no write went through the
    // link.
    QCOMPARE(contentsOf(outside.path()), (DirectoryContents{{QStringLiteral("victim"), "precious"}}));
    // The link itself is gone, replaced by a real folder or file.
    QVERIFY(!QFileInfo(QDir(target()).filePath(linkName)).isSymLink());
    QCOMPARE(contentsOf(target()), (DirectoryContents{{QString::fromUtf8(entryName), "new"}}));
}

// Entries are checked as they are read; whatever came before a damaged one must not stay.
void TestZipArchive::aDamagedOrTruncatedArchiveLeavesEverythingAsItWas()
{
    QVERIFY(writeFile(QDir(target()).filePath(QStringLiteral("keep.txt")), "old"));
    QByteArray noise(4096, Qt::Uninitialized);
    // A fixed seed of 8 makes the noise the same on every run.
    QRandomGenerator generator(8);
    for (char& byte : noise)
        byte = static_cast<char>(generator.bounded(256));
    QVERIFY(writeTestZip(archivePath(),
                         {file("keep.txt", "new"), file("new/a.txt", "a"), file("noise.bin", noise)}));
    QByteArray whole = readAll(archivePath());
    // Noise is stored as it is, so its bytes can be found and one of them changed.
    const qsizetype at = whole.indexOf(noise.mid(2000, 32));
    QVERIFY(at > 0);
    QByteArray damaged = whole;
    // XOR flips bits of one stored noise byte, so that entry's data no longer matches what the
    // archive records for it.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
    const DirectoryContents before = contentsOf(target());

    // Three broken forms are tried: one changed byte, the last 40 bytes cut off, and only the
    // first half.
    for (const QByteArray& bytes : {damaged, whole.left(whole.size() - 40), whole.left(whole.size() / 2)}) {
        QVERIFY(writeFile(archivePath(), bytes));
        QVERIFY(!ZipArchive::extract(archivePath(), target()).ok);
        // keep.txt still holds its old text even though the archive's first entry would replace
        // it.
        QCOMPARE(contentsOf(target()), before);
        // No new folder and no leftover temporary file appear beside keep.txt.
        QCOMPARE(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keep.txt")});
    }
}

void TestZipArchive::anEntryOutsideTheAllowedPlacesRefusesTheArchive()
{
    QVERIFY(writeTestZip(archivePath(), {file("ok/a.txt", "a"), file("top.txt", "evil")}));
    // The filter allows only paths under ok/, so top.txt is refused.
    const auto onlyOk = [](const QString& path, bool) { return path.startsWith(QLatin1String("ok/")); };

    QVERIFY(!ZipArchive::extract(archivePath(), target(), {}, onlyOk).ok);

    // ok/a.txt came first and passed the filter, yet nothing is written.
    QVERIFY(QDir(target()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestZipArchive::aFileThatIsNoArchiveFails()
{
    QFile junk(archivePath());
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is no zip");
    junk.close();

    QVERIFY(!ZipArchive::extract(archivePath(), target()).ok);
    // A missing archive fails the same way as one that is not an archive.
    QVERIFY(!ZipArchive::extract(m_work->filePath(QStringLiteral("missing.zip")), target()).ok);
    QVERIFY(QDir(target()).isEmpty());
}

void TestZipArchive::unsafeNamesHaveNoPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("a/b.txt") << QStringLiteral("a/b.txt");
    QTest::newRow("backslashes") << QStringLiteral("a\\b.txt") << QStringLiteral("a/b.txt");
    // Empty steps and '.' steps are dropped.
    QTest::newRow("dot steps dropped") << QStringLiteral("./a//./b") << QStringLiteral("a/b");
    // Dots are refused only as a whole '..' step, never inside a name.
    QTest::newRow("dots inside a name") << QStringLiteral("a..b/..c") << QStringLiteral("a..b/..c");
    QTest::newRow("parent") << QStringLiteral("a/../b") << QString();
    QTest::newRow("absolute") << QStringLiteral("/a") << QString();
    // A drive prefix is refused even without a slash after it.
    QTest::newRow("drive") << QStringLiteral("D:x") << QString();
    // A name that reduces to nothing gives an empty string, the same as a refused one.
    QTest::newRow("nothing") << QStringLiteral("./") << QString();
}

void TestZipArchive::unsafeNamesHaveNoPath()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ZipArchive::safeRelativePath(name), expected);
}

QTEST_GUILESS_MAIN(TestZipArchive)
#include "test_ziparchive.moc"
