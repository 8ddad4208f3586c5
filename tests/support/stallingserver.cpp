/*
 * Runs a small Python server in a child process and learns its port from the first line the child
 * prints. Both scripts keep every accepted socket in a list, so none is closed, which is what
 * leaves the client waiting. Each accepted connection prints a line, and acceptedConnections
 * counts those lines in the collected output. A server that never printed its port keeps port 0,
 * so isRunning is false.
 */
#include "stallingserver.h"

#include <QDeadlineTimer>

namespace {

// Each script prints its port, then "accepted" for every connection it takes.
const char* const silentScript = R"(
import socket
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
held = []
while True:
    client, _ = server.accept()
    held.append(client)
    print('accepted', flush=True)
)";

// The FTP script takes one argument, how a transfer goes: "stall" or "trickle".
const char* const ftpScript = R"(
import socket, sys, threading, time
held = []

def passive():
    data = socket.socket()
    data.bind(('127.0.0.1', 0))
    data.listen(1)
    held.append(data)
    return data

def serve(client):
    say = lambda text: client.sendall((text + '\r\n').encode())
    say('220 ready')
    data = None
    for line in client.makefile('rb'):
        command = line.decode('utf-8', 'replace').strip().split(' ', 1)[0].upper()
        if command == 'USER': say('331 password please')
        elif command == 'PASS': say('230 logged in')
        elif command == 'PWD': say('257 "/"')
        elif command in ('CWD', 'TYPE'): say('250 ok' if command == 'CWD' else '200 ok')
        elif command == 'EPSV':
            data = passive()
            say('229 Entering Extended Passive Mode (|||%d|)' % data.getsockname()[1])
        elif command == 'PASV':
            data = passive()
            port = data.getsockname()[1]
            say('227 Entering Passive Mode (127,0,0,1,%d,%d)' % (port >> 8, port & 255))
        elif command == 'SIZE': say('213 100000')
        elif command == 'RETR':
            say('150 sending')
            connection, _ = data.accept()
            held.append(connection)
            if mode == 'trickle':
                for second in range(20):
                    connection.sendall(b'x' * 32)
                    time.sleep(1)
                connection.close()
                say('426 transfer aborted')
            # a stalled transfer: not one byte follows
        elif command == 'QUIT':
            say('221 bye')
            break
        else: say('502 not here')

mode = sys.argv[1]
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    client, _ = server.accept()
    held.append(client)
    print('accepted', flush=True)
    threading.Thread(target=serve, args=(client,), daemon=True).start()
)";

} // namespace

StallingServer::StallingServer(Kind kind)
{
    // python3 -c runs the script text. The FTP kinds add the transfer mode, which the script reads
    // as sys.argv[1].
    QStringList arguments{QStringLiteral("-c"),
                          QString::fromUtf8(kind == Kind::Silent ? silentScript : ftpScript)};
    if (kind != Kind::Silent)
        arguments << (kind == Kind::FtpTricklingTransfer ? QStringLiteral("trickle")
                                                         : QStringLiteral("stall"));
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    const QDeadlineTimer deadline(15000);
    // Output can arrive in pieces, so it accumulates until the first newline. The wait lasts up to
    // 15 s and stops early if python3 exits or never starts.
    while (!m_output.contains('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // Once the deadline nears, remainingTime can reach 0 or -1, and -1 would wait without end.
        // qMax keeps each wait at one millisecond or more.
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        m_output += m_process.readAllStandardOutput();
    }
    // For output "41233\naccepted\n" the port is 41233. Without any newline, m_port stays 0.
    if (m_output.contains('\n'))
        m_port = m_output.left(m_output.indexOf('\n')).trimmed().toInt();
}

StallingServer::~StallingServer()
{
    // Both scripts loop forever, so they are killed rather than asked to stop. The wait reaps the
    // process.
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString StallingServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

int StallingServer::acceptedConnections()
{
    // Drains output until 200 ms pass with nothing new, so a connection made just before the call
    // is still counted.
    while (m_process.waitForReadyRead(200))
        m_output += m_process.readAllStandardOutput();
    m_output += m_process.readAllStandardOutput();
    // Counts whole lines only. The port line, kept at the front of m_output, never matches.
    return static_cast<int>(m_output.count("accepted\n"));
}
