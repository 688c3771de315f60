#include "support/door_log.h"

#include <regex>

std::vector<std::string> log_texts(const std::string &log) {
  static const std::regex line("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[(?:node|pid) \\d+\\] (.*)$");
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string l = log.substr(start, end - start);
    std::smatch m;
    texts.push_back(std::regex_match(l, m, line) ? std::string(m[1]) : "(badly formed) " + l);
    start = end + 1;
  }
  return texts;
}
