// The caller's time and idle limits on a clock the test turns by hand.
#include "host/host_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint64_t START = 1000000;  // an arbitrary clock reading at the start
const uint64_t MINUTE = 60000;

// What the limits say at a key wait at `at` ms after the start, the caller last
// seen at `active` ms after the start; every event due, in order. With key set,
// a byte came from the caller at `active`, just before.
struct Step {
  uint64_t at;
  uint64_t active;
  std::vector<HostLimitEvent> events;
  bool key = false;
};

struct Case {
  const char *name;
  uint64_t time_limit_ms;
  uint32_t idle_seconds;
  std::vector<Step> steps;
};

std::vector<HostLimitEvent> due(HostLimits *limits, uint64_t at, uint64_t active) {
  std::vector<HostLimitEvent> events;
  for (int i = 0; i < 5; i++) {
    HostLimitEvent event = host_limits_at_wait(limits, START + at, START + active);
    if (event == HOST_LIMIT_NONE) break;
    events.push_back(event);
    if (event == HOST_LIMIT_TIME_UP || event == HOST_LIMIT_IDLE_UP) break;
  }
  return events;
}

TEST(HostLimits, EventsAtKeyWaits) {
  using V = std::vector<HostLimitEvent>;
  const Case cases[] = {
      {"no limits", 0, 0, {{0, 0, V{}}, {100 * MINUTE, 0, V{}}}},
      {"time: the notices five minutes and one minute before the end, each once, then the end",
       10 * MINUTE,
       0,
       {{0, 0, V{}},
        {5 * MINUTE - 1, 5 * MINUTE - 1, V{}},
        {5 * MINUTE, 5 * MINUTE, V{HOST_LIMIT_TIME_NOTICE}},
        {6 * MINUTE, 6 * MINUTE, V{}},
        {9 * MINUTE - 1, 9 * MINUTE - 1, V{}},
        {9 * MINUTE, 9 * MINUTE, V{HOST_LIMIT_TIME_NOTICE}},
        {9 * MINUTE + 30000, 9 * MINUTE + 30000, V{}},
        {10 * MINUTE - 1, 10 * MINUTE - 1, V{}},
        {10 * MINUTE, 10 * MINUTE, V{HOST_LIMIT_TIME_UP}},
        {11 * MINUTE, 11 * MINUTE, V{HOST_LIMIT_TIME_UP}}}},
      {"time: less than five minutes at the start gives a notice at the first wait, the last at one",
       90000,
       0,
       {{0, 0, V{HOST_LIMIT_TIME_NOTICE}},
        {1000, 1000, V{}},
        {30000, 30000, V{HOST_LIMIT_TIME_NOTICE}},
        {31000, 31000, V{}},
        {90000, 90000, V{HOST_LIMIT_TIME_UP}}}},
      {"time: less than a minute at the start gives one notice, not two",
       30000,
       0,
       {{0, 0, V{HOST_LIMIT_TIME_NOTICE}}, {1000, 1000, V{}}, {30000, 30000, V{HOST_LIMIT_TIME_UP}}}},
      {"time: a first wait after both notices were due gives one",
       10 * MINUTE,
       0,
       {{9 * MINUTE + 1, 9 * MINUTE + 1, V{HOST_LIMIT_TIME_NOTICE}}, {9 * MINUTE + 2, 9 * MINUTE + 2, V{}}}},
      {"idle: warned once, ended 60 seconds later",
       0,
       300,
       {{299999, 0, V{}},
        {300000, 0, V{HOST_LIMIT_IDLE_NOTICE}},
        {330000, 0, V{}},
        {359999, 0, V{}},
        {360000, 0, V{HOST_LIMIT_IDLE_UP}}}},
      {"idle: a key after the warning starts the count again",
       0,
       10,
       {{10000, 0, V{HOST_LIMIT_IDLE_NOTICE}},
        {20000, 20000, V{}, true},
        {29999, 20000, V{}},
        {30000, 20000, V{HOST_LIMIT_IDLE_NOTICE}},
        {90000, 20000, V{HOST_LIMIT_IDLE_UP}}}},
      {"idle: a key within the clock tick of the warning still counts",
       0,
       10,
       {{10000, 0, V{HOST_LIMIT_IDLE_NOTICE}},
        {10000, 10000, V{}, true},
        {19999, 10000, V{}},
        {20000, 10000, V{HOST_LIMIT_IDLE_NOTICE}}}},
      {"idle: a new wait without a byte does not take the warning back",
       0,
       10,
       {{10000, 0, V{HOST_LIMIT_IDLE_NOTICE}}, {30000, 30000, V{}}, {70000, 30000, V{HOST_LIMIT_IDLE_UP}}}},
      {"idle counts from the caller's last sign, not the start",
       0,
       10,
       {{15000, 8000, V{}}, {18000, 8000, V{HOST_LIMIT_IDLE_NOTICE}}}},
      {"both: the notices together, and time ends before idle",
       MINUTE,
       30,
       {{30000, 0, V{HOST_LIMIT_IDLE_NOTICE, HOST_LIMIT_TIME_NOTICE}}, {MINUTE, 0, V{HOST_LIMIT_TIME_UP}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HostLimits limits;
    host_limits_init(&limits, START, c.time_limit_ms, c.idle_seconds);
    for (const Step &step : c.steps) {
      SCOPED_TRACE(std::to_string(step.at) + " ms");
      if (step.key) host_limits_caller_seen(&limits);
      EXPECT_EQ(due(&limits, step.at, step.active), step.events);
    }
  }
}

TEST(HostLimits, WaitsLastUntilTheNextThingIsDue) {
  HostLimits none;
  host_limits_init(&none, START, 0, 0);
  EXPECT_EQ(host_limits_due_in(&none, START + 5, START), -1);

  HostLimits limits;
  host_limits_init(&limits, START, 10 * MINUTE, 300);
  // The idle warning (at 5 minutes) and the first time notice (5 minutes left) at once.
  EXPECT_EQ(host_limits_due_in(&limits, START, START), 300000);
  EXPECT_EQ(host_limits_due_in(&limits, START + 1000, START + 1000), 299000);
  // The caller last seen at 50 s: the idle warning would be at 350 s, but the
  // time notice at 300 s is first.
  EXPECT_EQ(host_limits_due_in(&limits, START + 100000, START + 50000), 200000);
  EXPECT_EQ(host_limits_at_wait(&limits, START + 5 * MINUTE, START + 5 * MINUTE), HOST_LIMIT_TIME_NOTICE);
  // The caller last seen at 350 s: the idle warning would be at 650 s, but the
  // last time notice (1 minute left) at 540 s is first.
  EXPECT_EQ(host_limits_due_in(&limits, START + 400000, START + 350000), 140000);
  EXPECT_EQ(host_limits_at_wait(&limits, START + 9 * MINUTE, START + 9 * MINUTE), HOST_LIMIT_TIME_NOTICE);
  // Both noticed: now the end of the time, or the idle warning, whichever is first.
  EXPECT_EQ(host_limits_due_in(&limits, START + 9 * MINUTE, START + 9 * MINUTE), MINUTE);
  // Due already: the wait is as short as it can be, never 0 (that would spin).
  EXPECT_EQ(host_limits_due_in(&limits, START + 11 * MINUTE, START + 11 * MINUTE), 1);

  HostLimits idle;
  host_limits_init(&idle, START, 0, 10);
  EXPECT_EQ(host_limits_at_wait(&idle, START + 10000, START), HOST_LIMIT_IDLE_NOTICE);
  EXPECT_EQ(host_limits_due_in(&idle, START + 10000, START), 60000);
}

TEST(HostLimits, BusyDoorEndsOnlyByTime) {
  HostLimits limits;
  host_limits_init(&limits, START, MINUTE, 1);
  EXPECT_FALSE(host_limits_time_up(&limits, START + MINUTE - 1));
  EXPECT_TRUE(host_limits_time_up(&limits, START + MINUTE));
  HostLimits idle_only;
  host_limits_init(&idle_only, START, 0, 1);
  EXPECT_FALSE(host_limits_time_up(&idle_only, START + 100 * MINUTE));
}

// Never more minutes than are left: 1.5 minutes is 1; a notice a moment late
// (its wait ended a few milliseconds after its time) still counts the minute.
TEST(HostLimits, MinutesLeftRoundDown) {
  HostLimits limits;
  host_limits_init(&limits, START, 6 * MINUTE, 0);
  struct Left {
    uint64_t at;
    uint32_t minutes;
  };
  const Left cases[] = {
      {0, 6},
      {1, 6},  // 5:59.999 left: the seconds rounded up are 6:00
      {1000, 5},
      {MINUTE + 5, 5},
      {2 * MINUTE - 1, 4},      // 4:00.001 left
      {4 * MINUTE + 30000, 1},  // 1.5 minutes: 1, not 2
      {5 * MINUTE - 999, 1},
      {5 * MINUTE + 1, 1},  // 59.999 seconds: a minute to the second
      {5 * MINUTE + 1000, 0},
      {6 * MINUTE - 1, 0},
      {6 * MINUTE, 0},
      {7 * MINUTE, 0},
  };
  for (const Left &c : cases) EXPECT_EQ(host_limits_minutes_left(&limits, START + c.at), c.minutes) << c.at;
  HostLimits none;
  host_limits_init(&none, START, 0, 0);
  EXPECT_EQ(host_limits_minutes_left(&none, START), 0u);
}

}  // namespace
