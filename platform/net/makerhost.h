#pragma once

#include <QString>

namespace kalvero::net {

// The base address of one of the maker's hosts from the installation setting key in
// programFolder: "https://" is put in front of a bare host name, a setting that names
// its scheme ("http://127.0.0.1:8080") is taken as it is; no trailing '/'. Empty when
// the setting is empty.
QString makerHostBase(const QString &programFolder, const QString &key);

// Setting of the Ed25519 public key (Base64) that signs the maker's update descriptions.
inline constexpr const char *updateKeySetting = "UpdateSchluessel";

} // namespace kalvero::net
