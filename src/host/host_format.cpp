// The host's printf: the program's own format text, with %s and %c arguments
// treated as data, whose control bytes never reach the terminal raw.
#include "host/host_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Length { LENGTH_NONE, LENGTH_HH, LENGTH_H, LENGTH_L, LENGTH_LL, LENGTH_Z, LENGTH_J, LENGTH_T, LENGTH_BIG_L };

enum Kind { KIND_SIGNED, KIND_UNSIGNED, KIND_FLOAT, KIND_POINTER };

struct Value {
  Kind kind;
  Length length;
  intmax_t signed_value;
  uintmax_t unsigned_value;
  long double float_value;
  void *pointer;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// spec is one conversion built from the caller's format, with the very length
// modifier the value was read with, so the argument matches it.
int format_value(char *buffer, size_t size, const char *spec, const Value &v) {
  switch (v.kind) {
    case KIND_SIGNED:
      switch (v.length) {
        case LENGTH_L: return snprintf(buffer, size, spec, static_cast<long>(v.signed_value));
        case LENGTH_LL: return snprintf(buffer, size, spec, static_cast<long long>(v.signed_value));
        case LENGTH_Z: return snprintf(buffer, size, spec, static_cast<ptrdiff_t>(v.signed_value));
        case LENGTH_J: return snprintf(buffer, size, spec, v.signed_value);
        case LENGTH_T: return snprintf(buffer, size, spec, static_cast<ptrdiff_t>(v.signed_value));
        default: return snprintf(buffer, size, spec, static_cast<int>(v.signed_value));
      }
    case KIND_UNSIGNED:
      switch (v.length) {
        case LENGTH_L: return snprintf(buffer, size, spec, static_cast<unsigned long>(v.unsigned_value));
        case LENGTH_LL:
          return snprintf(buffer, size, spec, static_cast<unsigned long long>(v.unsigned_value));
        case LENGTH_Z: return snprintf(buffer, size, spec, static_cast<size_t>(v.unsigned_value));
        case LENGTH_J: return snprintf(buffer, size, spec, v.unsigned_value);
        case LENGTH_T: return snprintf(buffer, size, spec, static_cast<size_t>(v.unsigned_value));
        default: return snprintf(buffer, size, spec, static_cast<unsigned>(v.unsigned_value));
      }
    case KIND_FLOAT:
      if (v.length == LENGTH_BIG_L) return snprintf(buffer, size, spec, v.float_value);
      return snprintf(buffer, size, spec, static_cast<double>(v.float_value));
    case KIND_POINTER:
      return snprintf(buffer, size, spec, v.pointer);
  }
  return -1;
}
#pragma GCC diagnostic pop

void output_number(HostOutput *out, const char *spec, const Value &v) {
  char small[128];
  int n = format_value(small, sizeof small, spec, v);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    host_output_program(out, small, static_cast<size_t>(n));
    return;
  }
  char *large = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
  if (!large) return;
  format_value(large, static_cast<size_t>(n) + 1, spec, v);
  host_output_program(out, large, static_cast<size_t>(n));
  free(large);
}

void output_padding(HostOutput *out, size_t count) {
  static const char SPACES[] = "                                ";
  while (count > 0) {
    size_t n = count < sizeof SPACES - 1 ? count : sizeof SPACES - 1;
    host_output_program(out, SPACES, n);
    count -= n;
  }
}

// Data of count bytes that fill columns columns, padded with spaces to width.
void output_data(HostOutput *out, const char *data, size_t count, size_t columns, long width,
                 bool left) {
  size_t pad = width > 0 && static_cast<size_t>(width) > columns ? static_cast<size_t>(width) - columns : 0;
  if (!left) output_padding(out, pad);
  host_output_data(out, data, count);
  if (left) output_padding(out, pad);
}

