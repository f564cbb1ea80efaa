#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace kalvero::server {

// A login name and password as the server keeps them (the password unprotected
// in memory only) or as a client sent them.
struct Credentials
{
    QString user;
    QString password;
};

// True when both given texts equal the stored ones exactly (whole texts, case
// counts), compared in constant time. Empty stored values admit nobody.
bool credentialsMatch(const Credentials &given, const Credentials &stored);

// The name and password of an "Authorization: Basic ..." header value; none
// when the header is missing, of another scheme, or not valid base64 of
// "name:password".
std::optional<Credentials> basicCredentials(std::string_view authorizationHeader);

} // namespace kalvero::server
