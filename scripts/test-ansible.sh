#!/usr/bin/env bash
# The Ansible role in deploy/ansible/ against two hosts that are both this
# machine (ansible_connection=local), each with a sample application running
# in its own folder under one temporary directory:
#   shop-good  an update that succeeds: the file replaced, the application
#              started again, log.dat fetched;
#   shop-bad   an INI write that cannot succeed (a directory in the INI
#              file's place): the host fails with upd's reason, log.dat
#              fetched all the same;
#   shop-untrusted  the update of shop-good, but the host trusts another key
#              than the publisher's: upd refuses the script, the host fails
#              with that reason, and its application is left running.
# Every update folder is signed with the publisher's key, as product shop at
# sequence 1; the role installs each host's trusted key into a folder of its
# own.
# Then the play once more: the updated host reports no change and its
# application is left running; the failing host fails as before. Then
# shop-good's next update, at sequence 2, which it applies; then its folder
# of sequence 1 once more, which upd refuses as older than the update
# applied there: the host fails with that reason, its application running.
# Restart requests go to a recorder and the registry store to the temporary
# directory; every process started from there is stopped at the end.
#
#   scripts/test-ansible.sh [build dir]    (default build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
for program in upd upd-check tools/sampleapp_1_0 tools/sampleapp_2_0; do
  [ -x "$build/$program" ] || { echo "test-ansible: $build/$program is missing" >&2; exit 1; }
