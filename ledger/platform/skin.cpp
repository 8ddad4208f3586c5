#include "skin.h"

#include "system.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <array>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Every skin is one accent hue in one of three tones: skin n is hue (n - 1) / 3, tone (n - 1) % 3.
struct Hue
{
    const char* name;
    int hue;        // 0..359
    int saturation; // 0..255, of the accent
};

constexpr std::array<Hue, 11> hues{{
    {"slate", 215, 60},
    {"teal", 180, 130},
    {"green", 140, 110},
    {"olive", 75, 100},
    {"blue", 210, 150}, // skin 13, the program's own: blue, light
    {"indigo", 235, 120},
    {"violet", 275, 100},
    {"rose", 335, 120},
    {"red", 5, 140},
    {"orange", 28, 170},
    {"amber", 45, 160},
}};

enum class Tone { Light, Tinted, Dark };
constexpr std::array<const char*, 3> toneNames{"light", "tinted", "dark"};
static_assert(hues.size() * toneNames.size() == skinCount);

// The handful of colours a skin is made of.
struct SkinColours
{
    QColor window;  // window and dialog backgrounds
    QColor surface; // edit fields, lists, menus, selected tabs
    QColor button;  // resting buttons and unselected tabs
    QColor hover;   // buttons and menu items under the mouse
    QColor border;
    QColor text;
    QColor mutedText;  // disabled controls
    QColor accent;     // focus frames, selection, progress, links
    QColor accentText; // text on the accent
    bool dark;         // picks the drop-down arrow that shows on the surface
};

QColor hsl(int hue, int saturation, int lightness)
{
    return QColor::fromHsl(hue, saturation, lightness);
}

SkinColours coloursOf(const Hue& h, Tone tone)
{
    switch (tone) {
    case Tone::Light:
        return {hsl(h.hue, 30, 246),      QColor(0xff, 0xff, 0xff),
                QColor(0xff, 0xff, 0xff), hsl(h.hue, 70, 238),
                hsl(h.hue, 25, 208),      QColor(0x1f, 0x23, 0x29),
                QColor(0x8a, 0x90, 0x99), hsl(h.hue, h.saturation, 100),
                QColor(0xff, 0xff, 0xff), false};
    case Tone::Tinted:
        return {hsl(h.hue, 70, 228),      hsl(h.hue, 40, 251),
                hsl(h.hue, 50, 242),      hsl(h.hue, 80, 214),
                hsl(h.hue, 45, 180),      QColor(0x1b, 0x1f, 0x24),
                QColor(0x80, 0x86, 0x8f), hsl(h.hue, h.saturation, 88),
                QColor(0xff, 0xff, 0xff), false};
    case Tone::Dark:
        break;
    }
    return {hsl(h.hue, 25, 42),       hsl(h.hue, 20, 30),
            hsl(h.hue, 22, 56),       hsl(h.hue, 30, 70),
            hsl(h.hue, 20, 78),       QColor(0xe8, 0xea, 0xed),
            QColor(0x8c, 0x92, 0x9a), hsl(h.hue, h.saturation, 150),
            QColor(0x10, 0x12, 0x14), true};
}

// Rules for windows and controls only. Item views and their headers get no rule at all: a grid
// paints its own cell and header colours, which any view rule would override, and a rule on
// view items would be looked up for every cell of a 100,000-row table. Labels get a colour but
// no background, so labels laid over pictures stay transparent.
constexpr const char* sheetTemplate = R"(/* %NAME% */
QWidget { font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Microsoft YaHei", sans-serif; }
QWidget:window { background-color: %WINDOW%; }
QLabel, QCheckBox, QRadioButton, QToolButton { color: %TEXT%; }
QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: %MUTED%; }
QLabel[hyperlink="true"] { color: %ACCENT%; text-decoration: underline; }
QPushButton { background-color: %BUTTON%; color: %TEXT%; border: 1px solid %BORDER%; border-radius: 4px; padding: 4px 14px; }
QPushButton:hover { background-color: %HOVER%; border-color: %ACCENT%; }
QPushButton:pressed, QPushButton:checked { background-color: %ACCENT%; color: %ACCENTTEXT%; border-color: %ACCENT%; }
QPushButton:default { border-color: %ACCENT%; }
QPushButton:disabled { color: %MUTED%; border-color: %BORDER%; }
QLineEdit, QComboBox, QAbstractSpinBox, QTextEdit, QPlainTextEdit {
  background-color: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; border-radius: 4px; padding: 2px 6px;
  selection-background-color: %ACCENT%; selection-color: %ACCENTTEXT%; }
QLineEdit { lineedit-password-character: 42; }
QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus, QTextEdit:focus, QPlainTextEdit:focus { border-color: %ACCENT%; }
QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled { color: %MUTED%; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px; border: none; }
QComboBox::down-arrow { image: url(%ARROW%); }
QComboBox QAbstractItemView { background-color: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%;
  selection-background-color: %ACCENT%; selection-color: %ACCENTTEXT%; }
