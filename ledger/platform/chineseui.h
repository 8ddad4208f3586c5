#pragma once

class QApplication;

// Both programs speak Chinese: Qt's own texts (message box buttons, dialogs, the calendar) in
// Chinese, and a font that has Chinese glyphs where the system default may have none.
void useChineseTexts(QApplication& app);
