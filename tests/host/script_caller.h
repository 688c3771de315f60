// The scripted caller for the host tests: keys in, and everything the caller was
// sent read back from a temporary file.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/host_start.h"
#include "screen/host_services.h"

namespace host_test {

// In the test process a hang-up would end every test: it fails loudly instead.
inline void unexpected_hang_up(void *, const char *reason) {
  fprintf(stderr, "unexpected hang-up%s\n", reason);
  _exit(3);
}

// A scripted caller whose output goes to a temporary file.
struct Script {
  FILE *file = tmpfile();

  explicit Script(const std::string &keys, HostCharset charset = HOST_CHARSET_UTF8) {
    HostSettings settings = {charset, "/dev/null", 0, 0};
    script_host_start(keys.data(), keys.size(), fileno(file), &settings);
    host_set_hangup_handler(unexpected_hang_up, nullptr);
  }
  ~Script() { fclose(file); }
  // Everything flushed so far.
  std::string sent() {
    fflush(file);
    std::string bytes;
    char buffer[65536];
    rewind(file);
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    return bytes;
  }
};

}  // namespace host_test
