#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bool LockHolder::start(const std::string &path) {
  int ready[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return false;
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
    char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) < 0) _exit(3);  // until told, or the test ends
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char c = 0;
  bool locked = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  return locked;
}

void LockHolder::let_go() {
  if (release[1] >= 0) close(release[1]);
  release[1] = -1;
  if (pid > 0) waitpid(pid, nullptr, 0);
  pid = -1;
}
