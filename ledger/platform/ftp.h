#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One connection to an FTP server, held for as long as the object lives. The transfers reuse the
// logged-in connection (libcurl keeps it) and log in again only when the server has dropped it.
// Every network step runs off the GUI thread, the caller waiting without taking user input while
// windows paint, and has a time-out: a few seconds to connect, and a transfer that makes no
// progress for a while ends. The password is handed to libcurl only, never logged or shown.
class FtpConnection final
{
public:
    FtpConnection();
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // Logs in. The server is a host name, optionally with ":port" (port 21 otherwise).
    Outcome connectTo(const QString& server, const QString& user, const QString& password);
    bool isConnected() const { return m_connected; }

    // Fetches a file, by its path relative to the account's start directory, into a local file.
    // The local file is replaced only once the whole file has arrived.
    Outcome download(const QString& remotePath, const QString& localPath);
    // Fetches a small file into memory; nothing when it fails or is larger than maxBytes.
    std::optional<QByteArray> fetch(const QString& remotePath, qsizetype maxBytes);

    // Test seam: shorter time-outs than a real network needs, in seconds.
    static void setTimeoutsForTests(long connectSeconds, long stalledSeconds);

private:
    using Writer = size_t (*)(char*, size_t, size_t, void*);
    QString urlOf(const QString& remotePath) const;
    Outcome perform(const QString& url, bool withBody, Writer write, void* sink);

    void* m_curl = nullptr; // CURL*, kept between transfers for its open connection
    QString m_base; // "ftp://host:port/"
    bool m_connected = false;
};
