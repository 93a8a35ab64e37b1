// What every SignatureVerifier must do, as one typed suite: each adapter's test program
// instantiates it with its own type (INSTANTIATE_TYPED_TEST_SUITE_P).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SigningVectors.h"
#include "online/Base64.h"
#include "online/DatabaseSignature.h"

namespace quellox {

// Holds each signature verifier to the same answers: true for a genuine signature, false for
// anything altered, cut, lengthened or out of range. The fixture creates a new Verifier for each
// test, so the type needs a default constructor. The tests decode the shared vectors into raw key
// points and signatures and hand those to Verify.
template <typename Verifier>
class VerifierContract : public ::testing::Test {
 protected:
  Verifier verifier_;
};

TYPED_TEST_SUITE_P(VerifierContract);

TYPED_TEST_P(VerifierContract, TakesOnlyTheSignatureOfThoseBytesByThatKey) {
  const std::string keyA = *PublicKeyPoint(vectors::kKeyA);
  const std::string keyB = *PublicKeyPoint(vectors::kKeyB);
  const std::string newer = vectors::kNewer;
  const std::string byA = *DecodeBase64(vectors::kNewerByA);
  std::string changed = newer;
  // Turns the "e" of "new" into "d", leaving the length as it was.
  changed[8] ^= 1;
  std::string keyOffCurve = keyA;
  // Byte 64 is the last of the 65-byte point (mark, X, Y), so X keeps its value while Y no longer
  // fits it.
  keyOffCurve[64] ^= 1;
  std::string flipped = byA;
  // Byte 40 lies in s, the second 32 bytes of the signature; r stays intact.
  flipped[40] ^= 0x10;
  struct Case {
    const char* Name;
    std::string Key;
    std::string Data;
    std::string Signature;
    bool Valid;
  };
  // ECDSA needs r and s between 1 and the group order less one, which the all-zero and all-0xFF
  // rows miss from either side.
  const Case cases[] = {
      {"Genuine", keyA, newer, byA, true},
      {"GenuineBySecondKey", keyB, newer, *DecodeBase64(vectors::kNewerByB), true},
      {"OneByteOfTheDataChanged", keyA, changed, byA, false},
      {"OneBitOfTheSignatureChanged", keyA, newer, flipped, false},
      {"AnotherKeysSignature", keyA, newer, *DecodeBase64(vectors::kNewerByB), false},
      {"AnotherDatabasesSignature", keyA, newer, *DecodeBase64(vectors::kOlderByA), false},
      {"EmptySignature", keyA, newer, "", false},
      {"TruncatedSignature", keyA, newer, byA.substr(0, 63), false},
      {"LongerSignature", keyA, newer, byA + '\0', false},
      {"ZeroSignature", keyA, newer, std::string(64, '\0'), false},
      {"SignatureAboveTheGroupOrder", keyA, newer, std::string(64, '\xFF'), false},
      {"KeyOffTheCurve", keyOffCurve, newer, byA, false},
      {"KeyCut", keyA.substr(0, 64), newer, byA, false},
      {"CompressedKeyMark", '\x02' + keyA.substr(1), newer, byA, false},
      {"EmptyKey", "", newer, byA, false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(this->verifier_.Verify(test.Key, test.Data, test.Signature), test.Valid) << test.Name;
  }
}

TYPED_TEST_P(VerifierContract, ReadsTheWholeDataNotUpToAZeroByte) {
  const std::string keyA = *PublicKeyPoint(vectors::kKeyA);
  const std::string byA = *DecodeBase64(vectors::kNewerByA);
  // A verifier that took the data as a C string would stop at the added zero, see just the signed
  // text and accept it.
  EXPECT_FALSE(this->verifier_.Verify(keyA, std::string(vectors::kNewer) + '\0', byA));
  EXPECT_FALSE(this->verifier_.Verify(keyA, std::string(vectors::kNewer) + std::string(1 << 20, 'x'), byA));
}

REGISTER_TYPED_TEST_SUITE_P(VerifierContract, TakesOnlyTheSignatureOfThoseBytesByThatKey,
                            ReadsTheWholeDataNotUpToAZeroByte);

}  // namespace quellox
