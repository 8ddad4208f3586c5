#pragma once

#include <QProcess>
#include <QString>

// A server on 127.0.0.1 that takes connections and then keeps the client waiting, for the length
// of a test: Debian's python3 on a port the system picks.
class StallingServer final
{
public:
    enum class Kind {
        Silent,              // accepts and never sends a byte
        FtpStallingTransfer, // logs any account in, then sends no byte of a file it offers
        FtpTricklingTransfer // logs any account in, then sends a file it offers at 32 bytes a second
                             // (for 20 s at most, then it drops the transfer)
    };

    explicit StallingServer(Kind kind);
    ~StallingServer();
    StallingServer(const StallingServer&) = delete;
    StallingServer& operator=(const StallingServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    // "127.0.0.1:PORT".
    QString address() const;
    // How many connections the server has taken so far.
    int acceptedConnections();

private:
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};
