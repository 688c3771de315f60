// Another program holding a classic fcntl lock on a whole file until told to let go:
// a forked child, so that the lock conflicts with the door's own.
#pragma once

#include <sys/types.h>

#include <string>

struct LockHolder {
  pid_t pid = -1;
  int release[2] = {-1, -1};

  // Locks path in the child; true once the lock is held.
  bool start(const std::string &path);
  // The child lets go of the lock and ends.
  void let_go();
  ~LockHolder() { let_go(); }
};
