/*
 * Starts a program detached from the tool's terminal through posix_spawn. The outer function owns
 * the file actions and attributes, the inner one fills them and spawns, and error numbers are
 * passed back as results, not through errno.
 */
#include <fcntl.h>
#include <spawn.h>

#include "spawn.h"

extern char** environ;

namespace platform {

namespace {

// The spawn itself, once its actions and attributes are made.
int Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions,
          posix_spawnattr_t* attr, pid_t* pid) {
  // These opens run in the child, so the tool's own streams stay as they are.
  for (const int fd : {0, 1, 2})
    if (const int failure = posix_spawn_file_actions_addopen(actions, fd, "/dev/null",
                                                             fd == 0 ? O_RDONLY : O_WRONLY, 0))
      return failure;
  if (const int failure = posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSID)) return failure;
  std::vector<char*> argv;
  // The pointers borrow from args, which must outlive the spawn.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // args must not be empty; argv[0] is taken as a path, without a search of PATH.
  return posix_spawn(pid, argv[0], actions, attr, argv.data(), environ);
}

}  // namespace

int SpawnInOwnSession(const std::vector<std::string>& args, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  int failure = posix_spawn_file_actions_init(&actions);
  if (failure == 0) {
    posix_spawnattr_t attr;
    failure = posix_spawnattr_init(&attr);
    if (failure == 0) {
      failure = Spawn(args, &actions, &attr, pid);
      posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  return failure;
}

}  // namespace platform
