/*
 * Checks, one table row at a time, whether a mouse press on a control moves the form, given the
 * control's class name and whether it has a click handler.
 */
#include <gtest/gtest.h>

#include "ui/DragRules.h"

namespace quellox {
namespace {

struct DragCase {
  const char* className;
  bool hasClickHandler;
  bool moves;
};

class DragRulesTest : public testing::TestWithParam<DragCase> {};

TEST_P(DragRulesTest, DecidesByExactKindName) {
  const DragCase& c = GetParam();
  // The suite has no name generator, so its cases are only numbered; the streamed class name and
  // click flag tell which row failed.
  EXPECT_EQ(MovesFormOnMouseDown(c.className, c.hasClickHandler), c.moves)
      << c.className << " click=" << c.hasClickHandler;
}

// A click handler stops "TImage" from moving the form but makes no difference to "TLabel".
// "timage" and "TLabelEx" pin a case-sensitive match of the whole name.
INSTANTIATE_TEST_SUITE_P(Cases, DragRulesTest,
                         testing::Values(DragCase{"TImage", false, true}, DragCase{"TImage", true, false},
                                         DragCase{"TLabel", true, true}, DragCase{"TLabel", false, true},
                                         DragCase{"TPanel", false, true}, DragCase{"TGroupBox", false, true},
                                         // Descendants and other kinds keep their own mouse handling.
                                         DragCase{"TImgBtn", false, false}, DragCase{"TTextImageButton", false, false},
                                         DragCase{"TbsSkinLinkLabel", true, false}, DragCase{"TTabSheet", false, false},
                                         DragCase{"SysListView32", false, false}, DragCase{"timage", false, false},
                                         DragCase{"TLabelEx", false, false}, DragCase{"", false, false}));

}  // namespace
}  // namespace quellox
