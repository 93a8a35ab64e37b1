/*
 * Checks a detached signature over downloaded data against a list of key texts. The signature is
 * decoded once; each key is then reduced to its curve point and handed to the verifier until one
 * accepts. A bad signature text fails the whole check, while a bad key is merely passed over.
 */
#include "online/DatabaseSignature.h"

#include <algorithm>

#include "online/Base64.h"
#include "system/StringFunctions.h"

namespace quellox {

namespace {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING of 66 bytes }: all that
// varies in such a key is the point after it.
using namespace std::string_view_literals;
// The sv suffix takes the length from the literal, so the final zero byte counts; a plain C string
// would lose it.
constexpr std::string_view kP256KeyInfoHeader =
    "\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07\x03\x42\x00"sv;
constexpr std::size_t kPointBytes = 65;
constexpr std::size_t kSignatureBytes = 64;

}  // namespace

std::string SignatureUrlOf(const std::string& databaseUrl) { return databaseUrl + kSignatureSuffix; }

std::optional<std::string> PublicKeyPoint(std::string_view keyText) {
  const auto der = DecodeBase64(keyText);
  // The size test comes first, so the index after the header is in range. The returned point keeps
  // its leading 0x04.
  if (!der || der->size() != kP256KeyInfoHeader.size() + kPointBytes || !der->starts_with(kP256KeyInfoHeader) ||
      (*der)[kP256KeyInfoHeader.size()] != '\x04') {
    return std::nullopt;
  }
  return der->substr(kP256KeyInfoHeader.size());
}

std::vector<std::string> SplitKeyList(std::string_view list) {
  std::vector<std::string> keys;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t start = list.find_first_not_of(" \t\r\n,;", at);
    if (start == std::string_view::npos) break;
    // A last key with no separator after it gives npos, which min turns into the end of the list.
    const std::size_t end = std::min(list.find_first_of(" \t\r\n,;", start), list.size());
    keys.emplace_back(list.substr(start, end - start));
    at = end;
  }
  return keys;
}

bool IsSignedByTrustedKey(SignatureVerifier& verifier, const std::vector<std::string>& trustedKeys,
                          std::string_view data, std::string_view signatureText) {
  const auto signature = DecodeBase64(TrimControlAndSpace(signatureText));
  if (!signature || signature->size() != kSignatureBytes) {
    return false;
  }
  // With no keys at all the loop does not run and the answer is false.
  for (const std::string& key : trustedKeys) {
    const auto point = PublicKeyPoint(key);
    if (point && verifier.Verify(*point, data, *signature)) {
      return true;
    }
  }
  return false;
}

}  // namespace quellox
