// One command at a time: what arrives while another runs waits, and the command that
// waits is the one that was clicked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandGate.h"

namespace quellox::testing {
namespace {

// Drives a CommandGate with a busy flag the test can flip and commands that append their name to a
// list, so the list shows what ran and in which order. A command given to a held gate is queued,
// and a later RunQueued starts it once the gate is free.
struct GateWorld {
  bool cycleRunning = false;
  CommandGate gate{[this] { return cycleRunning; }};
  std::vector<std::string> ran;
  std::function<void()> Command(const std::string& name) {
    // The name is captured by value because a queued command runs after this call's argument may
    // be gone.
    return [this, name] { ran.push_back(name); };
  }
};

TEST(CommandGateTest, ACommandClickedInsideAnotherRunsAfterItInOrder) {
  GateWorld world;
  world.gate.Run([&] {
    world.ran.push_back("delete");
    // Its question box pumps messages: two more clicks arrive.
    world.gate.Run(world.Command("new"));
    world.gate.Run(world.Command("modify"));
    EXPECT_EQ(world.ran, std::vector<std::string>{"delete"});
  });
  // The outer command's return frees the gate but does not drain the queue; RunQueued has to be
  // called.
  EXPECT_TRUE(world.gate.HasQueued());
  world.gate.RunQueued([] { return false; });
  EXPECT_EQ(world.ran, (std::vector<std::string>{"delete", "new", "modify"}));
  EXPECT_FALSE(world.gate.Busy());
}

TEST(CommandGateTest, ACheckCycleHoldsTheGateAndAStepHoldsItUntilItEnds) {
  GateWorld world;
  world.cycleRunning = true;
  world.gate.Run(world.Command("new"));
  // Draining during a cycle runs nothing and loses nothing: "new" is still queued for the last
  // call.
  world.gate.RunQueued([] { return false; });
  EXPECT_TRUE(world.ran.empty()) << "ran inside a check cycle";
  world.cycleRunning = false;
  {
    // The gate is held until this scope closes.
    const CommandGate::Step menu(world.gate);
    world.gate.RunQueued([] { return false; });
    EXPECT_TRUE(world.ran.empty()) << "ran under the tray menu";
  }
  world.gate.RunQueued([] { return false; });
  EXPECT_EQ(world.ran, std::vector<std::string>{"new"});
}

TEST(CommandGateTest, AnExitStopsTheQueueAndWhatIsLeftCanBeDropped) {
  GateWorld world;
  bool ending = false;
  {
    const CommandGate::Step creating(world.gate);
    world.gate.Run([&] {
      world.ran.push_back("exit");
      ending = true;
    });
    world.gate.Run(world.Command("new"));
  }
  // The predicate is asked again after "exit" has set ending, so "new" stays queued.
  world.gate.RunQueued([&] { return ending; });
  EXPECT_EQ(world.ran, std::vector<std::string>{"exit"});
  EXPECT_TRUE(world.gate.HasQueued());
  world.gate.DropQueued();
  EXPECT_FALSE(world.gate.HasQueued());
}

}  // namespace
}  // namespace quellox::testing
