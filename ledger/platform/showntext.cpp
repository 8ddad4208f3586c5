#include "showntext.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScreen>
#include <QStylePainter>
#include <algorithm>

namespace {

const QString ellipsis = QStringLiteral("…");

// The drop-down stays within this share of the screen's height.
constexpr double popupScreenShare = 0.5;

} // namespace

QString cutForShowing(const QString& text)
{
    if (text.size() <= shownTextLimit)
        return text;
    return text.left(shownTextLimit) + ellipsis;
}

QString oneLineForShowing(const QString& text)
{
    QString shown = cutForShowing(text);
    for (QChar& c : shown) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return shown;
}

QString elidedToWidth(const QFontMetrics& metrics, const QString& line, int width)
{
    const qsizetype room = std::max(width, 0) + 1;
    if (line.size() <= room)
        return metrics.elidedText(line, Qt::ElideRight, width);
    return metrics.elidedText(line.left(room) + ellipsis, Qt::ElideRight, width);
}

void OneLineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = oneLineForShowing(option->text);
}

NameList::NameList(QWidget* parent, int minimumCharacters) : QComboBox(parent)
{
    // Sized by a count of characters, never by the longest name.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(minimumCharacters);
    setItemDelegate(new OneLineDelegate(this));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int itemHeight = fontMetrics().height() + 6;
    const int room = screen ? int(screen->availableGeometry().height() * popupScreenShare) : 300;
    setMaxVisibleItems(std::max(5, room / itemHeight));
}

void NameList::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the current name cut to the room it has.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText =
        elidedToWidth(fontMetrics(), oneLineForShowing(option.currentText), room.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void NameList::showPopup()
{
    QComboBox::showPopup();
    // Styles that drop the list down as a menu size it to every item, up to the whole screen, and
    // a long name widens it to the screen's width: the list keeps to part of the screen and scrolls.
    QWidget* popup = view()->window();
    const QScreen* screen = popup->screen();
    if (popup == window() || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const int heightRoom = int(available.height() * popupScreenShare);
    const int widthRoom = std::max(width(), int(available.width() * popupScreenShare));
    if (popup->height() <= heightRoom && popup->width() <= widthRoom)
        return;
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    QRect shown(popup->geometry().topLeft(),
                QSize(std::min(popup->width(), widthRoom), std::min(popup->height(), heightRoom)));
    // Below the list when there is room, else above it; from its left edge, kept on the screen.
    shown.moveTop(anchor.bottom() + shown.height() <= available.bottom() ? anchor.bottom() + 1
                                                                         : anchor.top() - shown.height());
    shown.moveLeft(std::clamp(anchor.left(), available.left(), available.right() + 1 - shown.width()));
    popup->setGeometry(shown);
    view()->scrollTo(view()->currentIndex(), QAbstractItemView::PositionAtCenter);
}
