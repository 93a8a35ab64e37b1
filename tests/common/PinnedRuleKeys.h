// Rules whose keys a user's settings and block log hold today: every build, including one
// that adds a rule field, must give them the same keys.
#pragma once

#include <array>

#include "rules/TRuleInfo.h"

namespace quellox::testing {

struct PinnedRuleKey {
  TRuleInfo Rule;
  const char* Key;
};

inline const std::array<PinnedRuleKey, 2> kPinnedRuleKeys{{
    {{.Caption = "广告", .OffsetX = 12, .OffsetY = 12, .IsPublic = true}, "8e19fd1450ab526c"},
    {{.Caption = "*",
      .ClassName = "TAdForm",
      .SizeText = "400*300",
      .ProcName = "ad.exe",
      .ForceTerminate = true,
      .MouseClk = true,
      .OffsetX = -5,
      .OffsetY = 7},
     "015cebc84adb2598"},
}};

}  // namespace quellox::testing
