#include "http.h"

#include "backgroundwait.h"
#include "settings.h"

#include <QStringDecoder>
#include <curl/curl.h>
#include <memory>

namespace {

std::function<QByteArray(const QString&)>& testReader()
{
    static std::function<QByteArray(const QString&)> reader;
    return reader;
}

long connectTimeoutSeconds = 5;
// A read that brings less than a byte a second for this long ends; a trickle, within the total.
long stalledTimeoutSeconds = 10;
constexpr long totalTimeoutSeconds = 20;
constexpr qsizetype largestBody = 1 << 20; // a version or link file is a few bytes

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<QByteArray*>(target);
    const size_t bytes = size * count;
    if (body->size() + static_cast<qsizetype>(bytes) > largestBody)
        return 0; // aborts the transfer
    body->append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

} // namespace

namespace Http {

Reply get(const QString& url)
{
    if (testReader())
        return {testReader()(url), true};
    // libcurl is set up here, on the GUI thread, before any transfer thread uses it.
    if (!(url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) ||
        !curlReady())
        return {};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return {};
    QByteArray body;
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, stalledTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, totalTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode code = BackgroundWait::result<CURLcode>([&] { return curl_easy_perform(curl.get()); });
    if (code == CURLE_OK)
        return {body, true};
    return {{}, code == CURLE_HTTP_RETURNED_ERROR || code == CURLE_WRITE_ERROR};
}

QByteArray read(const QString& url)
{
    return get(url).body;
}

QString webServerFile(const QString& path)
{
    QString server = SettingsStore::serverSettings().webServerAddress();
    if (server.isEmpty())
        return {};
    while (server.endsWith(u'/'))
        server.chop(1);
    return server + path;
}

QString bodyText(const QByteArray& body)
{
    // A byte order mark is kept as a character: the version text is compared byte for byte, and a
    // decoder that dropped the mark would take "\xEF\xBB\xBFqelvatro1.1" for the marker itself.
    const auto keepMark = QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder utf8(QStringDecoder::Utf8, keepMark);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GB18030", keepMark);
    return gbk.isValid() ? QString(gbk.decode(body)) : QString::fromLatin1(body);
}

void setReaderForTests(std::function<QByteArray(const QString&)> reader)
{
    testReader() = std::move(reader);
}

void setTimeoutsForTests(long connectSeconds, long stalledSeconds)
{
    connectTimeoutSeconds = connectSeconds;
    stalledTimeoutSeconds = stalledSeconds;
}

} // namespace Http
