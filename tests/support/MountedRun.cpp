/*
 * Builds the words that run a command while a mount in a private namespace covers one folder. They
 * form one shell script that sets up the mount, touches a marker, runs the command and brings the
 * folder's content back.
 */
#include "support/MountedRun.h"

namespace {

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

}  // namespace

std::vector<std::string> MountedRunWrapper(const Scenario& s, MountKind kind,
                                           const std::string& folder) {
  const std::string dir = Quoted(s.Path(folder)), stage = Quoted(s.Path("stage"));
  std::string setup, afterwards;
  if (kind == MountKind::kReadOnly) {
    setup = "mount --bind " + dir + " " + dir + " && mount -o remount,bind,ro " + dir;
    afterwards = "umount " + dir;
  } else {
    setup = "mkdir " + stage + " && cp -a " + dir + "/. " + stage +
            " && mount -t tmpfs -o size=$(( $(du -sk " + dir + " | cut -f1) + 64 ))k tmpfs " + dir +
            " && cp -a " + stage + "/. " + dir + " && rm -rf " + stage;
    if (kind == MountKind::kFull)
      setup += " && { cat /dev/zero > " + dir + "/.filler 2>/dev/null; true; }";
    // The filler goes first so that it is not copied back. The stage lies outside the mount and so
    // outlives the umount.
    afterwards = "rm -f " + dir + "/.filler && mkdir " + stage + " && cp -a " + dir + "/. " +
                 stage + " && umount " + dir + " && find " + dir +
                 " -mindepth 1 -delete && cp -a " + stage + "/. " + dir + " && rm -rf " + stage;
  }
  // The marker is touched only if each setup step succeeded. The command's exit code is saved
  // before the clean-up, which would overwrite it.
  const std::string script = setup + " && touch " + Quoted(s.Path("ns-ready")) +
                             " && { \"$@\"; rc=$?; " + afterwards + "; exit $rc; }";
  // The last sh fills $0, so the command's words that follow land in "$@".
  return {"timeout", "60", "unshare", "-m", "sh", "-c", script, "sh"};
}

bool MountMade(const Scenario& s) {
  return s.Exists("ns-ready");
}
