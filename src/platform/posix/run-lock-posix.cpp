#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "fd.h"
#include "platform/run-lock.h"
#include "resolve.h"

// A name in the abstract socket namespace, made of the folder's device and
// inode: only one socket can be bound to it, the system unbinds it when the
// holder dies, however it dies, and nothing is made in any folder. A lock on
// the folder itself would not do: the INI writer locks a folder while it
// makes a new file there, and two locks of one folder in one process clash.
// The socket is closed on exec, so a program the run starts (-d) never
// inherits the lock.
namespace platform {

namespace {

constexpr std::chrono::milliseconds kPoll{50};

}  // namespace

struct RunLock::State {
  UniqueFd socket;
};

RunLock::RunLock() = default;
RunLock::~RunLock() = default;

bool RunLock::Acquire(const std::string& folder, std::chrono::milliseconds wait,
                      std::string* error) {
  state_.reset();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  struct stat st;
  if (::stat(ResolveCase(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "cannot use " + folder + ": " + (errno ? std::strerror(errno) : "no folder");
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "upd-run-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    *error = std::string("cannot make the lock: ") + std::strerror(errno);
    return false;
  }
  while (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno != EADDRINUSE) {
      *error = std::string("cannot take the lock: ") + std::strerror(errno);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = folder + " stayed locked by another run for " + std::to_string(wait.count()) + " ms";
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  state_ = std::make_unique<State>(State{std::move(socket)});
  return true;
}

}  // namespace platform
