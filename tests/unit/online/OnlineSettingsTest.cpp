/*
 * Checks that a registry value can replace the update server's base URL and nothing else. Each row
 * stores a value, or none, in a simulated registry and compares the loaded settings with those of
 * the build. A refused value must fall back to the build's address.
 */
#include <gtest/gtest.h>

#include <optional>

#include "online/OnlineSettings.h"
#include "platform/sim/SimRegistry.h"
#include "system/RegValueForms.h"

namespace quellox {
namespace {

struct ServerOverrideCase {
  const char* Name;
  std::optional<RegValue> Stored;
  std::string ExpectedBaseUrl;  // empty: the build's own
};

class UpdateServerOverride : public ::testing::TestWithParam<ServerOverrideCase> {};

TEST_P(UpdateServerOverride, ReplacesOnlyTheBaseUrlWhenItIsAnHttpAddress) {
  const auto& c = GetParam();
  SimRegistry registry;
  // For the row without a value the key is not created either, so Load also has to cope with an
  // absent key.
  if (c.Stored) {
    ASSERT_TRUE(registry.CreateKey(RegRoot::CurrentUser, kUpdateServerKey));
    ASSERT_TRUE(registry.WriteValue(RegRoot::CurrentUser, kUpdateServerKey, kUpdateServerValue, *c.Stored));
  }
  const OnlineSettings build = OnlineSettings::FromBuild();
  const OnlineSettings loaded = OnlineSettings::Load(registry);
  EXPECT_EQ(loaded.BaseUrl, c.ExpectedBaseUrl.empty() ? build.BaseUrl : c.ExpectedBaseUrl);
  EXPECT_EQ(loaded.WeiboHost, build.WeiboHost);
  EXPECT_EQ(loaded.QzoneHost, build.QzoneHost);
  EXPECT_EQ(loaded.ProductShortLink, build.ProductShortLink);
  EXPECT_EQ(loaded.AuthorPage, build.AuthorPage);
}

// An accepted address gets a closing slash if it has none, so that paths can be appended directly.
// Refused are an empty text, another scheme, "http:" without the slashes, a value with a line
// break in it, and a number instead of text.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateServerOverride,
    ::testing::Values(ServerOverrideCase{"NoValue", std::nullopt, ""},
                      ServerOverrideCase{"HttpWithSlash", MakeSzValue("http://10.0.0.5:8080/q/"),
                                         "http://10.0.0.5:8080/q/"},
                      ServerOverrideCase{"SlashAdded", MakeSzValue("http://10.0.0.5:8080"), "http://10.0.0.5:8080/"},
                      ServerOverrideCase{"Https", MakeSzValue("https://update.example/"), "https://update.example/"},
                      ServerOverrideCase{"Empty", MakeSzValue(""), ""},
                      ServerOverrideCase{"OtherScheme", MakeSzValue("file:///C:/x/"), ""},
                      ServerOverrideCase{"SchemeOnly", MakeSzValue("http:"), ""},
                      ServerOverrideCase{"LineBreak", MakeSzValue("http://a/\r\nX: y"), ""},
                      ServerOverrideCase{"NotText", MakeDwordValue(1), ""}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox
