// The caller's time and idle limits, worked out on a clock handed in.
#include "host/host_limits.h"

namespace {

// When the idle warning or the idle end is due; false when idling ends nothing.
bool idle_due(const HostLimits *limits, uint64_t active_ms, uint64_t *due) {
  if (limits->idle_ms == 0) return false;
  if (limits->idle_warned) {
    *due = limits->idle_warned_at + HOST_LIMITS_IDLE_GRACE_MS;
  } else {
    *due = active_ms + limits->idle_ms;
  }
  return true;
}

}  // namespace

void host_limits_init(HostLimits *limits, uint64_t now_ms, uint64_t time_limit_ms, uint32_t idle_seconds) {
  limits->time_end_ms = time_limit_ms > 0 ? now_ms + time_limit_ms : 0;
  limits->idle_ms = static_cast<uint64_t>(idle_seconds) * 1000;
  limits->time_notices = 0;
  limits->idle_warned = false;
  limits->idle_warned_at = 0;
}

void host_limits_caller_seen(HostLimits *limits) { limits->idle_warned = false; }

bool host_limits_time_up(const HostLimits *limits, uint64_t now_ms) {
  return limits->time_end_ms != 0 && now_ms >= limits->time_end_ms;
}

HostLimitEvent host_limits_at_wait(HostLimits *limits, uint64_t now_ms, uint64_t active_ms) {
  if (host_limits_time_up(limits, now_ms)) return HOST_LIMIT_TIME_UP;
  uint64_t due = 0;
  if (idle_due(limits, active_ms, &due) && now_ms >= due) {
    if (limits->idle_warned) return HOST_LIMIT_IDLE_UP;
    limits->idle_warned = true;
    limits->idle_warned_at = now_ms;
    return HOST_LIMIT_IDLE_NOTICE;
  }
  // Every notice whose time has come is behind: one notice tells the time left.
  bool notice = false;
  while (limits->time_end_ms != 0 && limits->time_notices < HOST_LIMITS_TIME_NOTICE_COUNT &&
         now_ms + HOST_LIMITS_TIME_NOTICES_MS[limits->time_notices] >= limits->time_end_ms) {
    limits->time_notices++;
    notice = true;
  }
  if (notice) return HOST_LIMIT_TIME_NOTICE;
  return HOST_LIMIT_NONE;
}

int64_t host_limits_due_in(const HostLimits *limits, uint64_t now_ms, uint64_t active_ms) {
  uint64_t next = 0;
  bool any = false;
  auto consider = [&](uint64_t at) {
    if (!any || at < next) next = at;
    any = true;
  };
  if (limits->time_end_ms != 0) {
    consider(limits->time_end_ms);
    if (limits->time_notices < HOST_LIMITS_TIME_NOTICE_COUNT) {
      uint64_t before = HOST_LIMITS_TIME_NOTICES_MS[limits->time_notices];
      consider(limits->time_end_ms > before ? limits->time_end_ms - before : 0);
    }
  }
  uint64_t idle = 0;
  if (idle_due(limits, active_ms, &idle)) consider(idle);
  if (!any) return -1;
  return next > now_ms ? static_cast<int64_t>(next - now_ms) : 1;
}

uint32_t host_limits_minutes_left(const HostLimits *limits, uint64_t now_ms) {
  if (limits->time_end_ms == 0 || now_ms >= limits->time_end_ms) return 0;
  uint64_t left = limits->time_end_ms - now_ms;
  return static_cast<uint32_t>((left + 999) / 1000 / 60);
}
