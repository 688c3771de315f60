// The caller's time and idle limits. Pure: the host reads the clock and hands in
// the times; this says what is due and how long a wait may last before the
// next thing is.
//
// - Time: the session ends when the time left runs out; at 5 minutes and at 1
//   minute before that the caller is told, each once (one notice at once when
//   less is left at the start, the next when its time comes).
// - Idle: a key wait with no byte from the caller for idle seconds warns once;
//   HOST_LIMITS_IDLE_GRACE_MS later, still with nothing, the session ends. A
//   byte from the caller after the warning starts the count afresh. Only key
//   waits count: while the door itself is busy the caller is not idle.
#pragma once

#include <cstdint>

// The time left at each notice, the longest first.
constexpr uint64_t HOST_LIMITS_TIME_NOTICES_MS[] = {300000, 60000};
constexpr uint8_t HOST_LIMITS_TIME_NOTICE_COUNT =
    sizeof HOST_LIMITS_TIME_NOTICES_MS / sizeof HOST_LIMITS_TIME_NOTICES_MS[0];
constexpr uint64_t HOST_LIMITS_IDLE_GRACE_MS = 60000;

enum HostLimitEvent : uint8_t {
  HOST_LIMIT_NONE,
  HOST_LIMIT_TIME_NOTICE,  // five minutes or one (or less) left: tell the caller
  HOST_LIMIT_IDLE_NOTICE,  // no key for the idle time: warn the caller
  HOST_LIMIT_TIME_UP,      // the time has run out: end the session
  HOST_LIMIT_IDLE_UP,      // no key after the warning either: end the session
};

struct HostLimits {
  uint64_t time_end_ms;  // when the time runs out; 0 for no time limit
  uint64_t idle_ms;      // 0 for no idle limit
  uint8_t time_notices;  // how many of HOST_LIMITS_TIME_NOTICES_MS are behind
  bool idle_warned;
  uint64_t idle_warned_at;
};

// now_ms: the clock when the session starts; time_limit_ms 0 for none.
void host_limits_init(HostLimits *limits, uint64_t now_ms, uint64_t time_limit_ms, uint32_t idle_seconds);

// What is due at a key wait. active_ms is the last sign of the caller: the later
// of the wait's start and the last byte received. Call again until NONE: two
// things may be due at once. A notice is given once.
HostLimitEvent host_limits_at_wait(HostLimits *limits, uint64_t now_ms, uint64_t active_ms);

// A byte came from the caller: a warning given is taken back.
void host_limits_caller_seen(HostLimits *limits);

// While the door is busy (polls, not waits): only the end of the time counts.
bool host_limits_time_up(const HostLimits *limits, uint64_t now_ms);

// Milliseconds from now_ms until host_limits_at_wait has something new to say
// (at least 1), or -1 when nothing is ahead.
int64_t host_limits_due_in(const HostLimits *limits, uint64_t now_ms, uint64_t active_ms);

// Whole minutes left, for the notices and the Info screen: the seconds left
// rounded up (a wait that ends a moment late still says "5 minutes" at five),
// then the whole minutes in them, rounded down: never more than is left. 0 when
// less than a minute is.
uint32_t host_limits_minutes_left(const HostLimits *limits, uint64_t now_ms);
