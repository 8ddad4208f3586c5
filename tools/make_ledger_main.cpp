// Makes the first ledger file: the seven tables and one login user.
//
//   tavrelbook-make-ledger [--user NAME] [--random-password | --password-window] [PATH]
//
// PATH defaults to ACCJZ.mdb in the current directory; an existing file is never touched. The
// password is read from the terminal without echo (asked twice), or as one line from standard
// input, never from the command line where other users could see it. With --random-password a
// password is made up and printed once; with --password-window it is asked in a small window
// (the launcher's first start from the desktop's menu, where there is no terminal).

#include "chineseui.h"
#include "display.h"
#include "firstpasswordwindow.h"
#include "ledgermaker.h"
#include "ledgerschema.h"
#include "programicon.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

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
    static const QString alphabet =
        QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += alphabet[static_cast<qsizetype>(QRandomGenerator::system()->bounded(alphabet.size()))];
    return password;
}

std::optional<QString> passwordFromWindow(const QString& user)
{
    auto& app = static_cast<QApplication&>(*QCoreApplication::instance());
    useChineseTexts(app);
    useProgramIcon();
    FirstPasswordWindow window(user);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.password();
}

bool wantsWindow(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--password-window") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    const bool window = wantsWindow(argc, argv);
    if (window && !hasDisplay()) {
        std::cerr << noDisplayMessage();
        return 1;
    }
    // Widgets only for the window: on a terminal the tool needs no display.
    const std::unique_ptr<QCoreApplication> app(window ? new QApplication(argc, argv)
                                                       : new QCoreApplication(argc, argv));
    QString user = QStringLiteral("管理员");
    QString path = Ledger::fileName;
    bool randomPassword = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--user") && i + 1 < args.size())
            user = args[++i];
        else if (args[i] == QLatin1String("--random-password"))
            randomPassword = true;
        else if (args[i] == QLatin1String("--password-window"))
            continue;
        else if (!args[i].startsWith(QLatin1String("--")))
            path = args[i];
        else {
            std::cerr << "usage: tavrelbook-make-ledger [--user NAME] [--random-password | "
                         "--password-window] [PATH]\n";
            return 2;
        }
    }
    if (randomPassword && window) {
        std::cerr << "--random-password and --password-window exclude each other.\n";
        return 2;
    }

    std::optional<QString> asked;
    if (window) {
        asked = passwordFromWindow(user);
        if (!asked) {
            std::cerr << "No ledger made: the password window was closed.\n";
            return 1;
        }
    }
    const QString password = randomPassword ? madeUpPassword() : window ? *asked : askPassword();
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
