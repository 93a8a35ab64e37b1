// SignatureVerifier over OpenSSL, for the native build and its tests.
#pragma once

#include "ports/SignatureVerifier.h"

namespace quellox {

class OpenSslVerifier : public SignatureVerifier {
 public:
  bool Verify(std::string_view publicKey, std::string_view data, std::string_view signature) override;
};

}  // namespace quellox
