// The Windows transport's decisions on the simulator playing what Wine cannot: Windows 7's
// WinHTTP, a proxy that asks for the user's logon, a network reached only through the
// proxy that a configuration script names.
#include <gtest/gtest.h>

#include "online/HttpSessionSteps.h"
#include "platform/sim/SimHttpSession.h"

namespace quellox {
namespace {

constexpr OsVersion kWindows7{6, 1};
constexpr OsVersion kWindows10{10, 0};
const std::string kPacUrl = "http://wpad.corp/proxy.pac";
const std::string kProxy = "proxy.corp:8080";

// Status is the final answer, with nullopt standing for none. Sends counts each time the request
// went out, so a repeat with the user's logon adds one.
struct StepsCase {
  const char* Name;
  SimNetwork Network;
  std::optional<int> Status;
  int Sends;
};

class SendThroughStepsTable : public ::testing::TestWithParam<StepsCase> {};

// Checking the number of sends as well as the status catches a needless repeat, which would leave
// the status unchanged.
TEST_P(SendThroughStepsTable, RequestSucceedsWhereWindowsLetsIt) {
  SimHttpSession session(GetParam().Network);
  EXPECT_EQ(SendThroughSteps(session), GetParam().Status);
  EXPECT_EQ(session.Sends(), GetParam().Sends);
}

SimNetwork Network(OsVersion version) { return SimNetwork{.Version = version}; }

SimNetwork Tls12Only(OsVersion version) {
  SimNetwork network = Network(version);
  network.ServerNeedsTls12 = true;
  return network;
}

// The proxy is the one way out, and User.Proxy stays unset, so it can be learned just from the
// script. The script itself is found either by detection on the network or through the address in
// the user's settings.
SimNetwork ScriptOnly(OsVersion version, bool detect) {
  SimNetwork network = Network(version);
  if (detect) {
    network.User.AutoDetect = true;
    network.Wpad = true;
  } else {
    network.User.AutoConfigUrl = kPacUrl;
  }
  network.RequiredProxy = kProxy;
  network.ScriptProxy = kProxy;
  return network;
}

// With takesLogon false the proxy goes on refusing after it has been given the logon, so the
// request must end with its 407.
SimNetwork ManualProxy(OsVersion version, bool wantsLogon, bool takesLogon = true) {
  SimNetwork network = Network(version);
  network.User.Proxy = kProxy;
  network.RequiredProxy = kProxy;
  network.ProxyWantsLogon = wantsLogon;
  network.ProxyTakesLogon = takesLogon;
  return network;
}

// Takes the network by value, so the caller's description stays as it was.
SimNetwork WithLogon(SimNetwork network) {
  network.ProxyWantsLogon = true;
  return network;
}

// A proxy that wants a logon costs one extra send: the first is answered with 407, the second
// carries the logon. If that is refused too, the 407 is returned after 2 sends and there is no
// third. Finding the proxy through a script adds no send, as those rows expect 1 without a logon.
INSTANTIATE_TEST_SUITE_P(
    Networks, SendThroughStepsTable,
    ::testing::Values(StepsCase{"Tls12ServerOnWindows7", Tls12Only(kWindows7), 200, 1},
                      StepsCase{"Tls12ServerOnWindows10", Tls12Only(kWindows10), 200, 1},
                      StepsCase{"ProxyAsksForTheLogonThenAnswers", ManualProxy(kWindows10, true), 200, 2},
                      StepsCase{"ProxyRefusingTheLogonIsAskedOnce", ManualProxy(kWindows10, true, false), 407, 2},
                      StepsCase{"ManualProxyOnWindows7", ManualProxy(kWindows7, false), 200, 1},
                      StepsCase{"ManualProxyWithLogonOnWindows7", ManualProxy(kWindows7, true), 200, 2},
                      StepsCase{"ScriptOnlyProxyOnWindows7", ScriptOnly(kWindows7, false), 200, 1},
                      StepsCase{"DetectedProxyOnWindows7", ScriptOnly(kWindows7, true), 200, 1},
                      StepsCase{"ScriptOnlyProxyWithLogonOnWindows7", WithLogon(ScriptOnly(kWindows7, false)), 200, 2},
                      StepsCase{"ScriptOnlyProxyOnWindows10", ScriptOnly(kWindows10, false), 200, 1},
                      StepsCase{"DirectOnWindows10", Network(kWindows10), 200, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

// Windows 7 refuses the TLS 1.3 flag it does not know, and takes 1.0 to 1.2 on the retry.
TEST(HttpSessionStepsTest, TlsFlagsRefusedOnceAreAskedAgainWithoutTheNewest) {
  // The first try asks for kAllTls and is refused. The second asks for what FewerProtocols leaves
  // of it, TLS 1.0 to 1.2, and is accepted, hence 2 tries.
  SimHttpSession windows7(Tls12Only(kWindows7));
  ASSERT_EQ(SendThroughSteps(windows7), 200);
  EXPECT_EQ(windows7.ProtocolTries(), 2);
  EXPECT_EQ(windows7.Protocols(), kTls10 | kTls11 | kTls12);

  SimHttpSession windows10(Network(kWindows10));
  ASSERT_EQ(SendThroughSteps(windows10), 200);
  EXPECT_EQ(windows10.ProtocolTries(), 1);
  EXPECT_EQ(windows10.Protocols(), kAllTls);
}

TEST(HttpSessionStepsTest, FewerProtocolsDropsTheNewestUntilNoneIsLeft) {
  // Each call removes the highest version still in the set. Zero at the end means that there is
  // nothing left to ask for.
  EXPECT_EQ(FewerProtocols(kAllTls), kTls10 | kTls11 | kTls12);
  EXPECT_EQ(FewerProtocols(kTls10 | kTls11 | kTls12), kTls10 | kTls11);
  EXPECT_EQ(FewerProtocols(kTls10 | kTls11), kTls10);
  EXPECT_EQ(FewerProtocols(kTls10), 0u);
}

// The agent names the program's version and the system's real one.
TEST(HttpSessionStepsTest, SessionSaysWhoAsksAndTakesTheProxyTheSystemKnows) {
  SimHttpSession windows7(ManualProxy(kWindows7, false));
  // Passes for any status, since this test is about how the session was set up and not about the
  // answer.
  ASSERT_TRUE(SendThroughSteps(windows7));
  EXPECT_EQ(windows7.UserAgent(), "Quellox/3.01 (Windows NT 6.1)");
  // On Windows 7 the session is given the proxy from the user's settings by name.
  EXPECT_EQ(windows7.Session(), (SessionProxy{ProxyAccess::Named, kProxy, {}}));

  // Windows 8.1 reports itself as 6.3. WinHTTP can look up the proxy itself from that version on,
  // so the session carries no name even though the user's settings contain one.
  SimNetwork windows81 = ManualProxy(OsVersion{6, 3}, false);
  SimHttpSession automatic(windows81);
  ASSERT_TRUE(SendThroughSteps(automatic));
  EXPECT_EQ(automatic.UserAgent(), "Quellox/3.01 (Windows NT 6.3)");
  EXPECT_EQ(automatic.Session(), (SessionProxy{ProxyAccess::Automatic, {}, {}}));
}

}  // namespace
}  // namespace quellox
