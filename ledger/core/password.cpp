/*
 * Hashes new passwords into libsodium's Argon2id string form and checks a typed password against a
 * stored one in that form or in plain text.
 */
#include "password.h"

#include <sodium.h>

namespace {

const QString hashedPrefix = QStringLiteral("$argon2id$");

bool sodiumReady()
{
    // sodium_init runs once per process; if it fails, hashing gives an empty text and no hashed
    // password ever matches.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString hashPassword(const QString& password)
{
    if (!sodiumReady())
        return {};
    const QByteArray bytes = password.toUtf8();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(hashed);
}

bool isHashedPassword(const QString& stored)
{
    return stored.startsWith(hashedPrefix);
}

bool passwordMatches(const QString& typed, const QString& stored)
{
    // Stored text without the Argon2id prefix is compared as plain text, exactly.
    if (!isHashedPassword(stored))
        return typed == stored;
    if (!sodiumReady())
        return false;
    const QByteArray hashed = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hashed.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}
