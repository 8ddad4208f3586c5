#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// The X display the measured programs run on: the one the environment names, or else an Xvfb the
// bench starts for itself and stops at the end.
class BenchDisplay final
{
public:
    BenchDisplay();
    ~BenchDisplay();
    BenchDisplay(const BenchDisplay&) = delete;
    BenchDisplay& operator=(const BenchDisplay&) = delete;

    bool isReady() const { return !m_name.isEmpty(); }
    // This process's environment with the display set and Qt on X.
    QStringList environment() const;

private:
    QString m_name;
    QProcess m_server;
    QTemporaryDir m_runtime; // the programs' XDG_RUNTIME_DIR, where none is set
};

// The real program file started on the display in a ledger folder, the user name and password
// typed into the login window and Enter pressed in the password box (which is "登录"), up to both
// grids listed and painted. The typing is left out: the figure is the time from exec to the login
// window painted plus the time from the Enter to the grids painted.
struct StartTime
{
    double ms = 0;
    double loginShownMs = 0; // from exec to the login window painted
};
std::optional<StartTime> timeProgramStart(const BenchDisplay& display, const QString& program,
                                          const QString& dir, const QString& user, const QString& password);
