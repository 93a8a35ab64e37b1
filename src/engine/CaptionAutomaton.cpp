#include "engine/CaptionAutomaton.h"

#include <algorithm>
#include <array>
#include <map>
#include <queue>

namespace quellox {
namespace {

// Above this many table cells the sparse form is used: the dense one would stop fitting in cache.
constexpr std::size_t kDenseCells = 1 << 18;
// Sparse form: states with at least this many edges get a full row, at most kWideRows of them.
constexpr std::size_t kWideEdges = 3;
constexpr std::size_t kWideRows = 1024;

}  // namespace

CaptionAutomaton::CaptionAutomaton(const std::vector<std::string>& patterns) {
  // The trie, with ordered children so that edges come out sorted.
  std::vector<std::map<unsigned char, std::int32_t>> children(1);
  std::vector<std::int32_t> patternAt{-1};
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    std::int32_t state = 0;
    for (const char c : patterns[p]) {
      const auto byte = static_cast<unsigned char>(c);
      const auto found = children[state].find(byte);
      if (found != children[state].end()) {
        state = found->second;
        continue;
      }
      const auto next = static_cast<std::int32_t>(children.size());
      children[state].emplace(byte, next);
      children.emplace_back();
      patternAt.push_back(-1);
      state = next;
    }
    patternAt[state] = static_cast<std::int32_t>(p);
  }

  // States renumbered breadth first: the shallow ones, where a scan spends most of its
  // steps, then lie together in memory.
  const std::size_t stateCount = children.size();
  {
    std::vector<std::int32_t> order{0};
    order.reserve(stateCount);
    for (std::size_t i = 0; i < order.size(); ++i) {
      for (const auto& [byte, child] : children[order[i]]) order.push_back(child);
    }
    std::vector<std::int32_t> newIndex(stateCount);
    for (std::size_t i = 0; i < stateCount; ++i) newIndex[order[i]] = static_cast<std::int32_t>(i);
    std::vector<std::map<unsigned char, std::int32_t>> renumbered(stateCount);
    std::vector<std::int32_t> renumberedPatterns(stateCount);
    for (std::size_t s = 0; s < stateCount; ++s) {
      for (const auto& [byte, child] : children[s]) renumbered[newIndex[s]].emplace(byte, newIndex[child]);
      renumberedPatterns[newIndex[s]] = patternAt[s];
    }
    children = std::move(renumbered);
    patternAt = std::move(renumberedPatterns);
  }
  pattern_ = patternAt;
  fail_.assign(stateCount, 0);
  wideRow_.assign(stateCount, -1);
  outputState_.assign(stateCount, 0);
  dictLink_.assign(stateCount, 0);
  edgeBegin_.assign(stateCount + 1, 0);
  for (std::size_t s = 0; s < stateCount; ++s) {
    edgeBegin_[s + 1] = edgeBegin_[s] + static_cast<std::int32_t>(children[s].size());
    for (const auto& [byte, target] : children[s]) {
      edgeByte_.push_back(byte);
      edgeTarget_.push_back(target);
    }
  }
  rootNext_.assign(256, 0);
  for (const auto& [byte, target] : children[0]) rootNext_[byte] = target;

  // Fail links breadth first, so a state's fail target is complete before its children need it.
  std::queue<std::int32_t> pending;
  for (const auto& [byte, target] : children[0]) pending.push(target);
  while (!pending.empty()) {
    const std::int32_t state = pending.front();
    pending.pop();
    const std::int32_t failState = fail_[state];
    outputState_[state] = pattern_[state] >= 0 ? state : outputState_[failState];
    dictLink_[state] = failState;
    for (const auto& [byte, child] : children[state]) {
      fail_[child] = Next(failState, byte);
      pending.push(child);
    }
  }

  // Bytes that start or continue no pattern all behave alike, which keeps the dense table narrow.
  std::array<bool, 256> used{};
  for (const unsigned char byte : edgeByte_) used[byte] = true;
  byteClass_.assign(256, 0);
  classCount_ = 1;
  for (int b = 0; b < 256; ++b) {
    if (used[b]) byteClass_[b] = static_cast<unsigned char>(classCount_++);
  }
  if (classCount_ > 255 || stateCount * classCount_ > kDenseCells) {
    classCount_ = 0;
    BuildWideRows();
    return;
  }
  std::vector<std::int32_t> dense(stateCount * classCount_, 0);
  for (std::size_t s = 0; s < stateCount; ++s) {
    for (int b = 0; b < 256; ++b) {
      if (used[b]) dense[s * classCount_ + byteClass_[b]] = Next(static_cast<std::int32_t>(s), b);
    }
  }
  dense_ = std::move(dense);
}

void CaptionAutomaton::BuildWideRows() {
  const std::size_t stateCount = fail_.size();
  std::vector<std::int32_t> wide;
  for (std::size_t s = 1; s < stateCount; ++s) {
    if (static_cast<std::size_t>(edgeBegin_[s + 1] - edgeBegin_[s]) >= kWideEdges)
      wide.push_back(static_cast<std::int32_t>(s));
  }
  std::stable_sort(wide.begin(), wide.end(), [&](std::int32_t a, std::int32_t b) {
    return edgeBegin_[a + 1] - edgeBegin_[a] > edgeBegin_[b + 1] - edgeBegin_[b];
  });
  if (wide.size() > kWideRows) wide.resize(kWideRows);
  // Rows are filled while no state has one yet, so Next answers through the edges.
  std::vector<std::int32_t> rows(wide.size() * 256);
  for (std::size_t r = 0; r < wide.size(); ++r) {
    for (int b = 0; b < 256; ++b)
      rows[r * 256 + static_cast<std::size_t>(b)] = Next(wide[r], static_cast<unsigned char>(b));
  }
  for (std::size_t r = 0; r < wide.size(); ++r) wideRow_[wide[r]] = static_cast<std::int32_t>(r);
  wideNext_ = std::move(rows);
}

}  // namespace quellox
