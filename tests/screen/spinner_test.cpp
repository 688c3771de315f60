// The spinner of a long scan, as the caller's terminal gets it: it decides itself how
// often it is drawn, so that stepping it per record costs the line little.
#include "screen/prompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/script_caller.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "support/screen.h"

namespace {

using host_test::Script;

TEST(Spinner, StepsWithinItsIntervalDrawOnce) {
  Script script(std::string("\0x", 2));
  set_colour(12, 0);
  host_printf("Searching x ");
  Spinner spinner;
  int16_t index = 0;
  spinner_start(&spinner, &index);
  for (int i = 0; i < 1000; i++) spinner_step(&spinner, 5000 + uint64_t(i) % SPINNER_STEP_MS);
  host_wait_key();
  std::string sent = script.sent();
  // The first step draws, with its colour; the others come too soon.
  EXPECT_EQ(sent, "\x1b[0;1;31;40mSearching x \b\x1b[0;37;40m|");
  Screen s = render_screen(sent);
  EXPECT_EQ(s.row(0), "Searching x|");
  EXPECT_EQ(s.cell(0, 11).fg, 7);
  EXPECT_EQ(s.cursor_col, 12);
}

TEST(Spinner, TurnsOnceItsIntervalHasPassed) {
  Script script(std::string("\0x", 2));
  host_printf("ab ");
  Spinner spinner;
  int16_t index = 0;
  spinner_start(&spinner, &index);
  for (uint64_t now = 1000; now < 1000 + 10 * SPINNER_STEP_MS; now += SPINNER_STEP_MS / 5) {
    spinner_step(&spinner, now);
  }
  host_wait_key();
  Screen s = render_screen(script.sent());
  // Ten intervals, ten characters drawn over each other: the tenth is '/'.
  EXPECT_EQ(s.row(0), "ab/");
  EXPECT_EQ(s.cursor_col, 3);
  std::string sent = script.sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\b'), 10);
}

TEST(Spinner, OutputBetweenStepsStaysAndTheNextStepWaitsItsTime) {
  // A hit line between two steps: the line stays, and the spinner turns again where
  // the cursor stands once its time has come.
  Script script(std::string("\0x", 2));
  host_printf(" ");
  Spinner spinner;
  int16_t index = 0;
  spinner_start(&spinner, &index);
  spinner_step(&spinner, 100);
  set_colour(0, 0);
  host_printf("\b \b");
  set_colour(2, 0);
  host_printf("1     A          : x\r\n ");
  spinner_step(&spinner, 100 + SPINNER_STEP_MS - 1);
  spinner_step(&spinner, 100 + SPINNER_STEP_MS);
  host_wait_key();
  Screen s = render_screen(script.sent());
  EXPECT_EQ(s.row(0), "1     A          : x");
  EXPECT_EQ(s.row(1), "/");
  EXPECT_EQ(s.cell(1, 0).fg, 7);
  EXPECT_EQ(s.cursor_col, 1);
}

TEST(Spinner, AMillionStepsCostTheLineLittle) {
  Script script(std::string("\0x", 2));
  set_colour(12, 0);
  host_printf("Searching x\r\n");
  Spinner spinner;
  int16_t index = 0;
  spinner_start(&spinner, &index);
  // A million records in ten seconds.
  for (int i = 0; i < 1000000; i++) {
    spinner_step(&spinner, uint64_t(i) / 100);
    ASSERT_EQ(host_peek_key(), 0);
  }
  host_get_key();
  std::string sent = script.sent();
  EXPECT_LE(sent.size(), 64u * 1024u);
  Screen s = render_screen(sent);
  // Drawn at 0, 100, ... 9900 ms: the 100th character.
  EXPECT_EQ(s.row(1), "\\");
  EXPECT_EQ(s.cell(1, 0).fg, 7);
}

}  // namespace
