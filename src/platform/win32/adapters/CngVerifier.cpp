#include "platform/win32/adapters/CngVerifier.h"

#include <cstring>
#include <limits>
#include <vector>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

namespace {

constexpr std::size_t kCoordinateBytes = 32;
constexpr std::size_t kPointBytes = 1 + 2 * kCoordinateBytes;
constexpr std::size_t kSignatureBytes = 2 * kCoordinateBytes;
constexpr std::size_t kDigestBytes = 32;

using UniqueAlgorithm = UniqueResource<
    CloseWith<BCRYPT_ALG_HANDLE, [](BCRYPT_ALG_HANDLE handle) { ::BCryptCloseAlgorithmProvider(handle, 0); }>>;
using UniqueKey = UniqueResource<CloseWith<BCRYPT_KEY_HANDLE, ::BCryptDestroyKey>>;
using UniqueHash = UniqueResource<CloseWith<BCRYPT_HASH_HANDLE, ::BCryptDestroyHash>>;

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The CNG functions take their input through non-const pointers but do not write it.
PUCHAR Input(std::string_view bytes) { return reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())); }

// BCryptHash would do it in one call, but only from Windows 10 on.
bool Sha256(std::string_view data, unsigned char (&digest)[kDigestBytes]) {
  UniqueAlgorithm algorithm;
  UniqueHash hash;
  return Succeeded(::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
         Succeeded(::BCryptCreateHash(algorithm.Get(), hash.Put(), nullptr, 0, nullptr, 0, 0)) &&
         Succeeded(::BCryptHashData(hash.Get(), Input(data), static_cast<ULONG>(data.size()), 0)) &&
         Succeeded(::BCryptFinishHash(hash.Get(), digest, kDigestBytes, 0));
}

}  // namespace

bool CngVerifier::Verify(std::string_view publicKey, std::string_view data, std::string_view signature) {
  if (publicKey.size() != kPointBytes || publicKey[0] != '\x04' || signature.size() != kSignatureBytes ||
      data.size() > std::numeric_limits<ULONG>::max()) {
    return false;
  }
  // The public key blob: its header, then X and Y without the point's leading 0x04.
  std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kCoordinateBytes);
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateBytes};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, publicKey.data() + 1, 2 * kCoordinateBytes);

  UniqueAlgorithm algorithm;
  UniqueKey key;
  unsigned char digest[kDigestBytes];
  // CNG takes an ECDSA signature as r and s side by side, as it travels.
  return Succeeded(::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) &&
         Succeeded(::BCryptImportKeyPair(algorithm.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.Put(), blob.data(),
                                         static_cast<ULONG>(blob.size()), 0)) &&
         Sha256(data, digest) &&
         ::BCryptVerifySignature(key.Get(), nullptr, digest, kDigestBytes, Input(signature),
                                 static_cast<ULONG>(signature.size()), 0) == 0;
}

}  // namespace quellox
