#include "screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// A title bar and thin borders as most desktops draw them.
constexpr QMargins typicalFrame(4, 32, 4, 4);

// One axis: the length kept within the room, and the start (of the frame: a window's place is its
// frame's) moved in so that the frame ends within the room.
std::pair<int, int> fitAxis(int start, int length, int roomStart, int roomLength, int before, int after,
                            int minimum)
{
    const int room = roomLength - before - after;
    const int fitted = std::max(std::min(length, room), minimum);
    const int last = roomStart + roomLength - before - fitted - after;
    return {std::max(std::min(start, last), roomStart), fitted};
}

} // namespace

QRect fittedGeometry(const QRect& design, const QRect& available, const QMargins& frame, const QSize& minimum)
{
    const auto [x, width] = fitAxis(design.x(), design.width(), available.x(), available.width(),
                                    frame.left(), frame.right(), minimum.width());
    const auto [y, height] = fitAxis(design.y(), design.height(), available.y(), available.height(),
                                     frame.top(), frame.bottom(), minimum.height());
    return {x, y, width, height};
}

void fitOnScreen(QWidget* window)
{
    const QRect design(window->pos(), window->size());
    const QScreen* screen = QGuiApplication::screenAt(design.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect fitted =
        fittedGeometry(design, screen->availableGeometry(), typicalFrame, window->minimumSizeHint());
    window->resize(fitted.size());
    // A window without a design place of its own is placed by Qt (a dialog over its owner),
    // which keeps it on the screen; only the size is ours to fit.
    if (window->testAttribute(Qt::WA_Moved))
        window->move(fitted.topLeft());
}
