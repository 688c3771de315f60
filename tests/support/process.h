// Waiting for a child process without spinning.
#pragma once

#include <sys/types.h>

// Milliseconds of the monotonic clock.
long long monotonic_ms();

// Waits up to timeout_ms (negative: for ever) for the child to end. True when it
// ended; *status then holds its exit status, or 128 + the signal that killed it.
bool wait_for_child(pid_t pid, int timeout_ms, int *status);

// A descriptor that poll reports readable once the process has ended; -1 where the
// system has none (then fall back to short timeouts).
int open_pid_fd(pid_t pid);

// Kills the child with SIGKILL and reaps it.
void kill_child(pid_t pid);
