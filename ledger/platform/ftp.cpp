#include "ftp.h"

#include "backgroundwait.h"
#include "files.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <chrono>
#include <curl/curl.h>

namespace {

long connectTimeout = 5;
long stalledTimeout = 10;
// An update of a few megabytes takes minutes at the floor; a trickle would keep the window
// waiting for hours.
constexpr long speedFloorBytesPerSecond = 1024;
long speedFloorWindow = 30;

// A test's own certificate authority; empty for the system's.
QString& trustedCertificates()
{
    static QString file;
    return file;
}

// An update archive is a few megabytes; anything near this is not one.
constexpr curl_off_t largestDownload = curl_off_t{512} * 1024 * 1024;

bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The address as the settings hold it: "host" or "host:port", perhaps written as an ftp URL.
// Account details inside the address are refused: the account comes from its own settings.
std::optional<QString> baseUrl(QString server)
{
    server = server.trimmed();
    if (server.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        server.remove(0, 6);
    while (server.endsWith(u'/'))
        server.chop(1);
    if (server.isEmpty() || server.contains(u'/') || server.contains(u'@') || server.contains(u' '))
        return std::nullopt;
    return QStringLiteral("ftp://") + server + u'/';
}

struct MemorySink
{
    QByteArray bytes;
    qsizetype limit;
};

size_t toMemory(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<MemorySink*>(target);
    const auto bytes = static_cast<qsizetype>(size * count);
    if (sink->bytes.size() + bytes > sink->limit)
        return 0; // aborts the transfer
    sink->bytes.append(data, bytes);
    return size * count;
}

size_t toFile(char* data, size_t size, size_t count, void* target)
{
    auto* file = static_cast<QSaveFile*>(target);
    const auto bytes = static_cast<qint64>(size * count);
    if (file->pos() + bytes > largestDownload)
        return 0; // a server that announced no size
    return file->write(data, bytes) == bytes ? size * count : 0;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// libcurl bounds a slow transfer (the speed floor) but not one that stands still for a shorter
// time: the progress report, about once a second, ends a transfer whose count has not moved.
struct Movement
{
    curl_off_t received = -1;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

int endWhenStalled(void* target, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto* movement = static_cast<Movement*>(target);
    const auto now = std::chrono::steady_clock::now();
    if (received + sent != movement->received) {
        movement->received = received + sent;
        movement->since = now;
        return 0;
    }
    return now - movement->since > std::chrono::seconds(stalledTimeout) ? 1 : 0;
}

curl_usessl tlsUse(FtpTls tls)
{
    switch (tls) {
    case FtpTls::Require:
        return CURLUSESSL_ALL;
    case FtpTls::Off:
        return CURLUSESSL_NONE;
    case FtpTls::Try:
        break;
    }
    return CURLUSESSL_TRY;
}

} // namespace

FtpConnection::FtpConnection()
{
    if (curlReady())
        m_curl = curl_easy_init();
}

FtpConnection::~FtpConnection()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

void FtpConnection::setTimeoutsForTests(long connectSeconds, long stalledSeconds, long floorWindowSeconds)
{
    connectTimeout = connectSeconds;
    stalledTimeout = stalledSeconds;
    speedFloorWindow = floorWindowSeconds;
}

void FtpConnection::setTrustedCertificatesForTests(const QString& file)
{
    trustedCertificates() = file;
}

Outcome FtpConnection::connectTo(const QString& server, const QString& user, const QString& password,
                                 FtpTls tls)
{
    m_connected = false;
    if (!m_curl)
        return Outcome::failure(QStringLiteral("no FTP client"));
    const auto base = baseUrl(server);
    if (!base || user.isEmpty())
        return Outcome::failure(QStringLiteral("no FTP server or account set"));
    m_base = *base;
    auto* curl = static_cast<CURL*>(m_curl);
    const QByteArray name = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, name.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData()); // libcurl keeps its own copy
    // "Try" goes on in plain FTP only when the server does not take AUTH TLS; a certificate that
    // fails its check ends the login under every setting but "off".
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(tlsUse(tls)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray authorities = QFile::encodeName(trustedCertificates());
    if (!authorities.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.constData());
    // Logging in and changing to the start directory proves the account without any transfer.
    const Outcome login = perform(m_base, false, &discard, nullptr);
    m_connected = login.ok;
    return login;
}

Outcome FtpConnection::download(const QString& remotePath, const QString& localPath)
{
    if (!m_connected)
        return Outcome::failure(QStringLiteral("not connected"));
    if (!Files::removeLink(localPath))
        return Outcome::failure(QStringLiteral("cannot replace the link ") + localPath);
    QSaveFile file(localPath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Outcome::failure(file.errorString());
    const Outcome transfer = perform(urlOf(remotePath), true, &toFile, &file);
    if (!transfer.ok) {
        file.cancelWriting();
        return transfer;
    }
    if (!file.commit())
        return Outcome::failure(file.errorString());
    return transfer;
}

std::optional<QByteArray> FtpConnection::fetch(const QString& remotePath, qsizetype maxBytes)
{
    if (!m_connected)
        return std::nullopt;
    MemorySink sink{{}, maxBytes};
    if (!perform(urlOf(remotePath), true, &toMemory, &sink).ok)
        return std::nullopt;
    return sink.bytes;
}

QString FtpConnection::urlOf(const QString& remotePath) const
{
    // Relative to the start directory: no leading slash. Each part is percent-encoded as UTF-8.
    QStringList parts;
    for (const QString& part : remotePath.split(u'/', Qt::SkipEmptyParts))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    return m_base + parts.join(u'/');
}

Outcome FtpConnection::perform(const QString& url, bool withBody, Writer write, void* sink)
{
    auto* curl = static_cast<CURL*>(m_curl);
    const QByteArray address = url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOBODY, withBody ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stalledTimeout);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, speedFloorBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, speedFloorWindow);
    Movement movement;
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &endWhenStalled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &movement);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, largestDownload);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode code = BackgroundWait::result<CURLcode>([curl] { return curl_easy_perform(curl); });
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code == CURLE_OK)
        return Outcome::success();
    return Outcome::failure(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)));
}
