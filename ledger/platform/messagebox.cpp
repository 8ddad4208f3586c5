/*
 * Every message box goes through show(). Outside a test it builds a QMessageBox with a painted
 * flat mark in place of the style's icon, runs it modally and maps the result to a MessageAnswer.
 * While the one static recorder is on, show() instead logs the text and style, runs the test's
 * callback and returns a queued answer. A style number carries the button set in its low four bits
 * and the icon kind in its high four bits; asksYesNo and markOf each read their half.
 */
#include "messagebox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <optional>

namespace {

// Decides whether show() reaches the screen at all; startRecording and stopRecording always
// replace it whole.
struct Recorder
{
    bool recording = false;
    QList<MessageAnswer> answers;
    QList<MessageBoxes::Shown> shown;
    std::function<void(const MessageBoxes::Shown&)> whileShown;
};

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

// The style's mark, drawn flat like the skin: a filled disc with a white sign. The styles' own
// message icons are bevelled pictures from another era that clash with the skin.
struct Mark
{
    QColor colour;
    QString sign;
};

std::optional<Mark> markOf(int style)
{
    // The icon kind sits in the high four bits, so QuestionYesNo (36) masks to Question (32);
    // Plain, YesNo alone and any unknown kind give no mark.
    switch (style & 0xF0) {
    case MessageStyle::Error:
        return Mark{QColor(0xd9, 0x48, 0x3b), QStringLiteral("×")};
    case MessageStyle::Question:
        return Mark{QColor(0x2f, 0x7c, 0xd6), QStringLiteral("?")};
    case MessageStyle::Warning:
        return Mark{QColor(0xe0, 0x9a, 0x1f), QStringLiteral("!")};
    case MessageStyle::Information:
        return Mark{QColor(0x2f, 0x7c, 0xd6), QStringLiteral("i")};
    default:
        return std::nullopt;
    }
}

QPixmap flatMark(const Mark& mark)
{
    constexpr int side = 32;
    // Drawn at device resolution so the 32-pixel disc stays sharp on a scaled screen (ratio 2
    // gives a 64×64 backing); with no QGuiApplication the ratio falls back to 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark.colour);
    // Inset by one pixel so the antialiased edge of the disc is not clipped.
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, mark.sign);
    return pixmap;
}

bool asksYesNo(int style)
{
    // Only the low four bits name the buttons: 36 & 0x0F is 4, a yes-or-no box, while Error (16)
    // gives 0 and an Ok box.
    return (style & 0x0F) == MessageStyle::YesNo;
}

} // namespace

namespace MessageBoxes {

MessageAnswer show(const QString& text, int style, QWidget* parent)
{
    Recorder& r = recorder();
    if (r.recording) {
        r.shown.append({text, style});
        if (r.whileShown) {
            // A copy is passed, so the callback still holds a valid value if it calls takeShown,
            // which swaps the list out.
            const Shown shown = r.shown.last();
            r.whileShown(shown);
        }
        if (!r.answers.isEmpty())
            return r.answers.takeFirst();
        // With nothing queued, an unscripted question is declined and any other box is
        // acknowledged.
        return asksYesNo(style) ? MessageAnswer::No : MessageAnswer::Ok;
    }
    const std::unique_ptr<QMessageBox> box = build(text, style, parent);
    const int result = box->exec();
    // An Ok-only box reports Ok whatever exec returned.
    if (!asksYesNo(style))
        return MessageAnswer::Ok;
    // Any result but Yes, closing the box included, counts as No.
    return result == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::unique_ptr<QMessageBox> build(const QString& text, int style, QWidget* parent)
{
    // NoIcon keeps the style's own picture from showing; the window title is the application name.
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
        asksYesNo(style) ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    if (const std::optional<Mark> mark = markOf(style))
        box->setIconPixmap(flatMark(*mark));
    // Some desktops' styles put pictures on 是, 否 and 确定; the skin's buttons carry text only.
    for (QAbstractButton* button : box->buttons())
        button->setIcon(QIcon());
    return box;
}

void startRecording()
{
    // A fresh Recorder drops answers, records and a callback left from an earlier test.
    recorder() = Recorder{true, {}, {}, {}};
}

void stopRecording()
{
    recorder() = Recorder{};
}

void queueAnswer(MessageAnswer answer)
{
    recorder().answers.append(answer);
}

void whileShown(std::function<void(const Shown&)> action)
{
    recorder().whileShown = std::move(action);
}

QList<Shown> takeShown()
{
    QList<Shown> shown;
    // The records are handed over and the list left empty, so each call sees only the boxes shown
    // since the previous call.
    shown.swap(recorder().shown);
    return shown;
}

} // namespace MessageBoxes
