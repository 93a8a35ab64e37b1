/*
 * Converts text between UTF-8 and an ANSI code page through iconv, and formats dates and times in
 * one fixed style. Each SimLocale opens a converter for either direction once and reuses it. Text
 * that cannot be converted is replaced instead of refused, with a length function chosen for the
 * input's encoding telling how much to skip.
 */
#include "platform/sim/SimLocale.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace quellox {
namespace {

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // iconv_open reports failure as -1, not null. Throwing from the constructor also keeps the
    // destructor from closing an invalid descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to);
  }
  ~IconvHandle() { iconv_close(cd_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  // Converts everything; an input sequence that cannot be converted becomes "?" and is
  // skipped by skipLength(remaining input).
  template <typename SkipLength>
  std::string Convert(std::string_view input, SkipLength skipLength) {
    // Puts the descriptor back into its initial state, since an earlier call may have stopped
    // midway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
      // Computed anew on each pass, because resizing out can move its buffer.
      char* outPtr = out.data() + used;
      std::size_t outLeft = out.size() - used;
      const std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      // Updated before the error checks: iconv may have written valid output before it stopped.
      used = out.size() - outLeft;
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        // Only the output room ran out; in and inLeft already point at the rest, so the next pass
        // continues from there.
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ, or EINVAL for a sequence cut off at the end.
      if (used == out.size()) out.resize(out.size() * 2);
      out[used++] = '?';
      // Must be at least 1, or the loop would not advance, and at most inLeft, or the count would
      // wrap around.
      const std::size_t skip = skipLength(std::string_view(in, inLeft));
      in += skip;
      inLeft -= skip;
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t cd_;
};

// One whole UTF-8 sequence, or one byte when the lead byte is not valid.
std::size_t Utf8SequenceLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = lead < 0xF0 ? 3 : 1;
  } else if (lead >= 0xC2) {
    length = 2;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Stops before the first byte that is not a continuation byte, so that byte is converted on
    // its own: for E4 41 the length is 1, and the letter A survives.
    if (i >= rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return i;
  }
  return length;
}

// A lead byte of code page 936 takes its trail byte along; anything else is one byte.
std::size_t Cp936SequenceLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  // A lead byte at the very end has no trail byte and counts as one.
  return lead >= 0x81 && lead <= 0xFE && rest.size() >= 2 ? 2 : 1;
}

std::size_t OneByte(std::string_view) { return 1; }

std::string IconvName(int codePage) { return codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage); }

std::string TwoDigits(int value) { return value < 10 ? "0" + std::to_string(value) : std::to_string(value); }

}  // namespace

struct SimLocale::Converters {
  explicit Converters(const std::string& ansi) : ToAnsi(ansi.c_str(), "UTF-8"), FromAnsi("UTF-8", ansi.c_str()) {}
  IconvHandle ToAnsi;
  IconvHandle FromAnsi;
};

SimLocale::SimLocale(int codePage)
    : codePage_(codePage), converters_(std::make_unique<Converters>(IconvName(codePage))) {}
SimLocale::~SimLocale() = default;

std::string SimLocale::ToAnsi(std::string_view utf8) { return converters_->ToAnsi.Convert(utf8, Utf8SequenceLength); }

std::string SimLocale::FromAnsi(std::string_view ansi) {
  // Skipping by the input's own encoding makes a bad two-byte pair one question mark and keeps its
  // trail byte from being read as a separate character.
  if (codePage_ == 936) return converters_->FromAnsi.Convert(ansi, Cp936SequenceLength);
  return converters_->FromAnsi.Convert(ansi, codePage_ == 65001 ? Utf8SequenceLength : OneByte);
}

std::string SimLocale::ShortDate(const LocalTime& time) {
  // Month and day are not padded: 2016/7/6.
  return std::to_string(time.Year) + "/" + std::to_string(time.Month) + "/" + std::to_string(time.Day);
}

std::string SimLocale::LongTime(const LocalTime& time) {
  // The hour is not padded, but minutes and seconds are: 9:05:03.
  return std::to_string(time.Hour) + ":" + TwoDigits(time.Minute) + ":" + TwoDigits(time.Second);
}

}  // namespace quellox
