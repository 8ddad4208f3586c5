/*
 * Signs and verifies files with libsodium's multi-part signing interface, streaming each file
 * through a signing state in 64 KiB pieces so it is never held in memory whole. Keys and
 * signatures enter and leave as base64 text, and decodeExact turns them into raw bytes of exactly
 * the size libsodium expects, so a truncated or padded value fails before any file is read. Each
 * public function first checks that sodium_init has succeeded. verifyFile and signFile share
 * hashFile, which initialises the state itself, so callers pass it uninitialised.
 */
#include "updatesignature.h"

#include <QFile>
#include <array>
#include <sodium.h>

namespace {

bool sodiumReady()
{
    // The function-local static runs sodium_init once per process and caches whether it succeeded;
    // later calls only read the flag.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict base64 of exactly the expected length; surrounding blanks and line ends are allowed.
std::optional<QByteArray> decodeExact(const QByteArray& text, qsizetype length)
{
    // AbortOnBase64DecodingErrors makes a character outside the base64 alphabet fail the decode
    // instead of being skipped; the size check then rejects text that decodes cleanly but to a
    // different number of bytes than expected.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != length)
        return std::nullopt;
    return decoded.decoded;
}

// Feeds the whole file into a signing state; false when it cannot be read.
bool hashFile(const QString& path, crypto_sign_state& state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The state is initialised only once the file is known to be open, so a false return from the
    // open leaves it untouched.
    crypto_sign_init(&state);
    std::array<unsigned char, 64 * 1024> buffer;
    for (;;) {
        const qint64 read = file.read(reinterpret_cast<char*>(buffer.data()), buffer.size());
        // A read error part-way leaves the state half fed, and both callers discard it on false.
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        crypto_sign_update(&state, buffer.data(), static_cast<unsigned long long>(read));
    }
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

namespace UpdateSignature {

QString signaturePathOf(const QString& archivePath)
{
    return archivePath + QStringLiteral(".sig");
}

Outcome verifyFile(const QString& path, const QByteArray& signature, const QString& publicKey)
{
    if (!sodiumReady())
        return Outcome::failure(QStringLiteral("no signature library"));
    const auto key = decodeExact(publicKey.toLatin1(), crypto_sign_PUBLICKEYBYTES);
    if (!key)
        return Outcome::failure(QStringLiteral("no valid update public key set"));
    const auto signatureBytes = decodeExact(signature, crypto_sign_BYTES);
    if (!signatureBytes)
        return Outcome::failure(QStringLiteral("malformed signature"));
    crypto_sign_state state;
    if (!hashFile(path, state))
        return Outcome::failure(QStringLiteral("cannot read ") + path);
    QByteArray signatureCopy = *signatureBytes;
    if (crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(signatureCopy.data()),
                                 bytes(*key)) != 0)
        return Outcome::failure(QStringLiteral("signature does not match"));
    return Outcome::success();
}

std::optional<KeyPair> makeKeyPair()
{
    if (!sodiumReady())
        return std::nullopt;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey;
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    KeyPair pair{QByteArray(reinterpret_cast<const char*>(publicKey.data()), publicKey.size()).toBase64(),
                 QByteArray(reinterpret_cast<const char*>(secretKey.data()), secretKey.size()).toBase64()};
    // Wipes the raw secret key on the stack now that its base64 form is in the pair.
    sodium_memzero(secretKey.data(), secretKey.size());
    return pair;
}

std::optional<QByteArray> signFile(const QString& path, const QByteArray& secretKey)
{
    if (!sodiumReady())
        return std::nullopt;
    auto key = decodeExact(secretKey, crypto_sign_SECRETKEYBYTES);
    if (!key)
        return std::nullopt;
    crypto_sign_state state;
    std::array<unsigned char, crypto_sign_BYTES> signature;
    // Reading and signing are folded into one flag so that the wipe below runs on every path,
    // whether the file was unreadable or signing failed.
    const bool read = hashFile(path, state);
    const bool signedOk =
        read && crypto_sign_final_create(&state, signature.data(), nullptr, bytes(*key)) == 0;
    // Runs before the failure return, so the decoded secret key never outlives the call.
    sodium_memzero(key->data(), static_cast<size_t>(key->size()));
    if (!signedOk)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(signature.data()), signature.size()).toBase64();
}

} // namespace UpdateSignature
