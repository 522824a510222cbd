// What the fuzz targets share: a check that aborts with a message, so that libFuzzer
// records the input as a crash when an invariant of the code under test does not hold.
// The message goes out as a sanitizer summary too: with -close_fd_mask=2 stderr is shut,
// but sanitizer reports still reach libFuzzer's copy of it.
#ifndef FUZZ_FUZZ_CHECK_H_
#define FUZZ_FUZZ_CHECK_H_

#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition, what)                                                                \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::string fuzz_check_message = std::string(__FILE__) + ":" + std::to_string(__LINE__) +    \
                                       ": check failed: " + #condition + ": " + std::string(what); \
      std::fprintf(stderr, "%s\n", fuzz_check_message.c_str());                                    \
      __sanitizer_report_error_summary(fuzz_check_message.c_str());                                \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

namespace fuzz {

// The number of code points of `s` when it is well-formed UTF-8 (shortest forms only, no
// surrogates, nothing above U+10FFFF); -1 when it is not.
inline long Utf8Length(std::string_view s) {
  long count = 0;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned long cp;
    if (c < 0x80) {
      n = 1;
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      cp = c & 0x07;
    } else {
      return -1;
    }
    if (i + n > s.size()) return -1;
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return -1;
    }
    i += n;
    ++count;
  }
  return count;
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_CHECK_H_
