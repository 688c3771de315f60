// The host's printf: the program's own format text, with %s and %c arguments
// treated as data, whose control bytes never reach the terminal raw.
#include "host/host_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "screen/host_services.h"

namespace {

void output_padding(HostOutput *out, size_t count) {
  static const char SPACES[] = "                                ";
  while (count > 0) {
    size_t n = count < sizeof SPACES - 1 ? count : sizeof SPACES - 1;
    host_output_program(out, SPACES, n);
    count -= n;
  }
}

// Data of count bytes that fill columns columns, padded with spaces to width.
void output_data(HostOutput *out, const char *data, size_t count, size_t columns, long width, bool left) {
  size_t pad = width > 0 && static_cast<size_t>(width) > columns ? static_cast<size_t>(width) - columns : 0;
  if (!left) output_padding(out, pad);
  host_output_data(out, data, count);
  if (left) output_padding(out, pad);
}

// How much of a %s argument is shown: its bytes and the columns they fill. In
// a code page of one byte to a character both are the bytes up to the NUL or the
// precision; in UTF-8 the precision counts characters, each taken whole (a
// character cut by the NUL is one unit and shows as the stand-in).
void data_extent(const HostOutput *out, const char *text, long precision, size_t *count, size_t *columns) {
  if (!out->codepage || out->codepage->kind != HOST_CODEPAGE_UTF8) {
    *count = precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : strlen(text);
    *columns = *count;
    return;
  }
  size_t limit = precision >= 0 ? static_cast<size_t>(precision) : SIZE_MAX;
  size_t bytes = precision >= 0 && limit < SIZE_MAX / 4 ? strnlen(text, limit * 4) : strlen(text);
  const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
  size_t at = 0, units = 0;
  while (at < bytes && units < limit) {
    uint32_t cp;
    at += host_codepage_decode(out->codepage, p + at, bytes - at, &cp);
    units++;
  }
  *count = at;
  *columns = units;
}

// A whole number as printf's %d or %u makes it: at least precision digits
// (none for 0 with a precision of 0), a '-' before a negative one, padded with
// spaces to width.
void output_integer(HostOutput *out, bool negative, unsigned long long magnitude, long width, long precision,
                    bool left) {
  char digits[24];
  size_t count = 0;
  while (magnitude > 0) {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  size_t least = precision >= 0 ? static_cast<size_t>(precision) : 1;
  size_t zeros = least > count ? least - count : 0;
  size_t length = (negative ? 1 : 0) + zeros + count;
  size_t pad = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  if (!left) output_padding(out, pad);
  if (negative) host_output_program(out, "-", 1);
  static const char ZEROS[] = "0000000000000000";
  while (zeros > 0) {
    size_t n = zeros < sizeof ZEROS - 1 ? zeros : sizeof ZEROS - 1;
    host_output_program(out, ZEROS, n);
    zeros -= n;
  }
  host_output_program(out, digits + sizeof digits - count, count);
  if (left) output_padding(out, pad);
}

// A width or precision in digits (a width's first is never '0': that is a flag).
long read_digits(const char **p) {
  size_t digits = 0;
  long number = static_cast<long>(text_decimal(*p, SIZE_MAX, 1000000, &digits));
  *p += digits;
  return number;
}

}  // namespace

void host_format_output(HostOutput *out, const char *format, va_list args) {
  const char *p = format;
  while (*p) {
    const char *run = p;
    while (*p && *p != '%') p++;
    if (p > run) host_output_program(out, run, static_cast<size_t>(p - run));
    if (!*p) return;
    p++;
    if (*p == '%') {
      host_output_program(out, "%", 1);
      p++;
      continue;
    }

    bool left = false;
    while (*p == '-') {
      left = true;
      p++;
    }
    long width = -1;
    if (*p == '*') {
      // As printf: a negative width from the arguments is the '-' flag and its size.
      long given = va_arg(args, int);
      if (given < 0) {
        left = true;
        given = -given;
      }
      width = given;
      p++;
    } else if (*p >= '1' && *p <= '9') {
      width = read_digits(&p);
    }
    long precision = -1;
    if (*p == '.') {
      p++;
      if (*p == '*') {
        // A negative precision from the arguments counts as none given.
        long given = va_arg(args, int);
        precision = given < 0 ? -1 : given;
        p++;
      } else {
        precision = read_digits(&p);
      }
    }
    int longs = 0;
    while (*p == 'l' && longs < 2) {
      longs++;
      p++;
    }
    char conversion = *p;
    if (!conversion) return;
    p++;
    switch (conversion) {
      case 'd': {
        long long value = longs == 2   ? va_arg(args, long long)
                          : longs == 1 ? va_arg(args, long)
                                       : va_arg(args, int);
        unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        output_integer(out, value < 0, magnitude, width, precision, left);
        break;
      }
      case 'u': {
        unsigned long long value = longs == 2   ? va_arg(args, unsigned long long)
                                   : longs == 1 ? va_arg(args, unsigned long)
                                                : va_arg(args, unsigned);
        output_integer(out, false, value, width, precision, left);
        break;
      }
      case 'c': {
        if (longs > 0) return;
        char ch = static_cast<char>(va_arg(args, int));
        output_data(out, &ch, 1, 1, width, left);
        break;
      }
      case 's': {
        if (longs > 0) return;
        const char *text = va_arg(args, const char *);
        if (!text) text = "(null)";
        size_t count = 0, columns = 0;
        data_extent(out, text, precision, &count, &columns);
        output_data(out, text, count, columns, width, left);
        break;
      }
      default: return;
    }
  }
}
