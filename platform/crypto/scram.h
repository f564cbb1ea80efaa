#pragma once

#include "platform/crypto/cryptoerror.h"

#include <QByteArray>
#include <QString>

namespace kalvero {

// The SCRAM-SHA-256 verifier that PostgreSQL stores for a login role
// ("SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>", base64 parts), built here on
// the client, so that CREATE ROLE ... PASSWORD carries the verifier and the clear password never
// reaches the server or its statement log. The password is normalised (NFKC) as the server's
// SASLprep does for the characters users type.
QString scramSha256Verifier(const QString &password, const QByteArray &salt, int iterations);
// The same with 16 random salt bytes and the server's default of 4096 iterations.
QString scramSha256Verifier(const QString &password);

} // namespace kalvero
