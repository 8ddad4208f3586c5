/*
 * Covers the publisher's two steps: makeKeyFile gets a key pair from UpdateSignature and stores
 * the secret half as one line, and signArchive later reads that whole file back and passes it to
 * UpdateSignature::signFile. Each function reports its first failure as an Outcome.
 */
#include "updatekeys.h"

#include "updatesignature.h"

#include <QFile>
#include <QSaveFile>

namespace UpdateKeys {

Outcome makeKeyFile(const QString& secretKeyFile, QByteArray& publicKey)
{
    const auto keys = UpdateSignature::makeKeyPair();
    if (!keys)
        return Outcome::failure(QStringLiteral("cannot make a key pair"));
    QFile file(secretKeyFile);
    // NewOnly makes the open fail when the file already exists, so an earlier secret key is never
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Outcome::failure(secretKeyFile +
                                QStringLiteral(": exists or cannot be made; nothing written"));
    // Owner-only before the key goes in.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(keys->secretKey + '\n') != keys->secretKey.size() + 1 || !file.flush())
        return Outcome::failure(secretKeyFile + QStringLiteral(": ") + file.errorString());
    // The caller's publicKey is assigned only here, after every write succeeded.
    publicKey = keys->publicKey;
    return Outcome::success();
}

Outcome signArchive(const QString& secretKeyFile, const QString& archive)
{
    QFile keyFile(secretKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly))
        return Outcome::failure(secretKeyFile + QStringLiteral(": ") + keyFile.errorString());
    const auto signature = UpdateSignature::signFile(archive, keyFile.readAll());
    if (!signature)
        return Outcome::failure(QStringLiteral("not a secret key, or the archive cannot be read"));
    // QSaveFile replaces the target only on commit, so a failed write keeps any earlier signature
    // file.
    QSaveFile out(UpdateSignature::signaturePathOf(archive));
    if (!out.open(QIODevice::WriteOnly) || out.write(*signature + '\n') != signature->size() + 1 ||
        !out.commit())
        return Outcome::failure(out.fileName() + QStringLiteral(": ") + out.errorString());
    return Outcome::success();
}

} // namespace UpdateKeys
