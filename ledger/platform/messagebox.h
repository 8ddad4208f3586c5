#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// Message box styles as the windows name them: a button set plus an icon.
namespace MessageStyle {
constexpr int Plain = 0;
constexpr int YesNo = 4;
constexpr int Error = 16;
constexpr int Question = 32;
constexpr int Warning = 48;
constexpr int Information = 64;
constexpr int QuestionYesNo = Question | YesNo;
} // namespace MessageStyle

enum class MessageAnswer { Ok, Yes, No };

// Every message box of the program goes through here. Production shows a QMessageBox with the
// style's mark and buttons and the program's title; a test records instead, queues the answers
// and reads back each text and style shown.
namespace MessageBoxes {

MessageAnswer show(const QString& text, int style, QWidget* parent = nullptr);

// The box that show() runs when not recording: a flat mark drawn in the skin's manner for the
// style (none for a plain box), 是 and 否 or 确定, and no pictures on the buttons.
std::unique_ptr<QMessageBox> build(const QString& text, int style, QWidget* parent = nullptr);

struct Shown
{
    QString text;
    int style;
};

// Test seam. While recording, nothing is shown: each box takes the next queued answer, or Ok
// (No for a yes-or-no box) when none is queued.
void startRecording();
void stopRecording();
void queueAnswer(MessageAnswer answer);
// Runs while each recorded box stands, as a user may act behind it; until recording starts or stops.
void whileShown(std::function<void(const Shown&)> action);
QList<Shown> takeShown();

} // namespace MessageBoxes
