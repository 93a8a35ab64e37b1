// The text that describes a rule from the editor's fields when it is uploaded.
#pragma once

#include <string>

#include "rules/RuleFields.h"

namespace quellox {

// shown: the editor's fields as they are shown, saved or not, enabled or not: texts as
// typed, check boxes as "1" or "0".
// "窗口标题:… 类名:… 宽高:… 是否强制关闭进程:0|1 进程名:… 是否模拟鼠标点击关闭按钮:0|1 鼠标X:… Y:…"
std::string RuleDescription(const RuleFieldTexts& shown);

}  // namespace quellox
