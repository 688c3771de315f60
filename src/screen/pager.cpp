// The pager's prompts and the reading of their answers.
#include "screen/pager.h"

#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/prompts.h"

namespace {

// The band prompt of the Add and Edit review.
void band_more_prompt() {
  set_colour(8, 7);
  host_printf("\n\n More? ");
  set_colour(4, 7);
  host_printf("Y");
  set_colour(8, 7);
  host_printf("es ");
  set_colour(4, 7);
  host_printf("N");
  set_colour(8, 7);
  host_printf("o ");
  erase_cursor();
}

PageChoice choice_of(PagePrompt prompt, char key) {
  switch (prompt) {
    case PAGE_SCROLL_S: return key == 'S' || key == 's' ? PAGE_STOP : PAGE_GO_ON;
    case PAGE_SCROLL_SQ: return key == 'S' || key == 's' || key == 'Q' || key == 'q' ? PAGE_STOP : PAGE_GO_ON;
    case PAGE_MORE_GOTO:
      if (key == 'N' || key == 'n') return PAGE_STOP;
      return key == 'G' || key == 'g' ? PAGE_GOTO : PAGE_GO_ON;
    case PAGE_MORE_BAND: return key == 'N' || key == 'n' ? PAGE_STOP : PAGE_GO_ON;
  }
  return PAGE_GO_ON;
}

}  // namespace

PageAnswer pager_ask(Pager *pager, PagePrompt prompt) {
  char key;
  switch (prompt) {
    case PAGE_MORE_GOTO:
      more_prompt();
      key = get_key_from("YyNnGg\r");
      break;
    case PAGE_MORE_BAND:
      band_more_prompt();
      key = host_get_key();
      break;
    default:
      scroll_prompt();
      key = host_get_key();
      break;
  }
  PageAnswer answer = {choice_of(prompt, key), key};
  if (answer.choice == PAGE_GO_ON) pager->lines = 0;
  return answer;
}
