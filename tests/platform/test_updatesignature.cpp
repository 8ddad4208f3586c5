/*
 * Tests signing and checking an update archive with a freshly made key pair. init writes an
 * archive of 200 KiB into a new temporary folder, makes a key pair and signs the archive, keeping
 * the keys and signature for each test. verifyFile takes the archive path, the signature bytes and
 * the public key as text, and every test reads the ok field of its result. A changed archive,
 * another key, or a malformed key or signature must each fail.
 */
#include "testfiles.h"
#include "updatesignature.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestUpdateSignature final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void aSignedArchivePasses();
    void aChangedArchiveFails();
    void anotherKeyFails();
    void aMissingOrMalformedKeyFails_data();
    void aMissingOrMalformedKeyFails();
    void aMalformedSignatureFails_data();
    void aMalformedSignatureFails();
    void aMalformedSecretKeySignsNothing();

private:
    // The archive path inside the current test's temporary folder.
    QString archive() const { return m_dir->filePath(QStringLiteral("Tavrelbook软件.zip")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    UpdateSignature::KeyPair m_keys;
    QByteArray m_signature;
};

void TestUpdateSignature::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Larger than one read, so the archive is signed and checked in pieces.
    QByteArray content(200 * 1024, 'z');
    content.prepend("PK");
    QVERIFY(writeFile(archive(), content));
    const auto keys = UpdateSignature::makeKeyPair();
    QVERIFY(keys);
    m_keys = *keys;
    const auto signature = UpdateSignature::signFile(archive(), m_keys.secretKey);
    QVERIFY(signature);
    m_signature = *signature;
}

void TestUpdateSignature::aSignedArchivePasses()
{
    // The public key is handed over as Latin-1 text, as a configured key string would be.
    QVERIFY(UpdateSignature::verifyFile(archive(), m_signature, QString::fromLatin1(m_keys.publicKey)).ok);
    // A signature file published with a line end reads the same.
    QVERIFY(
        UpdateSignature::verifyFile(archive(), m_signature + "\r\n", QString::fromLatin1(m_keys.publicKey))
            .ok);
}

void TestUpdateSignature::aChangedArchiveFails()
{
    QFile file(archive());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Overwrites one byte at offset 153600, inside the run of 'z', leaving the file size
    // unchanged.
    file.seek(150 * 1024);
    file.write("y");
    file.close();

    QVERIFY(!UpdateSignature::verifyFile(archive(), m_signature, QString::fromLatin1(m_keys.publicKey)).ok);
}

void TestUpdateSignature::anotherKeyFails()
{
    const auto other = UpdateSignature::makeKeyPair();
    QVERIFY(other);
    // A valid signature checked with a different public key must not pass.
    QVERIFY(!UpdateSignature::verifyFile(archive(), m_signature, QString::fromLatin1(other->publicKey)).ok);
}

void TestUpdateSignature::aMissingOrMalformedKeyFails_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("no key set") << QString();
    QTest::newRow("not base64") << QStringLiteral("这不是密钥");
    // Sixteen bytes encode to valid base64 but are too few for a key.
    QTest::newRow("too short") << QString::fromLatin1(QByteArray(16, 'k').toBase64());
}

void TestUpdateSignature::aMissingOrMalformedKeyFails()
{
    QFETCH(QString, key);
    QVERIFY(!UpdateSignature::verifyFile(archive(), m_signature, key).ok);
}

void TestUpdateSignature::aMalformedSignatureFails_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("empty") << QByteArray();
    // Valid base64, but only 40 bytes long.
    QTest::newRow("too short") << QByteArray(40, 's').toBase64();
    // These characters cannot be decoded as base64.
    QTest::newRow("not base64") << QByteArray("!!!!");
    QTest::newRow("all zero") << QByteArray(64, '\0').toBase64();
}

void TestUpdateSignature::aMalformedSignatureFails()
{
    QFETCH(QByteArray, signature);
    QVERIFY(!UpdateSignature::verifyFile(archive(), signature, QString::fromLatin1(m_keys.publicKey)).ok);
}

void TestUpdateSignature::aMalformedSecretKeySignsNothing()
{
    // A secret key that is too short, and an archive that does not exist, both yield no signature.
    QVERIFY(!UpdateSignature::signFile(archive(), "short"));
    QVERIFY(!UpdateSignature::signFile(m_dir->filePath(QStringLiteral("missing.zip")), m_keys.secretKey));
}

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "test_updatesignature.moc"
