#include "messagebox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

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

QMessageBox::Icon iconOf(int style)
{
    switch (style & 0xF0) {
    case MessageStyle::Error:
        return QMessageBox::Critical;
    case MessageStyle::Question:
        return QMessageBox::Question;
    case MessageStyle::Warning:
        return QMessageBox::Warning;
    case MessageStyle::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

bool asksYesNo(int style)
{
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
            const Shown shown = r.shown.last();
            r.whileShown(shown);
        }
        if (!r.answers.isEmpty())
            return r.answers.takeFirst();
        return asksYesNo(style) ? MessageAnswer::No : MessageAnswer::Ok;
    }
    QMessageBox box(iconOf(style), QCoreApplication::applicationName(), text,
                    asksYesNo(style) ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    const int result = box.exec();
    if (!asksYesNo(style))
        return MessageAnswer::Ok;
    return result == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

void startRecording()
{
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
    shown.swap(recorder().shown);
    return shown;
}

} // namespace MessageBoxes
