#include "chineseui.h"
#include "display.h"
#include "installerwindow.h"
#include "programicon.h"

#include <QApplication>
#include <cstdio>

// vorn: started by the main program (or by hand) in the data directory, with no arguments.
int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs(noDisplayMessage(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorn"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrelbook"));
    useChineseTexts(app);
    useProgramIcon();

    InstallerWindow window;
    // The program ends with its window, closed from code or by the user.
    QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}
