// What the verifier and the update server's signer share on OpenSSL: owners for its
// objects, and the signature's form on the wire, r and s side by side as two 32-byte numbers.
#pragma once

#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quellox {

template <auto Free>
struct OpenSslFreer {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFreer<EVP_PKEY_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFreer<EVP_MD_CTX_free>>;
using SignaturePtr = std::unique_ptr<ECDSA_SIG, OpenSslFreer<ECDSA_SIG_free>>;

inline constexpr std::size_t kScalarBytes = 32;

// OpenSSL reads and writes ECDSA signatures in DER; these turn one form into the other.
// Each returns an empty text when the input is no signature.
std::string DerFromRs(std::string_view rs);
std::string RsFromDer(std::string_view der);

}  // namespace quellox
