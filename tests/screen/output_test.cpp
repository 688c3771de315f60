// Typed answers read as numbers, as Goto, Find and List take them.
#include "screen/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(AnswerNumber, ReadsLikeTheTypedAnswersAreMeant) {
  struct Case {
    const char *answer;
    int64_t number;
  };
  const std::vector<Case> cases = {
      {"", 0},          {"0", 0},         {"7", 7},          {"  12", 12},     {"+3", 3},
      {"-4", -4},       {"12abc", 12},    {"abc", 0},        {"- 4", 0},       {"--4", 0},
      {"\t5", 5},       {"65536", 65536}, {"4294967297", 4294967297LL},
      {"99999999999999999999999", 1000000000000LL},
      {"-99999999999999999999999", -1000000000000LL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(answer_number(c.answer), c.number);
  }
}

}  // namespace
