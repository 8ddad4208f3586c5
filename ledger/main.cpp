#include "chineseui.h"
#include "loginwindow.h"
#include "programicon.h"
#include "session.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrelbook"));
    useChineseTexts(app);
    useProgramIcon();

    auto* login = new LoginWindow; // deletes itself when closed
    login->show();

    const int result = QApplication::exec();
    releaseSessionTexts();
    return result;
}
