#include "settings.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SettingsStore::setPath({}); }
    void aNewSettingsFileAndItsFolderAreOwnerOnly();
    void aSettingsFileOthersCanReadIsTightenedWhenRead();
};

void TestSettings::aNewSettingsFileAndItsFolderAreOwnerOnly()
{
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
    QCOMPARE(SettingsStore::serverSettings().ftpPassword, QStringLiteral("password"));
    QCOMPARE(SettingsStore::updatePublicKey(), QStringLiteral("key"));
}

void TestSettings::aSettingsFileOthersCanReadIsTightenedWhenRead()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(writeFile(file, "[server]\nftpPassword=geheim\n"));
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther));
    SettingsStore::setPath(file);
    QCOMPARE(SettingsStore::serverSettings().ftpPassword, QStringLiteral("geheim"));
    QCOMPARE(modeOf(file), mode_t(0600));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