done
command -v ansible-playbook >/dev/null || { echo "test-ansible: ansible-playbook is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/upd-ansible.XXXXXX)
# The sample applications, the ones upd started included, are whatever runs
# a program file from the temporary directory.
stop_applications() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    if [[ $exe == "$work"/* ]]; then kill -9 "${p#/proc/}" 2>/dev/null || true; fi
  done
}
cleanup() { stop_applications; rm -rf "$work"; }
trap cleanup EXIT

failures=0
check() {  # description, then a command that succeeds when it holds
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# A process runs (a zombie left to a parent that does not reap counts as gone).
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}
gone() { ! running "$1"; }
# Waits up to ten seconds for a command to succeed: processes started or
# ended by upd do so on their own, after upd has returned.
eventually() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; "$@"; }
application_of() {  # host: the pid of the application running from its folder
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$work/$1/shop" ] && running "${p#/proc/}" &&
      { echo "${p#/proc/}"; return 0; }
  done
  return 1
}
count_lines() { grep -c -x -F "$1" "$2" 2>/dev/null || true; }

# --- the hosts' application folders and the update folders on the controller --
hosts=(shop-good shop-bad shop-untrusted)
for host in "${hosts[@]}"; do
  mkdir -p "$work/$host" "$work/source/$host"
  cp "$build/tools/sampleapp_1_0" "$work/$host/shop"
  cp "$build/tools/sampleapp_2_0" "$work/source/$host/shop"
done
release() {  # sequence: the [UPDATE] section of a signed script of shop
  printf '%s\n' '[UPDATE]' 'PRODUCT=shop' "SEQUENCE=$1"
}
for host in shop-good shop-untrusted; do
  { release 1
    printf '%s\n' '[OPER1]' 'TYP=COPY' 'FILE=shop' 'SHUTDOWN=1' \
      '[OPER2]' 'TYP=INI' 'FILE=shop.ini' 'SECTION=Main' 'PARAM=VersionUpdate' 'VALUE=2.0'
  } >"$work/source/$host/UPDATE.INI"
done
mkdir "$work/shop-bad/blocked.ini"
{ release 1
  printf '%s\n' '[OPER1]' 'TYP=INI' 'FILE=blocked.ini' 'SECTION=Main' 'PARAM=VersionUpdate' \
    'VALUE=2.0'
} >"$work/source/shop-bad/UPDATE.INI"
mkdir "$work/bin"
cp "$build/upd" "$work/bin/upd"
# The publisher signs every update folder; shop-untrusted trusts another key.
mkdir "$work/keys"
for key in publisher other; do
  "$build/upd-check" --new-key "$work/keys/$key.pem" "$work/keys/$key.pub.pem" >/dev/null
done
publish() {  # folder: its checksums written, signed by the publisher
  "$build/upd-check" --hash "$1/UPDATE.INI" >/dev/null
  "$build/upd-check" --sign "$1/UPDATE.INI" --key "$work/keys/publisher.pem" >/dev/null
}
for host in "${hosts[@]}"; do publish "$work/source/$host"; done
# The update of sequence 1, kept to be offered again after a newer one.
cp -a "$work/source/shop-good" "$work/source/shop-good-1"

host_vars() {  # host, the name of the key it trusts, the upd installed on it (or none)
  cat <<YAML
        $1:
          upd_source: "$work/source/$1"
          upd_tool_dir: "$work/$1/update"
          upd_application: "$work/$1/shop"
          upd_program: "$3"
          upd_trusted_keys: ["$work/keys/$2.pub.pem"]
          upd_trusted_keys_dir: "$work/$1/trusted-keys"
          upd_environment:
            UPD_RESTART_COMMAND: "echo restart >> '$work/$1/restart.log'"
            UPD_REGISTRY_DIR: "$work/$1/registry"
            UPD_STATE_DIR: "$work/$1/state"
            SAMPLEAPP_LOG: "$work/$1/sampleapp.log"
YAML
}
{
  printf 'all:\n  children:\n    shops:\n      vars:\n'
  printf '        %s\n' "ansible_connection: local" \
    "ansible_python_interpreter: \"{{ ansible_playbook_python }}\"" \
    "upd_binary: \"$PWD/$build/upd\"" "upd_check_binary: \"$PWD/$build/upd-check\"" \
    "upd_start_again: true" "upd_log_dest: \"$work/logs\""
  printf '      hosts:\n'
  # shop-good and shop-untrusted run an upd installed outside the tool
  # folder on it (-u), as a machine that trusts keys should; shop-bad the
  # tool folder's own.
  host_vars shop-good publisher "$work/bin/upd"
  host_vars shop-bad publisher ""
  host_vars shop-untrusted other "$work/bin/upd"
} >"$work/inventory.yml"
# Ansible's own files (temporary folders, collections, caches) stay in the
# temporary directory, and no configuration of this machine is read.
mkdir -p "$work/ansible"
printf '%s\n' '[defaults]' "home = $work/ansible" "local_tmp = $work/ansible/tmp" \
  "remote_tmp = $work/ansible/tmp" 'retry_files_enabled = False' \
  '[connection]' 'pipelining = True' >"$work/ansible.cfg"
# No display: a failure goes to standard error, never to a box nobody closes.
ansible_env=(env -u DISPLAY ANSIBLE_CONFIG="$work/ansible.cfg" LC_ALL=C.UTF-8)

# --- the failure message, case by case ---------------------------------------------
# What the role says when upd failed, from upd's standard error and the last
# line of log.dat (CR LF lines), as the role's template makes it.
printf 'PROC:ProcessOperationINI: OPER1\r\nupd: EIniFileException: no room\r\n' >"$work/boxed.dat"
printf 'PROC:ProcessOperationINI: OPER1\r\n----:INI:/X/A.INI\r\n' >"$work/plain.dat"
cat >"$work/messages.yml" <<YAML
- name: The failure message
  hosts: localhost
  gather_facts: false
  tasks:
    - name: Render each case
      ansible.builtin.assert:
        that: message == item.expected
        fail_msg: "{{ item.name }}: got '{{ message }}', not '{{ item.expected }}'"
        quiet: true
      vars:
        message: >-
          {{ lookup('ansible.builtin.template', '$PWD/deploy/ansible/roles/upd/templates/failure.j2',
                    template_vars=item.vars) | trim }}
      loop_control:
        label: "{{ item.name }}"
      loop:
        - name: the reason on stderr, the same as log.dat's last line
          vars: {_upd_run: {rc: 1, stderr_lines: ["upd: EIniFileException: no room"]},
                 _upd_log: {dest: x}, _upd_log_copy: "$work/boxed.dat"}
          expected: "upd failed with exit code 1: upd: EIniFileException: no room"
        - name: a failure shown in a box, so only in log.dat
          vars: {_upd_run: {rc: 1, stderr_lines: []}, _upd_log: {dest: x},
                 _upd_log_copy: "$work/boxed.dat"}
          expected: "upd failed with exit code 1: log.dat: upd: EIniFileException: no room"
        - name: a log.dat without a failure line
          vars: {_upd_run: {rc: 1, stderr_lines: ["upd: E: a", "  upd: E: b "]},
                 _upd_log: {dest: x}, _upd_log_copy: "$work/plain.dat"}
          expected: "upd failed with exit code 1: upd: E: a; upd: E: b"
        - name: no log.dat fetched
          vars: {_upd_run: {rc: 1, stderr_lines: ["upd: the run log could not be saved"]},
                 _upd_log: {}, _upd_log_copy: "$work/boxed.dat"}
          expected: "upd failed with exit code 1: upd: the run log could not be saved"
        - name: upd missing from the tool folder
          vars: {_upd_run: {rc: 2, msg: "No such file", stderr_lines: []}, _upd_log: {},
                 _upd_log_copy: "$work/missing.dat"}
          expected: "upd failed with exit code 2: No such file"
YAML
status=0
"${ansible_env[@]}" timeout 300 ansible-playbook -i localhost, -c local "$work/messages.yml" \
  >"$work/messages.out" 2>&1 || status=$?
check "the failure message in every case" test "$status" = 0
[ "$status" = 0 ] || cat "$work/messages.out"

play() {  # output file, then ansible-playbook's options: runs the example playbook, prints its exit status
  local status=0 out=$1
  shift
  "${ansible_env[@]}" timeout 600 ansible-playbook -i "$work/inventory.yml" "$@" \
    deploy/ansible/update.yml >"$out" 2>&1 || status=$?
  echo "$status"
}
recap() {  # output file, host, field: the host's count in the play recap
  sed -n "s/^$2 *:.* $3=\([0-9]*\).*/\1/p" "$1"
}
fatal_of() {  # output file, host: the host's failure line
  grep "^fatal: \[$2\]" "$1" || true
}
outcome() {  # output file, task name, host: ok, changed, skipping, ...
  sed -n "/^TASK \[upd : $2\]/,/^\$/s/^\([a-z]*\): \[$3\].*/\1/p" "$1"
}
# upd upper-cases the application's folder from -w (a to z).
reason="EIniFileException: Unable to write to $work/shop-bad/blocked.ini"
refusal="ESignatureError: Script refused: $work/shop-untrusted/update/UPDATE.INI: not signed by a trusted key"

# --- first play -----------------------------------------------------------------
# Started from a subshell, so that this shell has no job to report killed.
for host in "${hosts[@]}"; do
  (SAMPLEAPP_LOG=$work/$host/sampleapp.log "$work/$host/shop" </dev/null >/dev/null 2>&1 &)
done
old_good=$(eventually application_of shop-good)
eventually application_of shop-bad >/dev/null
old_untrusted=$(eventually application_of shop-untrusted)
eventually test -s "$work/shop-good/sampleapp.log"

# --- a check run: upd-check's plan for each host, and nothing changed -------------
out=$work/check.out
status=$(play "$out" --check)
upper_work=${work^^}  # upd upper-cases its paths a to z
check "the check run ends with exit code 0 (got $status)" test "$status" = 0
check "shop-good: the plan names the new file in the tool folder" \
  grep -q -F "new file (there): $upper_work/SHOP-GOOD/UPDATE/shop" "$out"
check "shop-good: the plan names the INI entry" grep -q -F "entry: [Main] VersionUpdate=2.0" "$out"
check "shop-bad: the plan names log.dat in the tool folder" \
  grep -q -F "finish: saves the run log as $work/shop-bad/update/log.dat" "$out"
check "shop-good: the application kept, and running" \
  cmp -s "$work/shop-good/shop" "$build/tools/sampleapp_1_0"
check "shop-good: the application still running" running "$old_good"
for host in shop-good shop-bad; do
  check "$host: no tool folder made" test ! -e "$work/$host/update"
  check "$host: the check's folder removed" \
    test -z "$(find "$work/$host" -maxdepth 1 -name '.upd-check.*')"
done

out=$work/first.out
status=$(play "$out")
check "the play ends with exit code 2, a host failed (got $status)" test "$status" = 2
check "shop-good: not failed" test "$(recap "$out" shop-good failed)" = 0
check "shop-bad: failed" test "$(recap "$out" shop-bad failed)" = 1
check "only shop-bad has a failure message" test -z "$(fatal_of "$out" shop-good)"
check "shop-bad: the message gives upd's reason" grep -q -i -F "$reason" <<<"$(fatal_of "$out" shop-bad)"
check "shop-good: the file replaced" cmp -s "$work/shop-good/shop" "$build/tools/sampleapp_2_0"
check "shop-good: the INI entry written" grep -q -x "VersionUpdate=2.0" "$work/shop-good/shop.ini"
check "shop-good: the running application terminated" eventually gone "$old_good"
check "shop-good: the new application started again" \
  eventually grep -q -x "sample application 2.0 running" "$work/shop-good/sampleapp.log"
new_good=$(eventually application_of shop-good || true)
check "shop-good: log.dat fetched" grep -q "Operacja OK" "$work/logs/shop-good/log.dat"
check "shop-bad: log.dat fetched, with the failing operation" \
  grep -q "PROC:ProcessOperationINI: OPER1" "$work/logs/shop-bad/log.dat"
check "shop-bad: the application kept" cmp -s "$work/shop-bad/shop" "$build/tools/sampleapp_1_0"
check "shop-untrusted: failed" test "$(recap "$out" shop-untrusted failed)" = 1
check "shop-untrusted: the message says the script was refused" \
  grep -q -F "$refusal" <<<"$(fatal_of "$out" shop-untrusted)"
check "shop-untrusted: its trusted key installed" test -f "$work/shop-untrusted/trusted-keys/other.pub.pem"
check "shop-untrusted: the application kept" \
  cmp -s "$work/shop-untrusted/shop" "$build/tools/sampleapp_1_0"
check "shop-untrusted: the running application left alone" running "$old_untrusted"
for host in "${hosts[@]}"; do
  check "$host: no restart requested" test ! -e "$work/$host/restart.log"
done

# --- the same play again ----------------------------------------------------------
log_before=$(cat "$work/logs/shop-good/log.dat")
out=$work/second.out
status=$(play "$out")
check "the rerun ends with exit code 2 again (got $status)" test "$status" = 2
check "shop-good: the rerun changes nothing" test "$(recap "$out" shop-good changed)" = 0
check "shop-good: the rerun does not fail" test "$(recap "$out" shop-good failed)" = 0
check "shop-bad: the update folder, unchanged, is not copied again" \
  test "$(outcome "$out" "Put the update folder in place (only the files that differ)" shop-bad)" = ok
check "shop-bad: fails again, with the reason" grep -q -i -F "$reason" <<<"$(fatal_of "$out" shop-bad)"
check "shop-untrusted: refused again" grep -q -F "$refusal" <<<"$(fatal_of "$out" shop-untrusted)"
check "shop-good: the application left running" running "$new_good"
check "shop-good: the application not started once more" \
  test "$(count_lines "sample application 2.0 running" "$work/shop-good/sampleapp.log")" = 1
check "shop-good: the fetched log.dat is still that run's" \
  test "$log_before" = "$(cat "$work/logs/shop-good/log.dat")"

# --- the next update, at a higher sequence -------------------------------------
# The same files with a new version entry: shop-good applies it.
{ release 2
  printf '%s\n' '[OPER1]' 'TYP=COPY' 'FILE=shop' 'SHUTDOWN=1' \
    '[OPER2]' 'TYP=INI' 'FILE=shop.ini' 'SECTION=Main' 'PARAM=VersionUpdate' 'VALUE=2.1'
} >"$work/source/shop-good/UPDATE.INI"
publish "$work/source/shop-good"
out=$work/third.out
status=$(play "$out")
check "the next update ends with exit code 2, for the other hosts (got $status)" test "$status" = 2
check "shop-good: the next update applied" test "$(recap "$out" shop-good changed)" -gt 0
check "shop-good: the next update does not fail" test "$(recap "$out" shop-good failed)" = 0
check "shop-good: its version entry written" grep -q -x "VersionUpdate=2.1" "$work/shop-good/shop.ini"
newest_good=$(eventually application_of shop-good || true)

# --- the older update offered again ------------------------------------------------
rm -rf "$work/source/shop-good"
cp -a "$work/source/shop-good-1" "$work/source/shop-good"
older="ESignatureError: Script refused: $work/shop-good/update/UPDATE.INI: older than the update applied here: PRODUCT=shop SEQUENCE=1, and SEQUENCE=2 was applied"
out=$work/fourth.out
status=$(play "$out")
check "the older update ends with exit code 2 (got $status)" test "$status" = 2
check "shop-good: the older update fails" test "$(recap "$out" shop-good failed)" = 1
check "shop-good: the message says it is older than the one applied" \
  grep -q -F "$older" <<<"$(fatal_of "$out" shop-good)"
check "shop-good: the version entry of the newer update kept" \
  grep -q -x "VersionUpdate=2.1" "$work/shop-good/shop.ini"
check "shop-good: the application left running" running "$newest_good"

if ((failures)); then
  echo "--- check run:"; cat "$work/check.out"
  echo "--- first play:"; cat "$work/first.out"
  echo "--- second play:"; cat "$work/second.out"
  echo "--- third play:"; cat "$work/third.out"
  echo "--- fourth play:"; cat "$work/fourth.out"
  echo "test-ansible: $failures checks failed" >&2
  exit 1
fi
echo "test-ansible: all checks passed"
