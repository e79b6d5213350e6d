# Times the phases of a script: `phase NAME COMMAND...` runs the command and keeps its wall time and the
# processor time of everything it started; `phase_table` prints them. A failing phase prints the table so
# far and ends the script with the phase's code.

phase_names=()
phase_walls=()
phase_cpus=()
phase_start=$(date +%s.%N)

phase_times=$(mktemp)

# Sets phase_cpu to the user and system seconds of every child this shell has waited for (`times` runs
# in this shell: in a subshell it would count the subshell's children).
phase_child_cpu() {
  times >"$phase_times"
  phase_cpu=$(awk 'NR == 2 {
    n = split($0, t, " "); s = 0
    for (i = 1; i <= n; i++) { split(t[i], p, "m"); s += p[1] * 60 + p[2] }
    printf "%.1f", s }' "$phase_times")
}

phase_now() {
  date +%s.%N
}

# a - b, for decimals.
phase_minus() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'
}

phase() {
  local name=$1 start cpu code=0
  shift
  echo "== $name"
  start=$(phase_now)
  phase_child_cpu
  cpu=$phase_cpu
  "$@" || code=$?
  phase_child_cpu
  phase_names+=("$name")
  phase_walls+=("$(phase_minus "$(phase_now)" "$start")")
  phase_cpus+=("$(phase_minus "$phase_cpu" "$cpu")")
  echo "== $name: ${phase_walls[-1]} s wall, ${phase_cpus[-1]} s CPU"
  if [ "$code" -ne 0 ]; then
    echo "== $name failed (code $code)"
    phase_table
    exit "$code"
  fi
}

phase_table() {
  local i cpu=0
  echo
  printf '%-36s %10s %10s\n' "where the time went" "wall s" "CPU s"
  for i in "${!phase_names[@]}"; do
    printf '%-36s %10.0f %10.0f\n' "${phase_names[$i]}" "${phase_walls[$i]}" "${phase_cpus[$i]}"
  done
  phase_child_cpu
  printf '%-36s %10.0f %10.0f\n' "all" "$(phase_minus "$(phase_now)" "$phase_start")" "$phase_cpu"
}
