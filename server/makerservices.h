#pragma once

#include <QString>
#include <optional>

// The server's calls to the maker's web server (the brand host of the
// installation settings, "HostMarke"): the public-address page and the
// version file of the server program.
namespace kalvero::server {

// The brand host's base address without a trailing "/", empty when the
// installation names none.
QString makerBaseAddress(const QString &programFolder);

// The public address on the page: the text after the marker "ADR" that
// follows the first "IP", up to the next "</". Empty when the page holds none.
QString publicAddressFromPage(const QString &page);

// The page at the address, or nothing when it cannot be fetched in time.
// Runs a local event loop until the answer is in.
std::optional<QByteArray> fetchPage(const QString &address, int timeoutMs = 10000);

// The version named by the version file (ini text, section [KalveroServer],
// key Version) when it is newer than the running program's.
std::optional<QString> newerVersion(const QByteArray &versionFile, const QString &currentVersion);

} // namespace kalvero::server
