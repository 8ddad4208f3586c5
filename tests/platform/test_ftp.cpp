/*
 * Tests FtpConnection against two local FtpTestServer instances sharing one folder, one plain and
 * one demanding TLS with a certificate made for this run, plus StallingServer for hangs.
 * initTestCase writes a large archive and a short signature under web/, starts both servers and
 * shortens the connection time-outs. init gives each test a fresh local folder and clears the
 * trusted certificates, so trust added by one row does not carry over. Tests that shorten the
 * time-outs further set them back to 5 before any check.
 */
#include "ftp.h"
#include "ftptestserver.h"
#include "stallingserver.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString user = QStringLiteral("tavrel");
const QString password = QStringLiteral("pa55-w0rd");

} // namespace

Q_DECLARE_METATYPE(FtpTls)

class TestFtp final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void theAccountLogsIn();
    void aRefusedLoginFails_data();
    void aRefusedLoginFails();
    void aStoppedServerFails();
    void aSilentServerTimesOut();
    void aStalledTransferTimesOut();
    void aDownloadWritesTheWholeFile();
    void aFailedDownloadLeavesTheLocalFileAlone();
    void smallFilesAreFetchedIntoMemory();
    void nothingIsTransferredWithoutAConnection();
    void tlsIsUsedAsSetAndItsCertificateChecked_data();
    void tlsIsUsedAsSetAndItsCertificateChecked();

private:
    QTemporaryDir m_root;
    QTemporaryDir m_certificateFolder;
    TestCertificate m_certificate;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<FtpTestServer> m_tlsServer;
    std::unique_ptr<QTemporaryDir> m_local;
    QByteArray m_archive;
};

void TestFtp::initTestCase()
{
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("web")));
    // "PK" followed by 300 × 1024 = 307200 bytes makes 307202 bytes, far above the 1024-byte limit
    // in smallFilesAreFetchedIntoMemory, so fetch must refuse it.
    m_archive = QByteArray("PK") + QByteArray(300 * 1024, 'a');
    QVERIFY(writeFile(m_root.filePath(QStringLiteral("web/Tavrelbook软件.zip")), m_archive));
    QVERIFY(writeFile(m_root.filePath(QStringLiteral("web/Tavrelbook软件.zip.sig")), "c2lnbmF0dXJl\n"));
    m_server = std::make_unique<FtpTestServer>(m_root.path(), user, password);
    QVERIFY2(m_server->isRunning(), m_server->output().constData());
    const auto certificate = makeTestCertificate(m_certificateFolder.path());
    QVERIFY(certificate);
    m_certificate = *certificate;
    m_tlsServer = std::make_unique<FtpTestServer>(m_root.path(), user, password, m_certificate);
    QVERIFY2(m_tlsServer->isRunning(), m_tlsServer->output().constData());
    // The time-outs are set on the class, not on one connection, so they carry over to every later
    // test.
    FtpConnection::setTimeoutsForTests(5, 5);
}

void TestFtp::cleanupTestCase()
{
    m_server.reset();
    m_tlsServer.reset();
}

void TestFtp::init()
{
    m_local = std::make_unique<QTemporaryDir>();
    // Each test starts trusting no extra certificate; only the TLS rows with authorityTrusted add
    // the test certificate.
    FtpConnection::setTrustedCertificatesForTests({});
}

void TestFtp::theAccountLogsIn()
{
    FtpConnection ftp;
    const Outcome outcome = ftp.connectTo(m_server->address(), user, password);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QVERIFY(ftp.isConnected());
    // The address may also be written as an ftp URL.
    FtpConnection again;
    QVERIFY(again.connectTo(QStringLiteral("ftp://") + m_server->address() + u'/', user, password).ok);
}

void TestFtp::aRefusedLoginFails_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("secret");
    QTest::newRow("wrong password") << QString() << user << QStringLiteral("wrong");
    QTest::newRow("unknown account") << QString() << QStringLiteral("nobody") << password;
    QTest::newRow("no server set") << QStringLiteral("-") << user << password;
    QTest::newRow("no account set") << QString() << QString() << QString();
    QTest::newRow("account inside the address") << QStringLiteral("@") << user << password;
}

