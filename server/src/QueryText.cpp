/*
 * Turns the part of a request target after its first "?" into decoded fields. ParseQuery splits on
 * "&" and "=" before it calls FormDecode on each half, so an encoded separator such as "%26"
 * becomes part of a key or value and splits nothing.
 */
#include "QueryText.h"

namespace quellox::server {

namespace {

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

}  // namespace

std::string FormDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '+') {
      decoded += ' ';
    } else if (ch == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, which is "A". The result is not scanned again, so "%2541"
      // becomes "%41".
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += ch;
    }
  }
  return decoded;
}

std::map<std::string, std::string> ParseQuery(std::string_view target) {
  std::map<std::string, std::string> fields;
  const auto question = target.find('?');
  if (question == std::string_view::npos) {
    return fields;
  }
  std::string_view query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    const auto equals = pair.find('=');
    const std::string key = FormDecode(pair.substr(0, equals));
    // Only the first "=" divides the pair: "a=b=c" stores "b=c" under "a", and a bare "a" stores
    // an empty value.
    const std::string value = equals == std::string_view::npos ? std::string() : FormDecode(pair.substr(equals + 1));
    fields.emplace(key, value);
  }
  return fields;
}

}  // namespace quellox::server
