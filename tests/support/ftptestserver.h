#pragma once

#include <QProcess>
#include <QString>

// A real FTP server on 127.0.0.1 for the length of a test: Debian's pyftpdlib serving a folder
// to one account, on a port the system picks.
class FtpTestServer final
{
public:
    FtpTestServer(const QString& root, const QString& user, const QString& password);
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
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};
