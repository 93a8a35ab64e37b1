// The operator's signing key: made once, then used by every publish. ECDSA P-256 with
// SHA-256; the signature travels as base64 of r and s (32 bytes each, big-endian), which
// Windows' CNG takes as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellox::server {

// What --make-key writes into its folder.
inline constexpr const char* kPrivateKeyFile = "signing-key.pem";
inline constexpr const char* kPublicKeyFile = "signing-key.pub";

struct MadeKey {
  std::string PrivateKeyPath;
  std::string PublicKeyPath;
  // The text clients are given to trust (base64 of the DER public key).
  std::string PublicKeyText;
};

// Makes a new key pair in dir (created when missing): the private key as PKCS #8 PEM,
// readable by its owner only, and the public key text on one line. Never replaces a
// key that is there. The reason on failure.
std::optional<MadeKey> MakeSigningKey(const std::string& dir, std::string& error);

// The signature line (base64 and a line end) of data by the private key in keyPath;
// nullopt with error set when the key cannot be read or is no P-256 key.
std::optional<std::string> SignWithKeyFile(const std::string& keyPath, std::string_view data, std::string& error);

}  // namespace quellox::server
