// Quellox started on a machine where it has run before, with an empty public database and
// the given rules of the user's own, for the suites that drive the rule editor.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AppWorld.h"

namespace quellox::testing {

class EditorFixture : public ::testing::Test {
 protected:
  // Processes and windows the test needs at start-up are added before this.
  void StartWithOwnRules(const std::string& privateLines) {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\n");
    world.PutPrivate(privateLines);
    world.Start();
  }
  SimEditorView& view() { return world.editorView; }
  TFrmNewItem& editor() { return *world.editor; }
  AppWorld world;
};

}  // namespace quellox::testing
