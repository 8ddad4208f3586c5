#pragma once

#include <QProcess>
#include <QString>
#include <optional>

// A certificate for 127.0.0.1 that signs itself, so a test can trust it as its own authority.
struct TestCertificate
{
    QString certificateFile;
    QString keyFile;
};
// Made with the openssl tool in the folder; nothing when that fails.
std::optional<TestCertificate> makeTestCertificate(const QString& folder);

// A real FTP server on 127.0.0.1 for the length of a test: Debian's pyftpdlib serving a folder
// to one account, on a port the system picks.
class FtpTestServer final
{
public:
    FtpTestServer(const QString& root, const QString& user, const QString& password);
    // The same server demanding explicit TLS ("AUTH TLS") for the login and every transfer.
    FtpTestServer(const QString& root, const QString& user, const QString& password,
                  const TestCertificate& certificate);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    // "127.0.0.1:PORT", as the FTP server setting holds it.
    QString address() const;
    // Ends the server; its port then refuses connections.
    void stop();
    // What the server printed, for a failing test's message.
    QByteArray output() const { return m_output; }

private:
    void start(const QStringList& arguments);

    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};
