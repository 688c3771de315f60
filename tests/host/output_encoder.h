// The host tests' output encoder: the program's text, the data and formats in, the
// bytes the terminal is sent read back.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "host/cp437.h"
#include "host/host_format.h"
#include "host/host_output.h"

namespace host_test {

struct Encoder {
  std::unique_ptr<HostOutput> out = std::make_unique<HostOutput>();
  std::string sent;
  int drains = 0;

  explicit Encoder(HostCharset charset = HOST_CHARSET_UTF8) {
    host_output_init(out.get(), charset, drain, this);
  }
  static void drain(void *context, const uint8_t *bytes, size_t count) {
    auto *self = static_cast<Encoder *>(context);
    self->sent.append(reinterpret_cast<const char *>(bytes), count);
    self->drains++;
  }
  Encoder &codepage(const HostCodepage *codepage) {
    host_output_set_codepage(out.get(), codepage);
    return *this;
  }
  Encoder &program(const std::string &text) {
    host_output_program(out.get(), text.data(), text.size());
    return *this;
  }
  Encoder &data(const std::string &text) {
    host_output_data(out.get(), text.data(), text.size());
    return *this;
  }
  Encoder &attr(int attr) {
    host_output_attr(out.get(), static_cast<uint8_t>(attr));
    return *this;
  }
  __attribute__((format(printf, 2, 0))) Encoder &format(const char *format, va_list args) {
    host_format_output(out.get(), format, args);
    return *this;
  }
  std::string bytes() {
    host_output_flush(out.get());
    return sent;
  }
};

// A code point as UTF-8.
inline std::string utf8(uint32_t cp) {
  char buffer[4];
  return std::string(buffer, cp437_utf8_encode(cp, buffer));
}

}  // namespace host_test
