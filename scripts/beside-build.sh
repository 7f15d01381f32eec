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

# beside_state PID: the process's state letter (R, S, T, Z ...), or
# nothing once it is gone.
beside_state() {
  local stat
  stat=$({ cat "/proc/$1/stat"; } 2>/dev/null) || return 0
  stat=${stat##*) }
  echo "${stat%% *}"
}

# beside_signal SIGNAL PID: sends the signal to the process and to every
# process it started, parents first (ninja starts each compiler in a
# process group of its own: a signal to the build's group would not reach
# them). A process takes SIGSTOP at its own pace: its children are listed
# only once it has stopped, so that it starts none that would be missed.
beside_signal() {
  local signal=$1 pids=("$2") i=0 child tries
  while ((i < ${#pids[@]})); do
    kill "-$signal" "${pids[i]}" 2>/dev/null || true
    if [[ $signal == STOP ]]; then
      for ((tries = 0; tries < 200; tries++)); do
        case $(beside_state "${pids[i]}") in
          R | S | D | I) sleep 0.01 ;;
          *) break ;;
        esac
      done
    fi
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
