# Sourced by the benchmarks: start_busy N runs N busy processes at normal
# priority beside what is measured (other work on the user's machine), each
# stopped when the benchmark ends.
BUSY_PIDS=()
start_busy() {
  local n="${1:-0}" i
  for ((i = 0; i < n; i++)); do
    sh -c 'while :; do :; done' &
    BUSY_PIDS+=("$!")
  done
}
stop_busy() {
  [ ${#BUSY_PIDS[@]} -eq 0 ] || kill "${BUSY_PIDS[@]}" 2>/dev/null || true
  BUSY_PIDS=()
}
