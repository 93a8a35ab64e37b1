/*
 * Checks that GetProgramDir cuts an executable's path at its last slash or backslash.
 */
#include <gtest/gtest.h>

#include <string>

#include "system/ProgramDir.h"

namespace quellox {
namespace {

struct DirCase {
  std::string ExecutablePath;
  std::string Expected;
};

class ProgramDirTest : public testing::TestWithParam<DirCase> {};

TEST_P(ProgramDirTest, CutsAtLastSeparator) {
  EXPECT_EQ(GetProgramDir(GetParam().ExecutablePath), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramDirTest,
    testing::Values(DirCase{R"(C:\Program Files\Quellox\Quellox.exe)", R"(C:\Program Files\Quellox)"},
                    DirCase{R"(C:\Quellox.exe)", R"(C:\)"}, DirCase{"Z:/tmp/q/Quellox.exe", "Z:/tmp/q"},
                    DirCase{R"(\\server\share\Quellox.exe)", R"(\\server\share)"}, DirCase{"/opt/q/quellox", "/opt/q"},
                    DirCase{"/quellox", "/"}, DirCase{"Quellox.exe", ""},
                    DirCase{R"(D:\软件\拦截\Quellox.exe)", R"(D:\软件\拦截)"}));

}  // namespace
}  // namespace quellox
