// host_printf's formatter: numbers as snprintf makes them, %s and %c as data.
#include "host/host_format.h"
#include "output_encoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The terminal bytes for a format, in cp437 mode unless told otherwise.
__attribute__((format(printf, 2, 3))) std::string format_in(HostCharset charset, const char *format, ...) {
  host_test::Encoder encoder(charset);
  va_list args;
  va_start(args, format);
  encoder.format(format, args);
  va_end(args);
  return encoder.bytes();
}

#define FORMAT(...) format_in(HOST_CHARSET_CP437, __VA_ARGS__)

// Each conversion against snprintf with the same format and argument.
#define SAME_AS_SNPRINTF(fmt, ...)                         \
  do {                                                     \
    char expected[512];                                    \
    snprintf(expected, sizeof expected, fmt, __VA_ARGS__); \
    EXPECT_EQ(FORMAT(fmt, __VA_ARGS__), expected) << fmt;  \
  } while (0)

TEST(HostFormat, NumbersAsSnprintfMakesThem) {
  SAME_AS_SNPRINTF("%d", 0);
  SAME_AS_SNPRINTF("%d", -42);
  SAME_AS_SNPRINTF("%d", INT_MIN);
  SAME_AS_SNPRINTF("%5d|", 42);
  SAME_AS_SNPRINTF("%-5d|", 42);
  SAME_AS_SNPRINTF("%5d|%-5d|", -42, -42);
  SAME_AS_SNPRINTF("%.3d", 7);
  SAME_AS_SNPRINTF("%.3d", -7);
  SAME_AS_SNPRINTF("[%.0d]", 0);  // no digits for 0 with a precision of 0
  SAME_AS_SNPRINTF("[%3.0d]", 0);
  SAME_AS_SNPRINTF("%6.3d|%-6.3u|", 5, 5u);
  SAME_AS_SNPRINTF("%.2ld:%.2ld:%.2ld", 1L, 100L, 0L);
  SAME_AS_SNPRINTF("%u", 4000000000u);
  SAME_AS_SNPRINTF("%u", 0u);
  SAME_AS_SNPRINTF("%ld", LONG_MIN);
  SAME_AS_SNPRINTF("%ld", LONG_MAX);
  SAME_AS_SNPRINTF("%lu", ULONG_MAX);
  SAME_AS_SNPRINTF("%lld %llu", LLONG_MIN, ULLONG_MAX);
  SAME_AS_SNPRINTF("%6lu|%-6u|", 7ul, 8u);
  SAME_AS_SNPRINTF("%d%%", 50);
  SAME_AS_SNPRINTF("%3d/%-3d/%d", 1, 2, 3);
  SAME_AS_SNPRINTF("%-3u|%3u|", 1000u, 7u);
}

// A width or precision given as '*' is taken from the arguments, as printf does:
// a negative width is the '-' flag, a negative precision is none.
TEST(HostFormat, StarWidthsAndPrecisionsComeFromTheArguments) {
  SAME_AS_SNPRINTF("[%*d]", 5, 42);
  SAME_AS_SNPRINTF("[%*d]", -5, 42);
  SAME_AS_SNPRINTF("[%-*u]", 4, 7u);
  SAME_AS_SNPRINTF("[%.*d]", 3, 7);
  SAME_AS_SNPRINTF("[%*.*d]", 6, 3, -7);
  SAME_AS_SNPRINTF("[%*s]", 6, "abc");
  SAME_AS_SNPRINTF("[%-*s]", 6, "abc");
  SAME_AS_SNPRINTF("[%*s]", -6, "abc");
  SAME_AS_SNPRINTF("[%.*s]", 2, "abc");
  SAME_AS_SNPRINTF("[%.*s]", -1, "abc");
  SAME_AS_SNPRINTF("[%*.*s|%c]", 7, 2, "abc", 'x');
  SAME_AS_SNPRINTF("[%*c]", 3, 'x');
  SAME_AS_SNPRINTF("[%*s]", 0, "abc");
  // A UTF-8 precision from the arguments counts characters as a written one does.
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "[%-*.*s]", 4, 1, "\x81\xB3"), "[ü   ]");
}

