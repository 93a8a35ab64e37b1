// Where the check cycle records a window it got rid of.
#pragma once

#include <string>

namespace quellox {

class BlockRecorder {
 public:
  virtual ~BlockRecorder() = default;
  // False when the record could not be written.
  virtual bool RecordBlock(const std::string& caption, const std::string& processFileName) = 0;
};

}  // namespace quellox
