// File names compare as Windows compares them: each UTF-16 unit upper-cased by the system's
// table, then unit by unit. "игра.exe" is "ИГРА.EXE" and "café.exe" is "CAFÉ.exe", as
// they are on disk; "straße.exe" stays apart from "strasse.exe".
#pragma once

#include <string_view>

namespace quellox {

// Less than zero, zero or more than zero, as a before, equal to or after b.
using FileNameOrder = int (*)(std::string_view a, std::string_view b);

int CompareFileNames(std::string_view a, std::string_view b);
inline bool SameFileName(std::string_view a, std::string_view b) { return CompareFileNames(a, b) == 0; }

// Orders sets and maps of file names; finds a name in any case.
struct FileNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareFileNames(a, b) < 0; }
};

// Windows keeps its upper-case table to itself and changes it with Unicode versions: the
// Windows build hands its own order in once, at start, before any name is kept in a set.
// Names of ASCII letters alone never reach it.
void UseFileNameOrder(FileNameOrder order);

// The order without the system's table: the letters of the Latin, Greek, Cyrillic and
// Armenian alphabets and the full-width Latin ones fold as Windows folds them; every other
// unit is compared as it is.
int BuiltInFileNameOrder(std::string_view a, std::string_view b);

}  // namespace quellox
