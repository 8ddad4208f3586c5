#pragma once

#include <QByteArray>
#include <QString>

// The program's skins. The skin engine is Qt's style sheet engine; the program carries its skins
// as style sheets, numbered 1 to skinCount. The skin library file "SkinH_EL.dll" beside the program
// holds the same set as a JSON document (see skinLibraryImage), so the set can be read outside the
// program; the skin applied always comes from the carried set, so a stale or foreign library file
// can never change the program's look.

inline constexpr int skinCount = 33;
inline constexpr int loginSkinNumber = 13;
inline const QString skinLibraryFileName = QStringLiteral("SkinH_EL.dll");

// The style sheet of one skin; empty for a number outside 1..skinCount.
QString skinStyleSheet(int skinNumber);

// The carried library image: UTF-8 JSON, an object with "format" ("Tavrelbook skin library"),
// "version" (1), "engine" ("Qt style sheets") and "skins", an array of skinCount objects, each with
// "number", "name" and "styleSheet".
QByteArray skinLibraryImage();

// Writes the library image to programDirectory/SkinH_EL.dll when no such file exists and marks it
// hidden. An existing file is never touched, whatever it holds. Failures are silent.
void ensureSkinLibrary(const QString& programDirectory);

// Makes sure the library file exists, then applies the skin to the whole application. A number
// outside 1..skinCount, like every other failure, changes nothing and reports nothing.
void applySkin(int skinNumber);
