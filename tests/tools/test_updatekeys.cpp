/*
 * Checks the update key tool from the outside. A key file made by makeKeyFile signs an archive
 * through signArchive, and the signature left beside it as "<archive>.sig" must verify against the
 * public key the tool handed back. Two more cases cover an existing key file, which must keep its
 * bytes and yield no public key, and a key file that does not exist, which must leave no signature
 * file.
 */
#include "testfiles.h"
#include "updatekeys.h"
#include "updatesignature.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestUpdateKeys final : public QObject
{
    Q_OBJECT

private slots:
    void aSignedArchiveVerifiesWithThePrintedKey();
    void anExistingKeyFileIsNeverOverwritten();
    void signingWithoutAKeyWritesNothing();
};

void TestUpdateKeys::aSignedArchiveVerifiesWithThePrintedKey()
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("update.key"));
    // The archive name holds non-Latin characters, so a path outside ASCII goes through both
    // signing and verifying.
    const QString archive = dir.filePath(QStringLiteral("Tavrelbook软件.zip"));
    QVERIFY(writeFile(archive, "PK update"));
    QByteArray publicKey;

    QVERIFY(UpdateKeys::makeKeyFile(keyFile, publicKey).ok);
    QVERIFY(UpdateKeys::signArchive(keyFile, archive).ok);

    // Neither group nor others may read the key file, so the mask of both read bits must come out
    // empty.
    QCOMPARE(QFileInfo(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    const QByteArray signature = readAll(archive + QStringLiteral(".sig"));
    QVERIFY(UpdateSignature::verifyFile(archive, signature, QString::fromLatin1(publicKey)).ok);
}

void TestUpdateKeys::anExistingKeyFileIsNeverOverwritten()
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("update.key"));
    QVERIFY(writeFile(keyFile, "the old key"));
    QByteArray publicKey;

    QVERIFY(!UpdateKeys::makeKeyFile(keyFile, publicKey).ok);

    QCOMPARE(readAll(keyFile), QByteArray("the old key"));
    // The failed call must leave the out parameter empty.
    QVERIFY(publicKey.isEmpty());
}

void TestUpdateKeys::signingWithoutAKeyWritesNothing()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    QVERIFY(writeFile(archive, "PK"));

    QVERIFY(!UpdateKeys::signArchive(dir.filePath(QStringLiteral("missing.key")), archive).ok);
    QVERIFY(!QFile::exists(archive + QStringLiteral(".sig")));
}

QTEST_GUILESS_MAIN(TestUpdateKeys)
#include "test_updatekeys.moc"
