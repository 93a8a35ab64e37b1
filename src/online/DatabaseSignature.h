// The update server operator's signature on the public rule database: a detached
// ECDSA P-256 / SHA-256 signature beside the database, r and s in base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/SignatureVerifier.h"

namespace quellox {

// The signature of a database is served beside it, under its name and this.
inline constexpr const char* kSignatureSuffix = ".sig";

// Where the signature of the database at databaseUrl is served.
std::string SignatureUrlOf(const std::string& databaseUrl);

// The curve point of a public key written as an operator's tools write it: the base64
// of its DER SubjectPublicKeyInfo (the body of a "PUBLIC KEY" PEM block). nullopt for
// anything but a P-256 key with an uncompressed point.
std::optional<std::string> PublicKeyPoint(std::string_view keyText);

// The key texts of a list separated by white space, "," or ";".
std::vector<std::string> SplitKeyList(std::string_view list);

// Whether signatureText (base64 of r and s, surrounding white space ignored) is the
// signature of data by one of trustedKeys (key texts; those that are no key count for
// nothing).
bool IsSignedByTrustedKey(SignatureVerifier& verifier, const std::vector<std::string>& trustedKeys,
                          std::string_view data, std::string_view signatureText);

}  // namespace quellox
