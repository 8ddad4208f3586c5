/*
 * Reads and writes the server settings and the update key in one INI file through QSettings, at a
 * path tests can override. Each read opens the file anew after stripping group and other
 * permissions; each write makes the folder and the file owner-only before QSettings touches them.
 * The TLS choice is stored as one of three words and read back ignoring case.
 */
#include "settings.h"

#include "privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {

QString& overridePath()
{
    static QString value;
    return value;
}

QString defaultPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a configuration location the file goes under ~/.config.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Tavrelbook/settings.ini");
}

// The settings file, read once per call: one that others could read is made owner-only first,
// since it holds the FTP password.
std::unique_ptr<const QSettings> openForReading()
{
    PrivateFiles::tighten(SettingsStore::path());
    return std::make_unique<const QSettings>(SettingsStore::path(), QSettings::IniFormat);
}

QString readValue(const QString& key)
{
    return openForReading()->value(key).toString();
}

bool writeValues(const QList<std::pair<QString, QString>>& values)
{
    const QString file = SettingsStore::path();
    if (!PrivateFiles::makeFolder(QFileInfo(file).absolutePath()))
        return false;
    // The file is owner-only before anything is written into it; a rewrite keeps its mode.
    if (!QFileInfo::exists(file) && !PrivateFiles::createFile(file))
        return false;
    // A file that already existed may be readable by others; it is narrowed before the password is
    // written into it.
    PrivateFiles::tighten(file);
    QSettings ini(file, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        ini.setValue(key, value);
    ini.sync();
    // sync() writes now, so a failed write shows in status() and the caller gets false.
    return ini.status() == QSettings::NoError;
}

const QList<std::pair<FtpTls, QString>>& ftpTlsNames()
{
    static const QList<std::pair<FtpTls, QString>> names{{FtpTls::Require, QStringLiteral("require")},
                                                         {FtpTls::Try, QStringLiteral("try")},
                                                         {FtpTls::Off, QStringLiteral("off")}};
    return names;
}

// Not set means "try"; a value that is none of the three demands TLS rather than risk the
// password going in clear.
FtpTls ftpTlsOf(const QString& text)
{
    if (text.isEmpty())
        return FtpTls::Try;
    for (const auto& [tls, name] : ftpTlsNames()) {
        // Surrounding spaces and case are ignored: " OFF " reads as Off, while "yes" falls through
        // to Require.
        if (text.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return tls;
    }
    return FtpTls::Require;
}

QString ftpTlsName(FtpTls tls)
{
    for (const auto& [value, name] : ftpTlsNames()) {
        if (value == tls)
            return name;
    }
    return {};
}

} // namespace

QString ServerSettings::webServerAddress() const
{
    if (!hasWebServer() || webServer.contains(QLatin1String("://")))
        return webServer;
    return QStringLiteral("http://") + webServer;
}

namespace SettingsStore {

QString path()
{
    // An empty override means none, so setPath with an empty text returns to the default path.
    return overridePath().isEmpty() ? defaultPath() : overridePath();
}

void setPath(const QString& path)
{
    overridePath() = path;
}

ServerSettings serverSettings()
{
    const auto ini = openForReading();
    const auto value = [&ini](const char* key) { return ini->value(QLatin1String(key)).toString(); };
    // The braces fill ServerSettings in field order: web, FTP host, user, password, TLS.
    return {value("server/web"), value("server/ftp"), value("server/ftpUser"), value("server/ftpPassword"),
            ftpTlsOf(value("server/ftpTls"))};
}

bool saveServerSettings(const ServerSettings& settings)
{
    // All five values go through one writeValues call, so they share one file open and one sync.
    return writeValues({{QStringLiteral("server/web"), settings.webServer},
                        {QStringLiteral("server/ftp"), settings.ftpServer},
                        {QStringLiteral("server/ftpUser"), settings.ftpUser},
                        {QStringLiteral("server/ftpPassword"), settings.ftpPassword},
                        {QStringLiteral("server/ftpTls"), ftpTlsName(settings.ftpTls)}});
}

QString updatePublicKey()
{
    return readValue(QStringLiteral("update/publicKey"));
}

bool saveUpdatePublicKey(const QString& key)
{
    return writeValues({{QStringLiteral("update/publicKey"), key}});
}

} // namespace SettingsStore
