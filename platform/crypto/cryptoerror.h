#pragma once

#include "platform/app/error.h"

namespace kalvero {

// A value that cannot be decrypted (tampered, wrong key), a missing or broken
// key, or a failure of the crypto library.
class CryptoError : public Error
{
public:
    using Error::Error;
};

} // namespace kalvero
