/*
 * Wraps OpenSSL cipher contexts in an owning pointer that frees them on each way out, exceptions
 * included, and casts QByteArray data to the unsigned char pointers OpenSSL takes.
 */
#pragma once

// Small helpers around OpenSSL's EVP interface, shared by the crypto sources.

#include "platform/crypto/cryptoerror.h"

#include <QByteArray>
#include <memory>
#include <openssl/evp.h>

namespace kalvero::evp {

struct ContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const
    {
        EVP_CIPHER_CTX_free(ctx);
    }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

inline Context newContext()
{
    Context ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw CryptoError(QStringLiteral("Die Verschlüsselung kann nicht vorbereitet werden."));
    return ctx;
}

inline const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// data() detaches a shared array first, so writing through this pointer leaves other copies
// unchanged; resizing the array can make the pointer invalid.
inline unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

} // namespace kalvero::evp
