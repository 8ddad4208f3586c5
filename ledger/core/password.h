#pragma once

#include <QString>

// A stored password is either in the hashed form, which the password change writes (an Argon2id
// string carrying its own random salt), or plain, as a ledger made by another tool may hold it.

// The hashed form of a password; empty when hashing failed.
QString hashPassword(const QString& password);
bool isHashedPassword(const QString& stored);
// Whether a typed password matches a stored one in either form. Case counts.
bool passwordMatches(const QString& typed, const QString& stored);
