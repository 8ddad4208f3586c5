#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reads whole files from the maker's web server. Every failure gives empty bytes.
namespace Http {

// The body of an http or https address; empty when the read fails or takes too long.
QByteArray read(const QString& url);
// The address of a file on the web server of the settings ("/qelvatro.txt"); empty when no web
// server is set. An address without a scheme is taken as http.
QString webServerFile(const QString& path);
// A body as text: UTF-8 when it is valid UTF-8, else code page 936 (GB18030).
QString bodyText(const QByteArray& body);

// Test seam: every read goes to this function instead of the network while it is set.
void setReaderForTests(std::function<QByteArray(const QString&)> reader);

} // namespace Http
