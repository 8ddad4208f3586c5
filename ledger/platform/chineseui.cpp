/*
 * Switches the application to Chinese: the default locale becomes Chinese (China), Qt's own
 * "qtbase" texts are translated when that translation loads, and the font changes only when a
 * Chinese-capable family is installed.
 */
#include "chineseui.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

void installChineseTranslations(QApplication& app)
{
    // Set before the load, so the QLocale() passed to it is already Chinese.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

void useChineseFont()
{
    const QString family = QStringLiteral("WenQuanYi Micro Hei");
    // Without that family the system's font stays as it was.
    if (!QFontDatabase::families().contains(family))
        return;
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
}

} // namespace

void useChineseTexts(QApplication& app)
{
    installChineseTranslations(app);
    useChineseFont();
}
