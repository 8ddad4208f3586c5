#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>

// The publisher's side of update signatures: a key pair whose secret half lives in a file of its
// own (never on a command line), and the signature file published beside each archive.
namespace UpdateKeys {

// Makes a key pair, writes the secret key to a new owner-only file (an existing file is never
// touched) and returns the public key for the settings' [update] publicKey.
Outcome makeKeyFile(const QString& secretKeyFile, QByteArray& publicKey);
// Writes ARCHIVE.sig beside the archive, signed with the key in secretKeyFile.
Outcome signArchive(const QString& secretKeyFile, const QString& archive);

} // namespace UpdateKeys
