/*
 * Checks the permissions and reading of the settings file that SettingsStore writes. A new file
 * and its folder must be owner-only, and a file that others can read is narrowed to 0600 when the
 * store reads it. The ftpTls entry defaults to trying TLS, a value it cannot read becomes Require,
 * and the chosen mode is written back as text. Each test points the store at its own temporary
 * file through setPath, and cleanup() clears that path after each test.
 */
#include "settings.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs cleanup() after every test function, so no test reads from the previous test's
    // temporary file.
    void cleanup() { SettingsStore::setPath({}); }
    void aNewSettingsFileAndItsFolderAreOwnerOnly();
    void aSettingsFileOthersCanReadIsTightenedWhenRead();
    void ftpTlsIsTriedUnlessSetOtherwise_data();
    void ftpTlsIsTriedUnlessSetOtherwise();
    void ftpTlsIsSavedWithTheServer();
};

void TestSettings::aNewSettingsFileAndItsFolderAreOwnerOnly()
{
    // With a mask of 022, a default create would leave group and others readable. The 0700 and
    // 0600 checks below therefore show that the store narrows these modes itself.
    const Umask umask(022);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Tavrelbook"));
    const QString file = folder + QStringLiteral("/settings.ini");
    SettingsStore::setPath(file);
    QVERIFY(SettingsStore::saveServerSettings({QStringLiteral("http://web"), QStringLiteral("ftp"),
                                               QStringLiteral("user"), QStringLiteral("password")}));
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(file), mode_t(0600));
    // A second save rewrites the file and keeps it owner-only.
    QVERIFY(SettingsStore::saveUpdatePublicKey(QStringLiteral("key")));
    QCOMPARE(modeOf(file), mode_t(0600));
    // Reading back through the same path shows that the rewrite kept the fields saved earlier.
    QCOMPARE(SettingsStore::serverSettings().ftpPassword, QStringLiteral("password"));
    QCOMPARE(SettingsStore::updatePublicKey(), QStringLiteral("key"));
}

void TestSettings::aSettingsFileOthersCanReadIsTightenedWhenRead()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(writeFile(file, "[server]\nftpPassword=geheim\n"));
    // The file is made 0644, readable by group and others.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    SettingsStore::setPath(file);
    // Reading alone, with no save, must already narrow the file to 0600.
    QCOMPARE(SettingsStore::serverSettings().ftpPassword, QStringLiteral("geheim"));
    QCOMPARE(modeOf(file), mode_t(0600));
}

// Registering FtpTls as a metatype lets it be a test-data column and be read with QFETCH.
Q_DECLARE_METATYPE(FtpTls)

void TestSettings::ftpTlsIsTriedUnlessSetOtherwise_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<FtpTls>("expected");
    // With no ftpTls line at all, the server section still yields Try.
    QTest::newRow("not set") << QByteArray() << FtpTls::Try;
    QTest::newRow("try") << QByteArray("ftpTls=try\n") << FtpTls::Try;
    QTest::newRow("require") << QByteArray("ftpTls=require\n") << FtpTls::Require;
    QTest::newRow("off") << QByteArray("ftpTls=off\n") << FtpTls::Off;
    // A mistyped value must not let the password go in clear.
    QTest::newRow("mistyped") << QByteArray("ftpTls=requir\n") << FtpTls::Require;
}

void TestSettings::ftpTlsIsTriedUnlessSetOtherwise()
{
    QFETCH(QByteArray, line);
    QFETCH(FtpTls, expected);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    // Each row's line is appended after a fixed server section, so only the ftpTls entry varies.
    QVERIFY(writeFile(file, "[server]\nftp=ftp.example.org\n" + line));
    SettingsStore::setPath(file);
    QCOMPARE(SettingsStore::serverSettings().ftpTls, expected);
}

void TestSettings::ftpTlsIsSavedWithTheServer()
{
    QTemporaryDir dir;
    SettingsStore::setPath(dir.filePath(QStringLiteral("settings.ini")));
    ServerSettings settings;
    settings.ftpTls = FtpTls::Off;
    QVERIFY(SettingsStore::saveServerSettings(settings));
    QCOMPARE(SettingsStore::serverSettings().ftpTls, FtpTls::Off);
    // The mode is stored as the word off, the same form the reader accepts.
    QVERIFY(readAll(SettingsStore::path()).contains("ftpTls=off"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
