// The programs page: the protected programs, then the trusted ones, each by name, as the
// user's choices hold them now.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/MainView.h"

namespace quellox {

struct ProgramChoices;

// What the user typed as a program: the file name at the end of a path, lower case, with
// ".exe" when it names no extension; empty when no program can have that name.
std::string ProgramNameFromInput(std::string_view text);

class ProgramRows final : public RowSource {
 public:
  enum class Kind { Protected, Trusted };
  struct Row {
    std::string Name;
    Kind Of = Kind::Protected;
    bool Default = false;  // on the list the program starts with
  };

  void Fill(const ProgramChoices& choices);
  int Count() const { return static_cast<int>(rows_.size()); }
  bool IsValidIndex(int row) const { return row >= 0 && row < Count(); }
  const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // The row of name on that list, or -1.
  int Find(std::string_view name, Kind kind) const;
  // 程序, 名单 (受保护 / 信任), 来源 (默认 / 自己添加).
  void CellText(int row, int column, std::string& out) const override;

 private:
  std::vector<Row> rows_;
};

}  // namespace quellox
