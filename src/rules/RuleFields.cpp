/*
 * Turns one field of a rule into text through the member pointer its Kind selects; numbers come
 * out in decimal.
 */
#include "rules/RuleFields.h"

namespace quellox {

std::string FieldText(const RuleField& field, const TRuleInfo& rule) {
  switch (field.Kind) {
    case RuleFieldKind::Text:
      return rule.*field.Text;
    case RuleFieldKind::Flag:
      return std::string(FlagText(rule.*field.Flag));
    case RuleFieldKind::Number:
      return std::to_string(rule.*field.Number);
  }
  return {};
}

}  // namespace quellox
