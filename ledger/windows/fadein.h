#pragma once

#include <vector>

class QWidget;

// The main window fades in where the system draws layered windows (the Windows NT family);
// elsewhere it is shown at once, fully opaque.
bool isWindowsNtFamily();
// The opacities of a fade-in at a speed from 1 to 64: speed × 4 steps.
std::vector<int> fadeInOpacities(int speed);
void fadeInWindow(QWidget* window, int speed);
// Makes a window layered and sets its opacity (0 to 255); nothing outside the NT family.
void setWindowAlpha(QWidget* window, int opacity);
