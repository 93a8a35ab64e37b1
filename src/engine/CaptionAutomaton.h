// Finds which of many caption patterns occur in a text in one pass (Aho-Corasick over
// UTF-8 bytes; for valid UTF-8 a byte substring is a character substring).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellox {

class CaptionAutomaton {
 public:
  CaptionAutomaton() = default;
  // Patterns must be distinct and non-empty; they are reported by their index.
  explicit CaptionAutomaton(const std::vector<std::string>& patterns);

  // Calls found(patternIndex) for each occurrence of a pattern in text.
  template <typename Found>
  void Scan(std::string_view text, Found&& found) const {
    std::int32_t state = 0;
    for (const char c : text) {
      state = Next(state, static_cast<unsigned char>(c));
      for (std::int32_t s = outputState_[state]; s > 0; s = outputState_[dictLink_[s]]) found(pattern_[s]);
    }
  }

 private:
  std::int32_t Next(std::int32_t state, unsigned char byte) const {
    if (!dense_.empty()) return dense_[static_cast<std::size_t>(state) * classCount_ + byteClass_[byte]];
    while (state != 0) {
      if (const std::int32_t row = wideRow_[state]; row >= 0)
        return wideNext_[static_cast<std::size_t>(row) * 256 + byte];
      for (std::int32_t e = edgeBegin_[state]; e < edgeBegin_[state + 1]; ++e) {
        if (edgeByte_[e] == byte) return edgeTarget_[e];
      }
      state = fail_[state];
    }
    return rootNext_[byte];
  }

  void BuildWideRows();

  // Sparse form: edges of state s are [edgeBegin_[s], edgeBegin_[s + 1]).
  std::vector<std::int32_t> edgeBegin_{0, 0};
  std::vector<unsigned char> edgeByte_;
  std::vector<std::int32_t> edgeTarget_;
  std::vector<std::int32_t> rootNext_ = std::vector<std::int32_t>(256, 0);
  std::vector<std::int32_t> fail_{0};
  // outputState_[s]: s itself when a pattern ends there, else the nearest such state on
  // its fail chain, else 0. dictLink_[s]: where to continue after reporting s.
  std::vector<std::int32_t> outputState_{0};
  std::vector<std::int32_t> dictLink_{0};
  std::vector<std::int32_t> pattern_{-1};
  // In the sparse form, states with many edges (those near the root, where a scan spends
  // most of its steps) get a full row of 256 next states, fail links already followed.
  std::vector<std::int32_t> wideRow_{-1};  // per state: its row, or -1
  std::vector<std::int32_t> wideNext_;
  // Dense form for small pattern sets: one row per state over byte classes.
  std::vector<unsigned char> byteClass_;
  std::size_t classCount_ = 0;
  std::vector<std::int32_t> dense_;
};

}  // namespace quellox
