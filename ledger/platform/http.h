#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Reads whole files from the maker's web server. Every failure gives empty bytes.
namespace Http {

// What a read brought back. A server that answered with an error or an over-long body still
// answered; one that could not be reached or sent nothing in time did not.
struct Reply
{
    QByteArray body; // empty unless the read succeeded
    bool answered = false;
};

// Reads an http or https address off the GUI thread, the caller waiting without taking user
// input (windows go on painting). Connecting may take a few seconds, and a read that makes no
// progress for a while ends.
Reply get(const QString& url);
// The body of get; empty when the read fails or takes too long.
QByteArray read(const QString& url);
// The address of a file on the web server of the settings ("/qelvatro.txt"); empty when no web
// server is set. An address without a scheme is taken as http.
QString webServerFile(const QString& path);
// A body as text: UTF-8 when it is valid UTF-8, else code page 936 (GB18030).
QString bodyText(const QByteArray& body);

// Test seams: while set, every read goes to this function instead of the network (and counts as
// answered); shorter time-outs than a real network needs, in seconds.
void setReaderForTests(std::function<QByteArray(const QString&)> reader);
void setTimeoutsForTests(long connectSeconds, long stalledSeconds);

} // namespace Http
