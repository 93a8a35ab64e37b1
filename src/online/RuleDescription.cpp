/*
 * Joins the editor's fields into one line, each UploadKey directly followed by its shown text.
 */
#include "online/RuleDescription.h"

namespace quellox {

std::string RuleDescription(const RuleFieldTexts& shown) {
  std::string text;
  for (std::size_t i = 0; i < kRuleFieldCount; ++i) {
    if (i > 0) text += ' ';
    text += kRuleFields[i].UploadKey;
    text += shown[i];
  }
  return text;
}

}  // namespace quellox
