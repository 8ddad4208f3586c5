#pragma once

#include <QString>

// What the installer does once the main program has been given time to end: put the unpacked
// update (the folder "Tavrelbook软件" in the data directory) in place and start the new program.
namespace InstallSequence {

// Ends this installation's running main program: the program file in the data directory, run
// by this user. Programs of other users or other folders are left alone.
void endMainProgram(const QString& dataDirectory);

// Copies the new program over the old one. Only when that worked: installs the update's ledger
// where none exists (a user's ledger is never replaced), replaces the read-me, deletes the
// archive and starts the new program; a failure in one of these does not stop the next.
// False when the program could not be copied; then nothing in the directory has changed.
bool installUpdate(const QString& dataDirectory);

} // namespace InstallSequence
