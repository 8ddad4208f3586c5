#include "afterpaint.h"
#include "chineseui.h"
#include "display.h"
#include "loginwindow.h"
#include "programicon.h"
#include "session.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs(noDisplayMessage(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrelbook"));
    // The desktop matches the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrelbook"));
    useChineseTexts(app);
    useProgramIcon();

    auto* login = new LoginWindow; // deletes itself when closed
    login->show();
    markNextPaint(login, "login");

    const int result = QApplication::exec();
    releaseSessionTexts();
    return result;
}
