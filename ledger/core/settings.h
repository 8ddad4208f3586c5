#pragma once

#include <QString>

// How the FTP login and transfers are kept from being read on the way: TLS demanded, TLS when the
// server offers it, or plain FTP.
enum class FtpTls { Require, Try, Off };

// The server settings. None has a built-in value: without them the web reads give empty texts and
// the FTP connection fails, as when the servers cannot be reached.
struct ServerSettings
{
    QString webServer; // address of the web server: version file, banner link, the login link
    QString ftpServer; // host of the FTP server, optionally with ":port"
    QString ftpUser;
    QString ftpPassword; // never logged or shown
    FtpTls ftpTls = FtpTls::Try;

    bool hasWebServer() const { return !webServer.isEmpty(); }
    // The web server as the web reads and the login's link use it: a setting without a scheme is
    // taken as http. Empty when none is set.
    QString webServerAddress() const;
};

// One INI file readable by its owner only. By default it is "Tavrelbook/settings.ini" in the
// user's configuration folder; tests point it at a file of their own.
namespace SettingsStore {

QString path();
void setPath(const QString& path);
ServerSettings serverSettings();
bool saveServerSettings(const ServerSettings& settings);
// The Ed25519 public key, base64, that update archives are signed with.
QString updatePublicKey();
bool saveUpdatePublicKey(const QString& key);

} // namespace SettingsStore