// Appends text to the conversion being rebuilt; false when it does not fit.
// How much of a %s argument is shown: its bytes and the columns they fill. In
// a code page of one byte to a character both are the bytes up to the NUL or the
// precision; in UTF-8 the precision counts characters, each taken whole (a
// character cut by the NUL is one unit and shows as the stand-in).
void data_extent(const HostOutput *out, const char *text, long precision, size_t *count,
                 size_t *columns) {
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

bool add_text(char *spec, size_t *n, size_t size, const char *text, size_t count) {
  if (*n + count + 1 > size) return false;
  memcpy(spec + *n, text, count);
  *n += count;
  spec[*n] = 0;
  return true;
}

bool add_number(char *spec, size_t *n, size_t size, long number) {
  char digits[24];
  int count = snprintf(digits, sizeof digits, "%ld", number);
  return add_text(spec, n, size, digits, static_cast<size_t>(count));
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

    char spec[64] = "%";
    size_t n = 1;
    bool left = false;
    while (*p && strchr("-+ #0", *p)) {
      if (*p == '-') left = true;
      if (!add_text(spec, &n, sizeof spec, p, 1)) return;
      p++;
    }
    long width = -1;
    if (*p == '*') {
      width = va_arg(args, int);
      if (width < 0) {
        left = true;
        width = -width;
        if (!add_text(spec, &n, sizeof spec, "-", 1)) return;
      }
      p++;
    } else if (*p >= '0' && *p <= '9') {
      width = strtol(p, const_cast<char **>(&p), 10);
    }
    if (width >= 0 && !add_number(spec, &n, sizeof spec, width)) return;
    long precision = -1;
    if (*p == '.') {
      p++;
      if (*p == '*') {
        precision = va_arg(args, int);  // a negative one counts as none
        p++;
      } else {
        precision = strtol(p, const_cast<char **>(&p), 10);
        if (precision < 0) precision = 0;
      }
      if (precision >= 0) {
        if (!add_text(spec, &n, sizeof spec, ".", 1)) return;
        if (!add_number(spec, &n, sizeof spec, precision)) return;
      }
    }
    Length length = LENGTH_NONE;
    const char *length_start = p;
    switch (*p) {
      case 'h':
        p++;
        length = LENGTH_H;
        if (*p == 'h') {
          p++;
          length = LENGTH_HH;
        }
        break;
      case 'l':
        p++;
        length = LENGTH_L;
        if (*p == 'l') {
          p++;
          length = LENGTH_LL;
        }
        break;
      case 'z': p++; length = LENGTH_Z; break;
      case 'j': p++; length = LENGTH_J; break;
      case 't': p++; length = LENGTH_T; break;
      case 'L': p++; length = LENGTH_BIG_L; break;
      default: break;
    }
    if (!add_text(spec, &n, sizeof spec, length_start, static_cast<size_t>(p - length_start))) return;
    char conversion = *p;
    if (!conversion) return;
    p++;
    if (!add_text(spec, &n, sizeof spec, &conversion, 1)) return;

    Value v{};
    v.length = length;
    switch (conversion) {
      case 'd':
      case 'i':
        v.kind = KIND_SIGNED;
        switch (length) {
          case LENGTH_L: v.signed_value = va_arg(args, long); break;
          case LENGTH_LL: v.signed_value = va_arg(args, long long); break;
          case LENGTH_Z: v.signed_value = va_arg(args, ptrdiff_t); break;
          case LENGTH_J: v.signed_value = va_arg(args, intmax_t); break;
          case LENGTH_T: v.signed_value = va_arg(args, ptrdiff_t); break;
          default: v.signed_value = va_arg(args, int); break;
        }
        output_number(out, spec, v);
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        v.kind = KIND_UNSIGNED;
        switch (length) {
          case LENGTH_L: v.unsigned_value = va_arg(args, unsigned long); break;
          case LENGTH_LL: v.unsigned_value = va_arg(args, unsigned long long); break;
          case LENGTH_Z: v.unsigned_value = va_arg(args, size_t); break;
          case LENGTH_J: v.unsigned_value = va_arg(args, uintmax_t); break;
          case LENGTH_T: v.unsigned_value = va_arg(args, size_t); break;
          default: v.unsigned_value = va_arg(args, unsigned); break;
        }
        output_number(out, spec, v);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        v.kind = KIND_FLOAT;
        v.float_value = length == LENGTH_BIG_L ? va_arg(args, long double) : va_arg(args, double);
        output_number(out, spec, v);
        break;
      case 'p':
        v.kind = KIND_POINTER;
        v.pointer = va_arg(args, void *);
        output_number(out, spec, v);
        break;
      case 'c': {
        char ch = static_cast<char>(va_arg(args, int));
        output_data(out, &ch, 1, 1, width, left);
        break;
      }
      case 's': {
        const char *text = va_arg(args, const char *);
        if (!text) text = "(null)";
        size_t count = 0, columns = 0;
        data_extent(out, text, precision, &count, &columns);
        output_data(out, text, count, columns, width, left);
        break;
      }
      default:
        return;
    }
  }
}
