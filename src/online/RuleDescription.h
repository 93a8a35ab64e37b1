// The text that describes a rule from the editor's fields when it is uploaded.
#pragma once

#include <string>

namespace quellox {

// The editor's controls as they are shown, saved or not, enabled or not.
struct EditorFields {
  std::string Caption, ClassName, SizeText, ProcName, OffsetX, OffsetY;
  bool ForceTerminate = false;
  bool MouseClk = false;
};

// "窗口标题:… 类名:… 宽高:… 是否强制关闭进程:0|1 进程名:… 是否模拟鼠标点击关闭按钮:0|1 鼠标X:… Y:…"
std::string RuleDescription(const EditorFields& fields);

}  // namespace quellox
