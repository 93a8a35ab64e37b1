/*
 * Makes the key pair for signing published data and signs data with the private key, using
 * OpenSSL. MakeSigningKey builds both halves in memory before it writes either, and hands them to
 * WriteNewFile, which creates files but replaces none. SignWithKeyFile opens the key, checks the
 * file's mode and the key's curve, signs, and turns OpenSSL's DER signature into base64 of its two
 * numbers. Failures come back as an empty optional with a reason in error, in part from OpenSSL's
 * error queue through OpenSslError.
 */
#include "Signing.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "online/Base64.h"
#include "platform/native/OpenSslEcdsa.h"

namespace quellox::server {

namespace {

using BioPtr = std::unique_ptr<BIO, OpenSslFreer<BIO_free>>;
// Lets a unique_ptr close the FILE on each early return; it is not called for a null pointer.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Takes the earliest queued error, usually the closest to the cause, and drops the rest so that a
// later failure does not report them.
std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Creates path with mode and writes bytes; never opens a file that is there already.
bool WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& error) {
  // The mode is given at creation, so a private key's file is not open to others even for a moment
  // before fchmod.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // The umask may take bits away, never add them; fchmod makes the mode exact.
  bool written = fchmod(fd, mode) == 0;
  for (std::size_t done = 0; written && done < bytes.size();) {
    // write may take fewer bytes than asked, so the loop goes on from done; a signal that
    // interrupts it is no failure.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = written && fsync(fd) == 0;
  // Saved because close and unlink may change errno before the message is built.
  const int why = errno;
  close(fd);
  if (!written) {
    error = "cannot write " + path + ": " + std::strerror(why);
    // A partial file left behind would make the next attempt fail on O_EXCL.
    unlink(path.c_str());
  }
  return written;
}

// Copies the bytes out, since data points into memory that the BIO owns and frees.
std::string BioBytes(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// prime256v1 is OpenSSL's name for P-256. Keys on other curves are refused, as their numbers do
// not fit the 32 bytes each that the signature format has.
bool IsP256Key(EVP_PKEY* key) {
  char group[64] = {};
  return EVP_PKEY_is_a(key, "EC") &&
         EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) == 1 &&
         std::strcmp(group, "prime256v1") == 0;
}

}  // namespace

std::optional<MadeKey> MakeSigningKey(const std::string& dir, std::string& error) {
  // A folder that is there already is used as it is, with its mode unchanged.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + dir + ": " + std::strerror(errno);
    return std::nullopt;
  }
  MadeKey made{dir + "/" + kPrivateKeyFile, dir + "/" + kPublicKeyFile, ""};
  // Checked before the key is made: an existing key must not be half replaced.
  for (const std::string& path : {made.PrivateKeyPath, made.PublicKeyPath}) {
    if (access(path.c_str(), F_OK) == 0) {
      error = path + " is there already; a new key goes into another folder";
      return std::nullopt;
    }
  }
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  BioPtr privatePem(BIO_new(BIO_s_mem()));
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the buffer itself, so both paths below have to free it.
  const int derLength = key ? i2d_PUBKEY(key.get(), &der) : -1;
  if (!key || !privatePem || derLength <= 0 ||
      PEM_write_bio_PrivateKey(privatePem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    OPENSSL_free(der);
    error = "cannot make a key: " + OpenSslError();
    return std::nullopt;
  }
  made.PublicKeyText = EncodeBase64(std::string_view(reinterpret_cast<const char*>(der), derLength));
  OPENSSL_free(der);
  if (!WriteNewFile(made.PrivateKeyPath, BioBytes(privatePem.get()), 0600, error)) {
    return std::nullopt;
  }
  if (!WriteNewFile(made.PublicKeyPath, made.PublicKeyText + "\n", 0644, error)) {
    // Without its public half the private key is removed again, so the same folder can be used for
    // another try.
    unlink(made.PrivateKeyPath.c_str());
    return std::nullopt;
  }
  return made;
}

std::optional<std::string> SignWithKeyFile(const std::string& keyPath, std::string_view data, std::string& error) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(keyPath.c_str(), "rb"));
  if (!file) {
    error = "cannot read the signing key " + keyPath + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // As ssh does: a key that others may read may be theirs already, and signing with it
  // would only hide that.
  struct stat info {};
  // Asks the open file, not the path, so the mode belongs to the very file the key is read from.
  // 0600 & 077 is 0 and passes; 0640 leaves 040 and is refused.
  if (fstat(fileno(file.get()), &info) == 0 && (info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    error = "the signing key " + keyPath + " may be read by others (mode " + mode +
            "): make it its owner's alone (chmod 600), and make a new key if others may have read it";
    return std::nullopt;
  }
  KeyPtr key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!key || !IsP256Key(key.get())) {
    error = keyPath + " is no P-256 private key (make one with --make-key)";
    ERR_clear_error();
    return std::nullopt;
  }
  DigestContextPtr context(EVP_MD_CTX_new());
  // The first EVP_DigestSign gets no buffer and reports the largest size the signature may have;
  // the second one signs and sets the real length.
  std::size_t derLength = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &derLength, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) != 1) {
    error = "cannot sign: " + OpenSslError();
    return std::nullopt;
  }
  std::string der(derLength, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &derLength,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    error = "cannot sign: " + OpenSslError();
    return std::nullopt;
  }
  // A DER signature varies in length with its numbers, so the unused end of the buffer is cut off
  // before it is parsed.
  der.resize(derLength);
  const std::string rs = RsFromDer(der);
  if (rs.empty()) {
    error = "cannot sign: " + OpenSslError();
    return std::nullopt;
  }
  return EncodeBase64(rs) + "\n";
}

}  // namespace quellox::server
