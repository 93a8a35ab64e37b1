// The verifier's contract and the signed database update, on the system's CNG.
#include <gtest/gtest.h>

#include "SignedUpdateTable.h"
#include "VerifierContract.h"
#include "platform/win32/adapters/CngVerifier.h"
#include "platform/win32/adapters/Win32Locale.h"

namespace quellox {
namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(Cng, VerifierContract, CngVerifier);

class SignedUpdateOnCng : public ::testing::TestWithParam<SignedUpdateCase> {};

TEST_P(SignedUpdateOnCng, ReplacesTheDatabaseOnlyWhenATrustedKeySignedANewerOne) {
  CngVerifier verifier;
  Win32Locale locale;
  RunSignedUpdateCase(verifier, locale, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedUpdateOnCng, ::testing::ValuesIn(SignedUpdateCases()), SignedUpdateName);

}  // namespace
}  // namespace quellox
