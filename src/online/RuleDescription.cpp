#include "online/RuleDescription.h"

namespace quellox {

std::string RuleDescription(const EditorFields& fields) {
  std::string text;
  text += "窗口标题:" + fields.Caption;
  text += " 类名:" + fields.ClassName;
  text += " 宽高:" + fields.SizeText;
  text += " 是否强制关闭进程:";
  text += fields.ForceTerminate ? '1' : '0';
  text += " 进程名:" + fields.ProcName;
  text += " 是否模拟鼠标点击关闭按钮:";
  text += fields.MouseClk ? '1' : '0';
  text += " 鼠标X:" + fields.OffsetX;
  text += " Y:" + fields.OffsetY;
  return text;
}

}  // namespace quellox
