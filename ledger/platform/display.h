#pragma once

// Qt ends a program that has no screen with an abort and a message of its own. Both programs look
// before they start Qt and, without a display, say so plainly in Chinese and English.
// A display: DISPLAY (X11), WAYLAND_DISPLAY, or QT_QPA_PLATFORM naming a platform of its own
// (offscreen, for example).
bool hasDisplay();
// The line printed instead, ending in a newline.
const char* noDisplayMessage();
