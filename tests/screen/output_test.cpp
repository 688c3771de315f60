// Typed answers read as numbers, as Goto, Find and List take them; the line
// blanked on screens of every width.
#include "screen/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/script_caller.h"
#include "screen/host_services.h"
#include "screen/prompts.h"
#include "support/screen.h"

namespace {

TEST(AnswerNumber, ReadsLikeTheTypedAnswersAreMeant) {
  struct Case {
    const char *answer;
    int64_t number;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"  12", 12},
      {"+3", 3},
      {"-4", -4},
      {"12abc", 12},
      {"abc", 0},
      {"- 4", 0},
      {"--4", 0},
      {"\t5", 5},
      {"65536", 65536},
      {"4294967297", 4294967297LL},
      {"99999999999999999999999", 1000000000000LL},
      {"-99999999999999999999999", -1000000000000LL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(answer_number(c.answer), c.number);
  }
}

// A line blanked on a screen of any width stays the row the cursor was on: what
// is written after it starts that row, and the row below stays empty. On 80 columns
// and more (and where the width is not known) the line is 79 blanks, as always.
TEST(ClearLine, BlanksTheRowWithoutWrapping) {
  struct Case {
    uint16_t columns;  // as the caller's data gives it
    int screen;        // the terminal's width
  };
  const Case cases[] = {{40, 40}, {41, 41}, {60, 60}, {79, 79}, {80, 80}, {132, 132}, {0, 80}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    host_test::Script script(std::string("!", 1));
    const size_t blanks = c.columns > 0 && c.columns < 80 ? c.columns - 1u : 79u;
    host_printf("above\r\n%s", std::string(blanks, 'x').c_str());
    clear_line(c.columns);
    host_printf("after");
    stopped_line(c.columns);
    host_printf("last");
    EXPECT_EQ(host_get_key(), '!');
    const std::string sent = script.sent();
    Screen s = render_screen(sent, 24, c.screen);
    EXPECT_EQ(s.row(0), "above");
    EXPECT_EQ(s.row(1), "last") << s.text();
    EXPECT_EQ(s.row(2), "") << s.text();
    EXPECT_NE(sent.find("\r" + std::string(blanks, ' ') + "\r"), std::string::npos);
    EXPECT_EQ(sent.find(std::string(blanks + 1, ' ')), std::string::npos);
  }
}

}  // namespace
