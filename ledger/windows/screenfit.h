#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// A window opens at its design place (of its frame, as Qt places windows) and size unless that
// would put part of it off the screen:
// then it is made smaller, down to what its layout needs, and moved in from its design place.
// The frame is the window manager's title bar and borders, which are not known before the
// window is shown; a typical frame is reserved.
QRect fittedGeometry(const QRect& design, const QRect& available, const QMargins& frame,
                     const QSize& minimum = {});

// Applies fittedGeometry to a window not yet shown, on the screen its design place lies on; a
// window never moved from code keeps the place Qt gives it.
void fitOnScreen(QWidget* window);
