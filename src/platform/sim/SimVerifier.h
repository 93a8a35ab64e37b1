// A signature checker for the simulated platform: it takes exactly the signatures a test
// told it of, and remembers what it was asked.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "ports/SignatureVerifier.h"

namespace quellox {

class SimVerifier : public SignatureVerifier {
 public:
  // From now on, signature is data's signature by publicKey.
  void Accept(std::string publicKey, std::string data, std::string signature);
  bool Verify(std::string_view publicKey, std::string_view data, std::string_view signature) override;

  struct Call {
    std::string PublicKey;
    std::string Data;
    std::string Signature;
  };
  std::vector<Call> Calls;

 private:
  std::vector<std::tuple<std::string, std::string, std::string>> accepted_;
};

}  // namespace quellox
