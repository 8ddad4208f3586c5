#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Ed25519 signatures of update archives (libsodium's multi-part form, Ed25519ph, so an archive is
// read in pieces rather than whole). Keys and signatures travel as base64 text: the public key in
// the settings, the signature in a file published beside the archive.
namespace UpdateSignature {

// The signature file beside a remote or local archive: its name plus ".sig".
QString signaturePathOf(const QString& archivePath);

// Checks a file against a signature text and a public key (both base64). A missing or malformed
// key or signature fails like a wrong one.
Outcome verifyFile(const QString& path, const QByteArray& signature, const QString& publicKey);

struct KeyPair
{
    QByteArray publicKey; // base64, for the settings
    QByteArray secretKey; // base64, kept by the publisher only
};
std::optional<KeyPair> makeKeyPair();
// The base64 signature of a file, nothing when the key is malformed or the file unreadable.
std::optional<QByteArray> signFile(const QString& path, const QByteArray& secretKey);

} // namespace UpdateSignature
