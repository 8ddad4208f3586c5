#include "loginwindow.h"
#include "mainwindow.h"
#include "session.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt's own texts (message box buttons, dialogs, the calendar) in Chinese.
void installChineseTranslations(QApplication& app, QTranslator& translator)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (translator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

// The default font of a bare system may have no Chinese glyphs at all.
void useChineseFont()
{
    const QString family = QStringLiteral("WenQuanYi Micro Hei");
    if (!QFontDatabase::families().contains(family))
        return;
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrelbook"));
    QTranslator qtTranslator;
    installChineseTranslations(app, qtTranslator);
    useChineseFont();

    LoginWindow::setMainWindowOpener([] { MainWindow::open(); });
    auto* login = new LoginWindow; // deletes itself when closed
    login->show();

    const int result = QApplication::exec();
    releaseSessionTexts();
    return result;
}