TEST(HostFormat, WideNumbersAreNotCut) {
  std::string wide = FORMAT("%300d", 5);
  EXPECT_EQ(wide.size(), 300u);
  EXPECT_EQ(wide.back(), '5');
}

TEST(HostFormat, StringsWithWidthAndPrecisionCountBytes) {
  EXPECT_EQ(FORMAT("[%s]", "abc"), "[abc]");
  EXPECT_EQ(FORMAT("[%6s]", "abc"), "[   abc]");
  EXPECT_EQ(FORMAT("[%-6s]", "abc"), "[abc   ]");
  EXPECT_EQ(FORMAT("[%.2s]", "abc"), "[ab]");
  EXPECT_EQ(FORMAT("[%-7.2s]", "abc"), "[ab     ]");
  EXPECT_EQ(FORMAT("[%.20s]", "abc"), "[abc]");
  EXPECT_EQ(FORMAT("[%-5.3s]", "abcdef"), "[abc  ]");
  EXPECT_EQ(FORMAT("[%2s]", "abcdef"), "[abcdef]");
  EXPECT_EQ(FORMAT("[%s]", ""), "[]");
  const char *volatile none = nullptr;
  EXPECT_EQ(FORMAT("[%s]", none), "[(null)]");
  // One CP437 byte is one column, whatever the terminal is sent for it.
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "[%-4s]", "\x81\xB3"), "[ü│  ]");
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "[%.1s]", "\x81\xB3"), "[ü]");
  EXPECT_EQ(FORMAT("%-7s|", "(5)"), "(5)    |");
}

TEST(HostFormat, CharactersWithWidth) {
  EXPECT_EQ(FORMAT("%c%c", 'a', 'b'), "ab");
  EXPECT_EQ(FORMAT("[%3c]", 'x'), "[  x]");
  EXPECT_EQ(FORMAT("[%-3c]", 'x'), "[x  ]");
}

TEST(HostFormat, ArgumentsAreDataAndTheFormatIsProgramText) {
  // A format's own "\n" starts a line; a %s's newline shows as its glyph.
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "a\n%s\n", "x\ny"), "a\r\nx◙y\r\n");
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "%s", "\x0c\x1b[31m\r\b\x07"), "♀←[31m♪◘•");
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "%c", 1), "☺");
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "%c", 0), " ");
  // The program's host codes are dropped; the same bytes as data are shown.
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "\x01%s\x06", "\x03"), "♥");
  EXPECT_EQ(FORMAT("%s", "\x1b[2J"), "\xFE[2J");
  EXPECT_EQ(FORMAT("\x0c"), "\x1b[2J\x1b[H");
  // The padding of data is plain spaces.
  EXPECT_EQ(format_in(HOST_CHARSET_UTF8, "%3s", "\t"), "  ○");
}

TEST(HostFormat, AnUnknownConversionEndsTheText) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  EXPECT_EQ(FORMAT("ab%"), "ab");
  EXPECT_EQ(FORMAT("ab%yc", 1), "ab");
  int n = 0;
  EXPECT_EQ(FORMAT("ab%ncd", &n), "ab");
#pragma GCC diagnostic pop
  EXPECT_EQ(n, 0);
  // What the door's formats never use is not understood either.
  EXPECT_EQ(FORMAT("ab%05dc", 1), "ab");
  EXPECT_EQ(FORMAT("ab%+dc", 1), "ab");
  EXPECT_EQ(FORMAT("ab%xc", 1u), "ab");
  EXPECT_EQ(FORMAT("ab%fc", 1.0), "ab");
  EXPECT_EQ(FORMAT("ab%zuc", size_t{1}), "ab");
  EXPECT_EQ(FORMAT("ab%lsc", L"x"), "ab");
}

}  // namespace
