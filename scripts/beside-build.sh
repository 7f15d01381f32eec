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

# beside_tree PID: the process and every process it started, parents
# first.
beside_tree() {
  local pids=("$1") i=0 child
  while ((i < ${#pids[@]})); do
    for child in $(pgrep -P "${pids[i]}" || true); do pids+=("$child"); done
    i=$((i + 1))
  done
  echo "${pids[@]}"
}

# beside_signal SIGNAL PID: sends the signal to the process and to every
# process it started (ninja starts each compiler in a process group of its
# own: a signal to the build's group would not reach them).
#
# SIGSTOP is taken at each process's own pace, and a build at idle
# priority may wait long for a core on a busy machine; until then it may
# start another process. So the tree is looked at again, and whatever in
# it has not stopped is sent the signal again, until every process has
# stopped (or ended), for half a minute at most.
beside_signal() {
  local signal=$1 deadline=$((SECONDS + 30)) pid pending
  while :; do
    pending=0
    for pid in $(beside_tree "$2"); do
      if [[ $signal == STOP ]]; then
        case $(beside_state "$pid") in
          R | S | D | I) kill -STOP "$pid" 2>/dev/null || true; pending=1 ;;
        esac
      else
        kill "-$signal" "$pid" 2>/dev/null || true
      fi
    done
    ((pending && SECONDS < deadline)) || break
    sleep 0.02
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
