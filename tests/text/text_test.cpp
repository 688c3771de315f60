// The byte rules every layer shares.
#include "table/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(TextBytes, ControlBytesAreC0AndDelOnly) {
  for (int byte = 0; byte < 256; byte++) {
    bool control = byte < 0x20 || byte == 0x7F;
    EXPECT_EQ(text_is_control(uint8_t(byte)), control) << byte;
    EXPECT_EQ(text_shown_byte(uint8_t(byte)), control ? '?' : char(byte)) << byte;
  }
}

TEST(TextDecimal, ReadsTheLeadingDigitsAndSaturatesAtTheCeiling) {
  const struct {
    const char *text;
    size_t length;  // SIZE_MAX: up to the NUL
    uint64_t ceiling;
    uint64_t value;
    size_t digits;
  } cases[] = {
      {"", SIZE_MAX, 100, 0, 0},
      {"x1", SIZE_MAX, 100, 0, 0},
      {"0", SIZE_MAX, 100, 0, 1},
      {"42x7", SIZE_MAX, 100, 42, 2},
      {"100", SIZE_MAX, 100, 100, 3},
      {"101", SIZE_MAX, 100, 100, 3},  // one past the ceiling is the ceiling
      {"99999999999999999999999", SIZE_MAX, UINT32_MAX, UINT32_MAX, 23},
      {"18446744073709551615", SIZE_MAX, UINT64_MAX, UINT64_MAX, 20},
      {"18446744073709551616", SIZE_MAX, UINT64_MAX, UINT64_MAX, 20},
      {"1234", 2, 10000, 12, 2},  // the length bounds the run
      {"7", SIZE_MAX, 0, 0, 1},
      {"0007", SIZE_MAX, 5, 5, 4},
  };
  for (const auto &c : cases) {
    size_t digits = 99;
    EXPECT_EQ(text_decimal(c.text, c.length, c.ceiling, &digits), c.value) << c.text;
    EXPECT_EQ(digits, c.digits) << c.text;
    EXPECT_EQ(text_decimal(c.text, c.length, c.ceiling, nullptr), c.value) << c.text;
  }
}

}  // namespace