void TestFtp::aRefusedLoginFails()
{
    QFETCH(QString, server);
    QFETCH(QString, account);
    QFETCH(QString, secret);
    // The server column is a code: empty uses the running server, "-" means no server at all, and
    // "@" builds user:password@address, which must be refused even though the account fields are
    // right as well.
    if (server.isEmpty())
        server = m_server->address();
    else if (server == QLatin1String("-"))
        server.clear();
    else
        server = user + u':' + password + u'@' + m_server->address();
    FtpConnection ftp;

    const Outcome outcome = ftp.connectTo(server, account, secret);

    QVERIFY(!outcome.ok);
    QVERIFY(!ftp.isConnected());
    // Whatever fails, the error text must not contain the password, even when it was written into
    // the address.
    QVERIFY(!outcome.error.contains(password));
}

void TestFtp::aStoppedServerFails()
{
    QTemporaryDir root;
    FtpTestServer server(root.path(), user, password);
    QVERIFY(server.isRunning());
    server.stop();
    FtpConnection ftp;
    QVERIFY(!ftp.connectTo(server.address(), user, password).ok);
}

// A server that takes the connection and never greets: without time-outs this would hang.
void TestFtp::aSilentServerTimesOut()
{
    StallingServer silent(StallingServer::Kind::Silent);
    QVERIFY(silent.isRunning());
    // Time-outs are cut to 1 so the hang ends quickly; they go back to 5 before any check, because
    // a failing QVERIFY returns at once and would leave them at 1 for later tests.
    FtpConnection::setTimeoutsForTests(1, 1);
    FtpConnection ftp;

    const Outcome outcome = ftp.connectTo(silent.address(), user, password);

    FtpConnection::setTimeoutsForTests(5, 5);
    QVERIFY(!outcome.ok);
}

// Logged in, the file offered, and then not one byte: the transfer ends and fails.
void TestFtp::aStalledTransferTimesOut()
{
    StallingServer stalling(StallingServer::Kind::FtpStallingTransfer);
    QVERIFY(stalling.isRunning());
    FtpConnection::setTimeoutsForTests(1, 1);
    FtpConnection ftp;
    const QString local = m_local->filePath(QStringLiteral("Tavrelbook软件.zip"));

    const bool connected = ftp.connectTo(stalling.address(), user, password).ok;
    // The download is attempted even if the login failed, and both results are checked only after
    // the time-outs are restored.
    const Outcome outcome = ftp.download(QStringLiteral("web/Tavrelbook软件.zip"), local);

    FtpConnection::setTimeoutsForTests(5, 5);
    QVERIFY(connected);
    QVERIFY(!outcome.ok);
    // A transfer that ends without data leaves no partial file behind.
    QVERIFY(!QFile::exists(local));
}

void TestFtp::aDownloadWritesTheWholeFile()
{
    FtpConnection ftp;
    QVERIFY(ftp.connectTo(m_server->address(), user, password).ok);
    const QString local = m_local->filePath(QStringLiteral("Tavrelbook软件.zip"));
    // A leftover file at the destination must be replaced by the full archive, not kept or added
    // to.
    QVERIFY(writeFile(local, "an archive left by an earlier attempt"));

    const Outcome outcome = ftp.download(QStringLiteral("web/Tavrelbook软件.zip"), local);

    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(readAll(local), m_archive);
    // One connection serves several transfers.
    QVERIFY(ftp.download(QStringLiteral("web/Tavrelbook软件.zip"), local + QStringLiteral(".2")).ok);
    QCOMPARE(readAll(local + QStringLiteral(".2")), m_archive);
}

