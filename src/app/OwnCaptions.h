// The captions of Quellox's own windows and boxes. A rule of the user's that names one
// would close our own question before it could be answered.
#pragma once

#include <string>
#include <vector>

namespace quellox {

inline constexpr const char* kWarningCaption = "警告";
// The editor asks with it before it saves a rule that reaches too far.
inline constexpr const char* kSaveQuestionCaption = "保存规则";

std::vector<std::string> OwnWindowCaptions();

}  // namespace quellox
