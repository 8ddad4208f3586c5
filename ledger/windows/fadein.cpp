/*
 * Fades a window in by raising its opacity from transparent in steps, with a pause after each,
 * once it is shown; outside the NT family it is simply shown.
 */
#include "fadein.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>

bool isWindowsNtFamily()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

std::vector<int> fadeInOpacities(int speed)
{
    std::vector<int> opacities;
    if (speed < 1)
        return opacities;
    for (int v = 1; v <= speed * 4; ++v)
        opacities.push_back(static_cast<int>((64.0 / speed) * v - 1)); // truncated toward zero
    return opacities;
}

void setWindowAlpha(QWidget* window, int opacity)
{
    if (!isWindowsNtFamily() || !window)
        return;
    window->setWindowOpacity(std::clamp(opacity, 0, 255) / 255.0);
}

void fadeInWindow(QWidget* window, int speed)
{
    window->hide();
    if (!isWindowsNtFamily()) {
        window->show();
        return;
    }
    setWindowAlpha(window, 0);
    window->show();
    for (const int opacity : fadeInOpacities(speed)) {
        setWindowAlpha(window, opacity);
        QApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(speed));
    }
    // Truncation can leave the last step short of 255, so full opacity is set at the end.
    setWindowAlpha(window, 255);
}
