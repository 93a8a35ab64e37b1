// One rule: which pop-up window to get rid of, and how.
#pragma once

#include <cstdint>
#include <string>

namespace quellox {

struct TRuleInfo {
  std::string Caption;    // substring of the window caption; "*" = match by class and size
  std::string ClassName;  // window class name
  std::string SizeText;   // "width*height"
  std::string ProcName;   // image file name of the owning process; used only with ForceTerminate
  bool ForceTerminate = false;
  bool MouseClk = false;
  std::int32_t OffsetX = 0;  // click point: pixels left of the right edge
  std::int32_t OffsetY = 0;  // click point: pixels below the top edge
  bool IsPublic = false;     // read from PublicData.txt; not stored in a file
#ifdef QUELLOX_RULE_FIELD_TRIAL
  // A field as a later version would add one, in the test build that pins what older
  // files and rule keys keep.
  std::string Note;
#endif
  friend bool operator==(const TRuleInfo&, const TRuleInfo&) = default;
};

}  // namespace quellox