QTabWidget::pane { border: 1px solid %BORDER%; top: -1px; }
QTabBar::tab { background-color: %BUTTON%; color: %TEXT%; border: 1px solid %BORDER%; border-bottom: none;
  border-top-left-radius: 4px; border-top-right-radius: 4px; padding: 5px 14px; margin-right: 2px; }
QTabBar::tab:selected { background-color: %SURFACE%; border-top: 2px solid %ACCENT%; }
QTabBar::tab:hover:!selected { background-color: %HOVER%; }
QGroupBox { color: %TEXT%; border: 1px solid %BORDER%; border-radius: 4px; margin-top: 1.2em; padding-top: 4px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }
QProgressBar { background-color: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; border-radius: 4px; text-align: center; }
QProgressBar::chunk { background-color: %ACCENT%; border-radius: 3px; }
QMenuBar { background-color: %WINDOW%; color: %TEXT%; }
QMenuBar::item:selected { background-color: %HOVER%; }
QMenu { background-color: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; }
QMenu::item:selected { background-color: %ACCENT%; color: %ACCENTTEXT%; }
QMenu::item:disabled { color: %MUTED%; }
QMenu::separator { height: 1px; background-color: %BORDER%; margin: 4px 8px; }
QToolBar { background-color: %WINDOW%; border: none; }
QStatusBar { background-color: %WINDOW%; color: %TEXT%; }
QToolTip { background-color: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; }
)";

QString skinName(int skinNumber)
{
    const int index = skinNumber - 1;
    return QStringLiteral("%1 %2").arg(QLatin1String(hues[index / 3].name),
                                       QLatin1String(toneNames[index % 3]));
}

QString fillTemplate(const QString& name, const SkinColours& c)
{
    const std::array<std::pair<const char*, QColor>, 9> placeholders{{
        {"%WINDOW%", c.window},
        {"%SURFACE%", c.surface},
        {"%BUTTON%", c.button},
        {"%HOVER%", c.hover},
        {"%BORDER%", c.border},
        {"%TEXT%", c.text},
        {"%MUTED%", c.mutedText},
        {"%ACCENTTEXT%", c.accentText},
        {"%ACCENT%", c.accent},
    }};
    QString sheet = QString::fromLatin1(sheetTemplate);
    sheet.replace(QLatin1String("%NAME%"), name);
    for (const auto& [slot, colour] : placeholders)
        sheet.replace(QLatin1String(slot), colour.name());
    sheet.replace(QLatin1String("%ARROW%"), c.dark ? QLatin1String(":/skin/skin-arrow-light.xpm")
                                                   : QLatin1String(":/skin/skin-arrow-dark.xpm"));
    return sheet;
}

bool isSkinNumber(int skinNumber)
{
    return skinNumber >= 1 && skinNumber <= skinCount;
}

// Hidden files are an attribute on Windows. Elsewhere only a leading dot hides a file, and the
// library keeps its name, so there is nothing to set.
void markHidden(const QString& path)
{
#ifdef Q_OS_WIN
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(native.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
#else
    Q_UNUSED(path);
#endif
}

} // namespace

QString skinStyleSheet(int skinNumber)
{
    if (!isSkinNumber(skinNumber))
        return {};
    const int index = skinNumber - 1;
    const Tone tone = static_cast<Tone>(index % 3);
    return fillTemplate(skinName(skinNumber), coloursOf(hues[index / 3], tone));
}

QByteArray skinLibraryImage()
{
    QJsonArray skins;
    for (int number = 1; number <= skinCount; ++number)
        skins.append(QJsonObject{{QStringLiteral("number"), number},
                                 {QStringLiteral("name"), skinName(number)},
                                 {QStringLiteral("styleSheet"), skinStyleSheet(number)}});
    const QJsonObject library{{QStringLiteral("format"), QStringLiteral("Tavrelbook skin library")},
                              {QStringLiteral("version"), 1},
                              {QStringLiteral("engine"), QStringLiteral("Qt style sheets")},
                              {QStringLiteral("skins"), skins}};
    return QJsonDocument(library).toJson(QJsonDocument::Indented);
}

void ensureSkinLibrary(const QString& programDirectory)
{
    const QString path = QDir(programDirectory).filePath(skinLibraryFileName);
    // A dangling link counts as a file here too: it is not ours to replace.
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return;
    // Written aside and renamed into place, so a failed write leaves no half a library behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(skinLibraryImage());
    if (!file.commit())
        return;
    markHidden(path);
}

void applySkin(int skinNumber)
{
    ensureSkinLibrary(System::programDirectory());
    const QString sheet = skinStyleSheet(skinNumber);
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (sheet.isEmpty() || !application)
        return;
    application->setStyleSheet(sheet);
}
