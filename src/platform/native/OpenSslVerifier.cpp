/*
 * Checks an ECDSA signature over SHA-256 with a P-256 key given as a raw point. Verify tests the
 * sizes, builds an OpenSSL key from the point, turns the signature from r and s into DER, and lets
 * OpenSSL hash the data and check it. A step that fails gives false, just as a signature that does
 * not match.
 */
#include "platform/native/OpenSslVerifier.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>

#include "platform/native/OpenSslEcdsa.h"

namespace quellox {

namespace {

// An uncompressed P-256 point: one prefix byte, then x and y with 32 bytes each, 1 + 32 + 32 = 65.
constexpr std::size_t kPointBytes = 65;

using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFreer<EVP_PKEY_CTX_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, OpenSslFreer<OSSL_PARAM_free>>;
using ParamBuilderPtr = std::unique_ptr<OSSL_PARAM_BLD, OpenSslFreer<OSSL_PARAM_BLD_free>>;

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// OpenSSL checks that the point lies on the curve when it takes it.
KeyPtr ImportPoint(std::string_view point) {
  ParamBuilderPtr builder(OSSL_PARAM_BLD_new());
  if (!builder || !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size())) {
    return nullptr;
  }
  // The builder only refers to the point's bytes until this call copies them, so they must stay
  // alive up to here.
  ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
  KeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  return KeyPtr(key);
}

}  // namespace

bool OpenSslVerifier::Verify(std::string_view publicKey, std::string_view data, std::string_view signature) {
  // A refusal leaves its reasons queued on this thread, where the next user of OpenSSL
  // (curl) would take them for its own.
  struct ClearErrors {
    // Declared before the OpenSSL objects below, so it runs after they are freed, on every return.
    ~ClearErrors() { ERR_clear_error(); }
  } clearErrors;
  if (publicKey.size() != kPointBytes || signature.size() != 2 * kScalarBytes) {
    return false;
  }
  const KeyPtr key = ImportPoint(publicKey);
  const std::string der = DerFromRs(signature);
  DigestContextPtr context(EVP_MD_CTX_new());
  if (!key || der.empty() || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return false;
  }
  // Only 1 means a match: 0 is a mismatch and a negative value an error, which a plain test for
  // non-zero would accept.
  return EVP_DigestVerify(context.get(), Bytes(der), der.size(), Bytes(data), data.size()) == 1;
}

}  // namespace quellox
