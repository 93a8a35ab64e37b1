// Checking the update server operator's signature on a downloaded rule database, with
// the system's own cryptography.
#pragma once

#include <string_view>

namespace quellox {

// ECDSA over the curve P-256 with SHA-256.
class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // publicKey: the uncompressed point, 65 bytes (0x04, X, Y); signature: r and s, 32 bytes
  // each, big-endian. True only when signature is data's signature by that key; any other
  // input (a point off the curve, a signature of another length) is simply false.
  virtual bool Verify(std::string_view publicKey, std::string_view data, std::string_view signature) = 0;
};

}  // namespace quellox
