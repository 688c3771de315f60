// The one pager: counts the lines of a listing against the caller's screen, asks at
// the end of a page and tells stopping from going on. Each listing keeps its own page
// rule (how many lines, whether more follow) and passes it in; the pager does the
// counting, the prompt and the reading of the answer.
#pragma once

#include <cstdint>

struct Pager {
  int32_t lines;  // lines shown on this page so far
};

enum PagePrompt {
  PAGE_SCROLL_S,   // "Press ANY key to scroll S=Stop": S stops
  PAGE_SCROLL_SQ,  // the same prompt, where Q stops as well
  PAGE_MORE_GOTO,  // "More? Yes No Goto": N stops, G goes to the Goto prompt
  PAGE_MORE_BAND,  // " More? Yes No" on the light grey band: N stops
};

enum PageChoice { PAGE_GO_ON, PAGE_STOP, PAGE_GOTO };

struct PageAnswer {
  PageChoice choice;
  char key;  // the key that answered
};

// One more line on the page.
inline void pager_count(Pager *pager) { pager->lines += 1; }
// True when more than limit lines are on the page.
inline bool pager_full(const Pager *pager, int32_t limit) { return pager->lines > limit; }
// Shows the prompt, reads the answer and, unless it stops or goes to Goto, starts a
// new page (the line count back to 0). Stopping draws nothing: what a stop shows is
// the listing's own.
PageAnswer pager_ask(Pager *pager, PagePrompt prompt);