void TestFtp::aFailedDownloadLeavesTheLocalFileAlone()
{
    FtpConnection ftp;
    QVERIFY(ftp.connectTo(m_server->address(), user, password).ok);
    const QString local = m_local->filePath(QStringLiteral("Tavrelbook软件.zip"));
    QVERIFY(writeFile(local, "old"));

    QVERIFY(!ftp.download(QStringLiteral("web/missing.zip"), local).ok);

    QCOMPARE(readAll(local), QByteArray("old"));
    // No partial or temporary file is left beside the original: the folder still holds just that
    // one file.
    QCOMPARE(QDir(m_local->path()).entryList(QDir::Files), QStringList{QStringLiteral("Tavrelbook软件.zip")});
}

void TestFtp::smallFilesAreFetchedIntoMemory()
{
    FtpConnection ftp;
    QVERIFY(ftp.connectTo(m_server->address(), user, password).ok);
    // fetch returns content only for a file that exists and fits the limit: the short signature
    // fits in 1024 bytes, the 307202-byte archive does not, and a missing file also returns
    // nothing.
    QCOMPARE(ftp.fetch(QStringLiteral("web/Tavrelbook软件.zip.sig"), 1024),
             std::optional<QByteArray>("c2lnbmF0dXJl\n"));
    QVERIFY(!ftp.fetch(QStringLiteral("web/Tavrelbook软件.zip"), 1024));
    QVERIFY(!ftp.fetch(QStringLiteral("web/missing.sig"), 1024));
}

void TestFtp::nothingIsTransferredWithoutAConnection()
{
    FtpConnection ftp;
    // After a refused login, download must fail without creating the local file.
    QVERIFY(!ftp.connectTo(m_server->address(), user, QStringLiteral("wrong")).ok);
    const QString local = m_local->filePath(QStringLiteral("x.zip"));
    QVERIFY(!ftp.download(QStringLiteral("web/Tavrelbook软件.zip"), local).ok);
    QVERIFY(!QFile::exists(local));
}

void TestFtp::tlsIsUsedAsSetAndItsCertificateChecked_data()
{
    QTest::addColumn<bool>("tlsServer"); // demands TLS for the login and the data
    QTest::addColumn<FtpTls>("tls");
    QTest::addColumn<bool>("authorityTrusted");
    QTest::addColumn<bool>("works");
    // Require fails unless TLS succeeds with a trusted certificate; Try works on a plain server
    // but fails on an untrusted certificate; Off cannot reach a server that demands TLS.
    QTest::newRow("require, plain server") << false << FtpTls::Require << false << false;
    QTest::newRow("try, plain server") << false << FtpTls::Try << false << true;
    QTest::newRow("off, plain server") << false << FtpTls::Off << false << true;
    QTest::newRow("require, unknown certificate") << true << FtpTls::Require << false << false;
    QTest::newRow("try, unknown certificate") << true << FtpTls::Try << false << false;
    QTest::newRow("require, trusted certificate") << true << FtpTls::Require << true << true;
    QTest::newRow("try, trusted certificate") << true << FtpTls::Try << true << true;
    QTest::newRow("off, TLS server") << true << FtpTls::Off << true << false;
}

void TestFtp::tlsIsUsedAsSetAndItsCertificateChecked()
{
    QFETCH(bool, tlsServer);
    QFETCH(FtpTls, tls);
    QFETCH(bool, authorityTrusted);
    QFETCH(bool, works);
    // Trust is added for this row only, and init clears it before the next row.
    if (authorityTrusted)
        FtpConnection::setTrustedCertificatesForTests(m_certificate.certificateFile);
    // Both servers serve the same folder, so the same archive is expected from either.
    const FtpTestServer& server = tlsServer ? *m_tlsServer : *m_server;
    FtpConnection ftp;
    const QString local = m_local->filePath(QStringLiteral("Tavrelbook软件.zip"));

    const Outcome login = ftp.connectTo(server.address(), user, password, tls);

    QCOMPARE(login.ok, works);
    QVERIFY(!login.error.contains(password));
    // Rows expected to fail stop after the login checks, and no transfer is tried.
    if (!works)
        return;
    const Outcome outcome = ftp.download(QStringLiteral("web/Tavrelbook软件.zip"), local);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(readAll(local), m_archive);
}

QTEST_GUILESS_MAIN(TestFtp)
#include "test_ftp.moc"
