/*
 * Answers signature checks by looking the question up in a list of accepted triples, with no
 * cryptography, and records each question whatever the answer.
 */
#include "platform/sim/SimVerifier.h"

#include <algorithm>

namespace quellox {

void SimVerifier::Accept(std::string publicKey, std::string data, std::string signature) {
  accepted_.emplace_back(std::move(publicKey), std::move(data), std::move(signature));
}

bool SimVerifier::Verify(std::string_view publicKey, std::string_view data, std::string_view signature) {
  Calls.push_back({std::string(publicKey), std::string(data), std::string(signature)});
  return std::ranges::any_of(accepted_, [&](const auto& entry) {
    // All three strings must match exactly; until something is accepted the answer is false.
    return std::get<0>(entry) == publicKey && std::get<1>(entry) == data && std::get<2>(entry) == signature;
  });
}

}  // namespace quellox
