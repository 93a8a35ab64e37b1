// SignatureVerifier over the system's own cryptography (CNG).
#pragma once

#include "ports/SignatureVerifier.h"

namespace quellox {

class CngVerifier : public SignatureVerifier {
 public:
  bool Verify(std::string_view publicKey, std::string_view data, std::string_view signature) override;
};

}  // namespace quellox
