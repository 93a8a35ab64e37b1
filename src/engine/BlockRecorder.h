// Where the check cycle records a window it got rid of.
#pragma once

#include <cstddef>
#include <string>

#include "rules/TRuleInfo.h"

namespace quellox {

class BlockRecorder {
 public:
  virtual ~BlockRecorder() = default;
  // False when the record could not be written.
  // rule: the one that got rid of the window, at index in the rules the cycle walked.
  virtual bool RecordBlock(const std::string& caption, const std::string& processFileName, const TRuleInfo& rule,
                           std::size_t index) = 0;
};

}  // namespace quellox
