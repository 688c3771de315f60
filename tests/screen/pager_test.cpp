// The pager's prompts on the narrowest screen the door takes: each stands on one row
// of its own, the last column free, and its answer is read as on any screen.
#include "screen/pager.h"

#include <gtest/gtest.h>

#include <string>

#include "host/script_caller.h"
#include "screen/host_services.h"
#include "support/screen.h"

namespace {

TEST(PagerPrompts, EachFitsFortyColumns) {
  struct Case {
    const char *name;
    PagePrompt prompt;
    char key;
    std::string shown;
    PageChoice choice;
  };
  const Case cases[] = {
      {"scroll", PAGE_SCROLL_S, 's', "Press ANY key to scroll S=Stop", PAGE_STOP},
      {"scroll, Q stops", PAGE_SCROLL_SQ, 'q', "Press ANY key to scroll S=Stop", PAGE_STOP},
      {"more, goto", PAGE_MORE_GOTO, 'g', "More? Yes No Goto", PAGE_GOTO},
      {"band", PAGE_MORE_BAND, ' ', " More? Yes No", PAGE_GO_ON},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host_test::Script script(std::string(1, c.key));
    // A line filled to the last free column above the prompt.
    host_printf("%s", std::string(HOST_MIN_SCREEN_COLUMNS - 1, 'x').c_str());
    Pager pager = {5};
    PageAnswer answer = pager_ask(&pager, c.prompt);
    EXPECT_EQ(answer.choice, c.choice);
    EXPECT_EQ(answer.key, c.key);
    EXPECT_EQ(pager.lines, c.choice == PAGE_GO_ON ? 0 : 5);
    Screen s = render_screen(script.sent(), 24, HOST_MIN_SCREEN_COLUMNS);
    EXPECT_EQ(s.row(0), std::string(HOST_MIN_SCREEN_COLUMNS - 1, 'x'));
    const int row = s.find_row(c.shown);
    ASSERT_GE(row, 1) << s.text();
    EXPECT_EQ(s.row(row), c.shown);
    EXPECT_EQ(s.row(row + 1), "") << s.text();
    EXPECT_LT(s.cursor_col, HOST_MIN_SCREEN_COLUMNS - 1);
    for (int r = 0; r < s.rows; r++) EXPECT_EQ(s.cell(r, s.cols - 1).text, " ") << r;
  }
}

}  // namespace
