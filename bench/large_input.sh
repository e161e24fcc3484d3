#!/usr/bin/env bash
# Whole runs of the program over growing inputs of three shapes, with their
# time and peak memory: one long country line, one number with a long run of
# leading zeros, and many empty lines before the price.
#   bench/large_input.sh [path/to/agent] [sizes in MiB...]
set -euo pipefail
agent=${1:-build/agent}
shift || true
sizes=("${@:-1 10 100}")
read -r -a sizes <<< "${sizes[*]}"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
matrix=$(seq 1 39 | paste -sd ' ')

bytes() { head -c "$1" /dev/zero | tr '\0' "$2"; }

for mib in "${sizes[@]}"; do
  n=$((mib << 20))
  { bytes "$n" a; printf '\nkkkq'; } > "$dir/long-line"
  { printf 'I\n350\nk'; bytes "$n" 0; printf '5 %s\nkkq' "$matrix"; } > "$dir/leading-zeros"
  { printf 'I\n'; bytes "$n" '\n'; printf '350\nk%s 40\nkkq' "$matrix"; } > "$dir/empty-lines"
  for shape in long-line leading-zeros empty-lines; do
    /usr/bin/time -q -f "$shape $mib MiB: %e s, peak %M KiB, exit %x" "$agent" < "$dir/$shape" > /dev/null || true
  done
done
