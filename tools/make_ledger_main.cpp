// Makes the first ledger file: the seven tables and one login user.
//
//   tavrelbook-make-ledger [--user NAME] [--random-password] [PATH]
//
// PATH defaults to ACCJZ.mdb in the current directory; an existing file is never touched. The
// password is read from the terminal without echo (asked twice), or as one line from standard
// input, never from the command line where other users could see it. With --random-password a
// password is made up and printed once.

#include "ledgermaker.h"
#include "ledgerschema.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string readLine(bool echo)
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal && !echo) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal && !echo) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

QString askPassword()
{
    if (!isatty(STDIN_FILENO))
        return QString::fromStdString(readLine(true));
    for (;;) {
        std::cerr << "Password for the first user: " << std::flush;
        const std::string first = readLine(false);
        std::cerr << "Once more: " << std::flush;
        const std::string second = readLine(false);
        if (first.empty())
            std::cerr << "The password must not be empty.\n";
        else if (first != second)
            std::cerr << "The two passwords differ.\n";
        else
            return QString::fromStdString(first);
    }
}

QString madeUpPassword()
{
    static const QString alphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += alphabet[static_cast<qsizetype>(QRandomGenerator::system()->bounded(alphabet.size()))];
    return password;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString user = QStringLiteral("管理员");
    QString path = Ledger::fileName;
    bool randomPassword = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--user") && i + 1 < args.size())
            user = args[++i];
        else if (args[i] == QLatin1String("--random-password"))
            randomPassword = true;
        else if (!args[i].startsWith(QLatin1String("--")))
            path = args[i];
        else {
            std::cerr << "usage: tavrelbook-make-ledger [--user NAME] [--random-password] [PATH]\n";
            return 2;
        }
    }

    const QString password = randomPassword ? madeUpPassword() : askPassword();
    const LedgerMakerResult made = makeLedger(path, user, password);
    if (!made.ok) {
        std::cerr << qPrintable(made.error) << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "Made " << path << ". Log in as \"" << user << "\"";
    if (randomPassword)
        out << " with the password " << password << " (change it with 修改密码 after logging in)";
    out << ".\n";
    return 0;
}
