#pragma once

#include "outcome.h"
#include "settings.h"

#include <QByteArray>
#include <QString>
#include <optional>

// One connection to an FTP server, held for as long as the object lives. The transfers reuse the
// logged-in connection (libcurl keeps it) and log in again only when the server has dropped it.
// Every network step runs off the GUI thread, the caller waiting without taking user input while
// windows paint, and has a time-out: a few seconds to connect, a transfer that makes no progress
// for a while ends, and so does one slower than a floor (1 KB/s over 30 s), however long the file.
// TLS (explicit, "AUTH TLS") protects the login and the data when the settings ask for it or the
// server offers it, with the server's certificate checked against the system's authorities.
// The password is handed to libcurl only, never logged or shown.
class FtpConnection final
{
public:
    FtpConnection();
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // Logs in. The server is a host name, optionally with ":port" (port 21 otherwise).
    Outcome connectTo(const QString& server, const QString& user, const QString& password,
                      FtpTls tls = FtpTls::Try);
    bool isConnected() const { return m_connected; }

    // Fetches a file, by its path relative to the account's start directory, into a local file.
    // The local file is replaced only once the whole file has arrived.
    Outcome download(const QString& remotePath, const QString& localPath);
    // Fetches a small file into memory; nothing when it fails or is larger than maxBytes.
    std::optional<QByteArray> fetch(const QString& remotePath, qsizetype maxBytes);

    // Test seams: shorter time-outs than a real network needs, in seconds (the last one the time
    // over which a transfer under the speed floor ends), and the certificates of a test's own
    // authority in place of the system's (empty: the system's again).
    static void setTimeoutsForTests(long connectSeconds, long stalledSeconds, long floorWindowSeconds = 30);
    static void setTrustedCertificatesForTests(const QString& file);

private:
    using Writer = size_t (*)(char*, size_t, size_t, void*);
    QString urlOf(const QString& remotePath) const;
    Outcome perform(const QString& url, bool withBody, Writer write, void* sink);

    void* m_curl = nullptr; // CURL*, kept between transfers for its open connection
    QString m_base;         // "ftp://host:port/"
    bool m_connected = false;
};
