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
      {"time: the notice two minutes before the end, once, then the end",
       10 * MINUTE,
       0,
       {{0, 0, V{}},
        {8 * MINUTE - 1, 8 * MINUTE - 1, V{}},
        {8 * MINUTE, 8 * MINUTE, V{HOST_LIMIT_TIME_NOTICE}},
        {9 * MINUTE, 9 * MINUTE, V{}},
        {10 * MINUTE - 1, 10 * MINUTE - 1, V{}},
        {10 * MINUTE, 10 * MINUTE, V{HOST_LIMIT_TIME_UP}},
        {11 * MINUTE, 11 * MINUTE, V{HOST_LIMIT_TIME_UP}}}},
      {"time: less than two minutes at the start gives the notice at the first wait",
       90000,
       0,
       {{0, 0, V{HOST_LIMIT_TIME_NOTICE}}, {1000, 1000, V{}}, {90000, 90000, V{HOST_LIMIT_TIME_UP}}}},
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
       {{30000, 0, V{HOST_LIMIT_IDLE_NOTICE, HOST_LIMIT_TIME_NOTICE}},
        {MINUTE, 0, V{HOST_LIMIT_TIME_UP}}}},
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
  // The idle warning (5 minutes) comes before the time notice (8 minutes).
  EXPECT_EQ(host_limits_due_in(&limits, START, START), 300000);
  EXPECT_EQ(host_limits_due_in(&limits, START + 1000, START + 1000), 300000);
  // The caller last seen at 350 s: the idle warning would be at 650 s, but the
  // time notice at 480 s is first.
  EXPECT_EQ(host_limits_due_in(&limits, START + 400000, START + 350000), 80000);
  EXPECT_EQ(host_limits_due_in(&limits, START + 100000, START + 50000), 250000);
  EXPECT_EQ(host_limits_at_wait(&limits, START + 8 * MINUTE, START + 8 * MINUTE),
            HOST_LIMIT_TIME_NOTICE);
  // Noticed: now the end of the time, or the idle warning, whichever is first.
  EXPECT_EQ(host_limits_due_in(&limits, START + 8 * MINUTE, START + 8 * MINUTE), 2 * MINUTE);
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

TEST(HostLimits, MinutesLeftRoundUp) {
  HostLimits limits;
  host_limits_init(&limits, START, 2 * MINUTE, 0);
  EXPECT_EQ(host_limits_minutes_left(&limits, START), 2u);
  EXPECT_EQ(host_limits_minutes_left(&limits, START + 1), 2u);
  EXPECT_EQ(host_limits_minutes_left(&limits, START + MINUTE), 1u);
  EXPECT_EQ(host_limits_minutes_left(&limits, START + 2 * MINUTE - 1), 1u);
  EXPECT_EQ(host_limits_minutes_left(&limits, START + 2 * MINUTE), 0u);
}

}  // namespace
