#pragma once

#include <functional>

class QDialog;
class QWidget;

// Every window the program runs modally goes through here. A window runs modal to the window
// that opened it (window-modal, so a window that is not modal, opened from it, still takes
// input), or application-modal when there is none. Tests replace the blocking run with their
// own driver.
namespace Modal {

// Returns when the dialog has closed; its result.
int exec(QDialog* dialog, QWidget* modalTo = nullptr);

// Test seam: while set, exec hands the dialog to this function instead of blocking. The function
// may drive the dialog and close it; exec returns its result.
void setRunnerForTests(std::function<int(QDialog*)> runner);

} // namespace Modal
