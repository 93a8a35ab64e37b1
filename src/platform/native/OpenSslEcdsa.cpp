/*
 * Converts ECDSA signatures between the fixed 64-byte form, r followed by s, and the DER form that
 * OpenSSL works with. Both directions go through an ECDSA_SIG object.
 */
#include "platform/native/OpenSslEcdsa.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

namespace quellox {

namespace {

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::string DerFromRs(std::string_view rs) {
  if (rs.size() != 2 * kScalarBytes) {
    return std::string();
  }
  SignaturePtr signature(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(Bytes(rs), kScalarBytes, nullptr);
  BIGNUM* s = BN_bin2bn(Bytes(rs.substr(kScalarBytes)), kScalarBytes, nullptr);
  if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
    // ECDSA_SIG_set0 takes over r and s only when it succeeds, so on this path they are still ours
    // to free. BN_free accepts null.
    BN_free(r);
    BN_free(s);
    return std::string();
  }
  unsigned char* der = nullptr;
  // As der is null, OpenSSL allocates the buffer, which must go back through OPENSSL_free.
  const int length = i2d_ECDSA_SIG(signature.get(), &der);
  if (length <= 0) {
    return std::string();
  }
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

std::string RsFromDer(std::string_view der) {
  const unsigned char* cursor = Bytes(der);
  SignaturePtr signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
  std::string rs(2 * kScalarBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(rs.data());
  constexpr int kPadded = static_cast<int>(kScalarBytes);
  // DER drops leading zeros, so the padding restores them: r = 5 becomes 31 zero bytes and 0x05. A
  // number too large for 32 bytes fails here.
  if (!signature || BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), out, kPadded) != kPadded ||
      BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), out + kScalarBytes, kPadded) != kPadded) {
    return std::string();
  }
  return rs;
}

}  // namespace quellox
