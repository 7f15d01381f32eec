# A build running beside the tests (scripts/ci-time), paused while tests
# that keep every core busy run (sourced by scripts/ci-time and
# scripts/test).
#
# Even at idle priority, such a build slowed those tests by about a fifth
# on two cores: a preempted compiler keeps its memory and shares the
# caches. The tests that wait on the real clock leave half the cores idle,
# and the build runs beside them.
#
# ORIN_BESIDE_BUILD holds the process ID of the build's first process
# while it runs.

# beside_signal SIGNAL PID: sends the signal to the process and to every
# process it started, parents first, so that a stopped parent starts no
# child that would be missed (ninja starts each compiler in a process group
# of its own: a signal to the build's group would not reach them).
beside_signal() {
  local signal=$1 pids=("$2") i=0 child
  while ((i < ${#pids[@]})); do
    kill "-$signal" "${pids[i]}" 2>/dev/null || true
    for child in $(pgrep -P "${pids[i]}" || true); do pids+=("$child"); done
    i=$((i + 1))
  done
}

# beside_running: whether the build still runs (its process ID, once it
# ended, may be another process's).
beside_running() {
  [[ -n ${ORIN_BESIDE_BUILD:-} ]] && { tr '\0' ' ' < "/proc/$ORIN_BESIDE_BUILD/cmdline"; } 2>/dev/null |
    grep -q 'scripts/test .*--no-run'
}

beside_pause() { if beside_running; then beside_signal STOP "$ORIN_BESIDE_BUILD"; fi; }
beside_resume() { if beside_running; then beside_signal CONT "$ORIN_BESIDE_BUILD"; fi; }
