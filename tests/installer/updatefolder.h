#pragma once

#include <QByteArray>
#include <QString>

// An update as the main program leaves it in the data directory: the archive and its unpacked
// folder, with whichever of the three files are given (an empty content leaves the file out).
bool placeUpdate(const QString& directory, const QByteArray& program, const QByteArray& ledger,
                 const QByteArray& readMe);
