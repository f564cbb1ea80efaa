#pragma once

#include "platform/crypto/cryptoerror.h"

#include <QString>

namespace kalvero {

// Salted Argon2id hash in the standard encoded form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), which carries its own cost
// parameters, so a later change of the cost still verifies old hashes.
QString hashPassword(const QString &password);
// False for a wrong password and for anything that is not an Argon2id hash.
bool verifyPassword(const QString &password, const QString &encoded);

} // namespace kalvero
