#pragma once

#include <functional>

class QWidget;

// Runs `action` once from the event loop, after `widget` has next been painted and the window
// handed to the screen: work the user should not wait for before seeing the window.
void afterNextPaint(QWidget* widget, std::function<void()> action);

// For the benchmark, which times what a user waits for: when the environment variable
// TAVRELBOOK_PAINT_MARKS names a file, appends "<what> <steady clock in ns>" to it after the
// widget's next paint. Does nothing otherwise.
void markNextPaint(QWidget* widget, const char* what);
