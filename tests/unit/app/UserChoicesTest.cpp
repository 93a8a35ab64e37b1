// The user's choices: loaded once, written at every change, each change a new snapshot
// that leaves the one a running cycle holds as it was.
#include <gtest/gtest.h>

#include "app/UserChoices.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimRegistry.h"
#include "system/TRegSoftInfo.h"

namespace quellox::testing {
namespace {

struct ChoicesWorld {
  SimEventLoop loop;
  SimDesktop desktop{loop};
  SimMainView view{desktop, loop, 100};
  SimRegistry registry;
  TRegSoftInfo store{registry, RegRoot::CurrentUser, kSettingsKey};
  UserChoices choices{view};
};

TEST(UserChoicesTest, AChangeIsANewSnapshotWrittenAndShownOnTheProgramsPage) {
  ChoicesWorld w;
  w.choices.Load(w.store);
  const std::size_t defaults = w.view.ProgramRows.size();
  const auto held = w.choices.Current();
  EXPECT_TRUE(w.choices.Change([](ProgramChoices& c) { c.AddTrusted("tool.exe"); }));
  EXPECT_FALSE(held->IsTrusted("tool.exe"));  // what a running cycle holds
  EXPECT_TRUE(w.choices.Get().IsTrusted("tool.exe"));
  EXPECT_EQ(w.view.ProgramRows.size(), defaults + 1);
  EXPECT_GE(w.choices.Rows().Find("tool.exe", ProgramRows::Kind::Trusted), 0);

  UserChoices again{w.view};
  again.Load(w.store);
  EXPECT_EQ(again.Get(), w.choices.Get());
}

TEST(UserChoicesTest, ARefusedWriteIsSaidAndTheChangeHoldsForThisRun) {
  ChoicesWorld w;
  w.choices.Load(w.store);
  w.registry.SetFailWrites(true);
  EXPECT_FALSE(w.choices.Change([](ProgramChoices& c) { c.AddTrusted("tool.exe"); }));
  EXPECT_TRUE(w.choices.Get().IsTrusted("tool.exe"));
  // Once unbound (the app closed), a change is this run's alone and nothing is refused.
  w.registry.SetFailWrites(false);
  w.choices.Unbind();
  EXPECT_TRUE(w.choices.Change([](ProgramChoices& c) { c.AddTrusted("other.exe"); }));
  UserChoices again{w.view};
  again.Load(w.store);
  EXPECT_FALSE(again.Get().IsTrusted("other.exe"));
}

}  // namespace
}  // namespace quellox::testing
