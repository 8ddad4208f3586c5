/*
 * Runs a pyftpdlib FTP server for a test as a child python3 process, started either from the
 * library's own command line or from the embedded script that adds explicit TLS. Both constructors
 * go through start, which reads the merged output until the startup line gives the port, the
 * process ends, or 15 seconds pass. A port of 0 then marks a server that never came up.
 * makeTestCertificate makes the key and certificate that the TLS form needs. stop, which the
 * destructor also runs, ends the process.
 */
#include "ftptestserver.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace {

// pyftpdlib's own command line has no TLS: the same server, set up by hand, printing the same line.
const char* const tlsServerScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

class DataHandler(TLS_DTPHandler):
    # libcurl begins TLS on the data connection before it names the file; pyftpdlib would take
    # those early bytes for a hang-up.
    def readable(self):
        return True if self._ssl_accepting else super().readable()

root, user, password, certificate, key = sys.argv[1:6]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root)
TLS_FTPHandler.authorizer = authorizer
TLS_FTPHandler.dtp_handler = DataHandler
TLS_FTPHandler.certfile = certificate
TLS_FTPHandler.keyfile = key
TLS_FTPHandler.tls_control_required = True
TLS_FTPHandler.tls_data_required = True
logging.basicConfig(level=logging.INFO)
server = FTPServer(('127.0.0.1', 0), TLS_FTPHandler)
print('>>> starting FTP server on 127.0.0.1:%d' % server.address[1], flush=True)
server.serve_forever()
)";

} // namespace

std::optional<TestCertificate> makeTestCertificate(const QString& folder)
{
    const TestCertificate made{folder + QStringLiteral("/certificate.pem"),
                               folder + QStringLiteral("/key.pem")};
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), made.keyFile,
                   QStringLiteral("-out"), made.certificateFile});
    // Gives nothing unless openssl ends normally, with exit code 0, within 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return std::nullopt;
    return made;
}

FtpTestServer::FtpTestServer(const QString& root, const QString& user, const QString& password)
{
    // Port 0 lets the system pick a free port, which the startup line then reports.
    start({QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
           QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-d"), root,
           QStringLiteral("-u"), user, QStringLiteral("-P"), password});
}

FtpTestServer::FtpTestServer(const QString& root, const QString& user, const QString& password,
                             const TestCertificate& certificate)
{
    // With -c, the script's sys.argv[1:6] are these five values, in this order.
    start({QStringLiteral("-c"), QString::fromUtf8(tlsServerScript), root, user, password,
           certificate.certificateFile, certificate.keyFile});
}

void FtpTestServer::start(const QStringList& arguments)
{
    // Merging the channels means the startup line is caught whichever stream the server prints it
    // on, and output() holds both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's own interpreter: the first python3 on PATH may lack pyftpdlib.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    const QRegularExpression started(QStringLiteral(">>> starting FTP server on 127\\.0\\.0\\.1:(\\d+)"));
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // The wait is at least 1 ms, so it stays positive as the deadline runs out.
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        m_output += m_process.readAll();
        // The whole output so far is matched, so a startup line split across two reads is still
        // found.
        const auto match = started.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return;
        }
    }
}

FtpTestServer::~FtpTestServer()
{
    stop();
}

QString FtpTestServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void FtpTestServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate asks the process to end; kill follows only if it has not ended within 5 seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
