/*
 * Lets a test mount things that the rest of the system does not see. InMountNamespace forks a
 * child with a private mount namespace, runs the body there and carries its report back through a
 * pipe; MountTmpfs and BindReadOnly are mounts for such a body. MountedRunWrapper instead builds
 * words that do the mounting around a separate command, with a marker file that MountMade looks
 * for.
 */
#include "support/MountNamespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/Scenario.h"

namespace {

void WriteAllTo(int fd, const std::string& text) {
  // A write may take only part of the text, so it goes on from where the last one stopped.
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The child's exit status for a namespace that could not be made; a body that returns ends with 0.
constexpr int kNoNamespace = 77;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

}  // namespace

NamespaceRun InMountNamespace(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, std::string("pipe: ") + std::strerror(errno)};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    // Mounts may be shared with the namespace they were copied from. Making them private from the
    // root down keeps the body's mounts from spreading back.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      WriteAllTo(pipeFds[1], std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno));
      _exit(kNoNamespace);
    }
    WriteAllTo(pipeFds[1], body());
    _exit(0);  // no destructors, no test framework teardown in the child
  }
  // The read below ends only when no write end is left open, this process's own included.
  close(pipeFds[1]);
  NamespaceRun run;
  // Read before waiting: a report larger than the pipe's buffer would keep the child blocked in
  // write, and waitpid would never return.
  run.report = ReadAllFrom(pipeFds[0]);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.made = !(WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace);
  if (run.made && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    run.report += "\nthe child ended abnormally (status " + std::to_string(status) + ")";
  return run;
}

std::string MountTmpfs(const std::string& directory, const std::string& size) {
  const std::string options = "size=" + size;
  if (mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0) return {};
  return "mount tmpfs on " + directory + ": " + std::strerror(errno);
}

std::string BindReadOnly(const std::string& path) {
  if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return "bind mount of " + path + ": " + std::strerror(errno);
  // Linux ignores the read-only flag while a bind mount is being made, so it takes this second
  // call.
  if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return "read-only remount of " + path + ": " + std::strerror(errno);
  return {};
}

std::vector<std::string> MountedRunWrapper(const Scenario& s, MountKind kind,
                                           const std::string& folder) {
  const std::string dir = Quoted(s.Path(folder)), stage = Quoted(s.Path("stage"));
  std::string setup, afterwards;
  if (kind == MountKind::kReadOnly) {
    setup = "mount --bind " + dir + " " + dir + " && mount -o remount,bind,ro " + dir;
    afterwards = "umount " + dir;
  } else {
    // The size is the folder's use plus 64 KB: 100 KB of files get a tmpfs of 164k.
    setup = "mkdir " + stage + " && cp -a " + dir + "/. " + stage +
            " && mount -t tmpfs -o size=$(( $(du -sk " + dir + " | cut -f1) + 64 ))k tmpfs " + dir +
            " && cp -a " + stage + "/. " + dir + " && rm -rf " + stage;
    // cat fails once the tmpfs is full; the closing true keeps the chain of && going.
    if (kind == MountKind::kFull)
      setup += " && { cat /dev/zero > " + dir + "/.filler 2>/dev/null; true; }";
    afterwards = "rm -f " + dir + "/.filler && mkdir " + stage + " && cp -a " + dir + "/. " +
                 stage + " && umount " + dir + " && find " + dir +
                 " -mindepth 1 -delete && cp -a " + stage + "/. " + dir + " && rm -rf " + stage;
  }
  const std::string script = setup + " && touch " + Quoted(s.Path("ns-ready")) +
                             " && { \"$@\"; rc=$?; " + afterwards + "; exit $rc; }";
  return {"timeout", "60", "unshare", "-m", "sh", "-c", script, "sh"};
}

bool MountMade(const Scenario& s) {
  return s.Exists("ns-ready");
}
