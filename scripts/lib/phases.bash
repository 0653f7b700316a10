# Phases of a script, timed, some of them side by side, and a table of their
# times at the end. Sourced by scripts/test.
#
#   phase NAME COMMAND...        runs COMMAND now; the script ends when it fails
#   phase_start NAME COMMAND...  runs COMMAND in the background, its output in
#                                $PHASE_LOGS/NAME.log
#   phase_wait NAME...           waits for those background phases; prints the
#                                last line of each log, or the end of the log
#                                of each that failed and then returns 1
#   phase_table                  the table: start and end (minutes:seconds
#                                from the first phase), time, result
#
# A background phase runs in a process group of its own, so that a script
# that ends early (a failed phase, Ctrl-C) ends it with everything it
# started: call phase_stop_all from the script's EXIT trap.

PHASE_LOGS=${PHASE_LOGS:-build/logs}
_phase_t0=$(date +%s.%N)
_phase_rows=()
declare -A _phase_pid=() _phase_begin=()

_phase_now() { date +%s.%N; }

_phase_row() {  # name start end result
  _phase_rows+=("$1 $2 $3 $4")
}

phase() {
  local name=$1 start
  shift
  start=$(_phase_now)
  echo "== $name"
  if "$@"; then
    _phase_row "$name" "$start" "$(_phase_now)" ok
  else
    _phase_row "$name" "$start" "$(_phase_now)" FAILED
    echo "== $name failed"
    return 1
  fi
}

phase_start() {
  local name=$1
  shift
  mkdir -p "$PHASE_LOGS"
  echo "== $name (in the background, $PHASE_LOGS/$name.log)"
  _phase_begin[$name]=$(_phase_now)
  # The end time is written by the phase itself, so that a phase that is
  # waited for late still shows its own time.
  setsid bash -c '"${@:2}"; status=$?; echo "$status $(date +%s.%N)" > "$1"; exit $status' \
    _ "$PHASE_LOGS/$name.end" "$@" > "$PHASE_LOGS/$name.log" 2>&1 &
  _phase_pid[$name]=$!
}

phase_wait() {
  local name failed=0 status end
  for name in "$@"; do
    wait "${_phase_pid[$name]}" || true
    unset "_phase_pid[$name]"
    read -r status end < "$PHASE_LOGS/$name.end" || { status=1 end=$(_phase_now); }
    if [ "$status" = 0 ]; then
      _phase_row "$name" "${_phase_begin[$name]}" "$end" ok
      echo "== $name: $(tail -n 1 "$PHASE_LOGS/$name.log")"
    else
      _phase_row "$name" "${_phase_begin[$name]}" "$end" FAILED
      tail -n 80 "$PHASE_LOGS/$name.log"
      echo "== $name failed (whole log: $PHASE_LOGS/$name.log)"
      failed=1
    fi
  done
  return $failed
}

phase_stop_all() {
  local name
  for name in "${!_phase_pid[@]}"; do
    kill -TERM -- "-${_phase_pid[$name]}" 2>/dev/null || true
  done
}

phase_table() {
  local row name start end result
  printf '\n%-14s %7s %7s %7s  %s\n' phase start end time result
  for row in "${_phase_rows[@]}"; do
    read -r name start end result <<< "$row"
    printf '%-14s %7s %7s %7s  %s\n' "$name" "$(_phase_clock "$start")" \
      "$(_phase_clock "$end")" "$(_phase_span "$start" "$end")" "$result"
  done
  printf '%-14s %7s %7s %7s\n' total "" "" "$(_phase_span "$_phase_t0" "$(_phase_now)")"
}

_phase_clock() { _phase_span "$_phase_t0" "$1"; }

_phase_span() {  # from to: m:ss
  awk -v a="$1" -v b="$2" 'BEGIN { s = int(b - a + 0.5); printf "%d:%02d", s / 60, s % 60 }'
}
