#!/usr/bin/env bash
# Plays every scripted session through a program built for another platform
# and through the native one, and compares what each writes to standard
# output and standard error, and its exit status, byte for byte.
#   compare_sessions.sh SESSIONS_DIR NATIVE_AGENT RUNNER... OTHER_AGENT
set -uo pipefail
sessions=$1 native=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
for script in "$sessions"/*.in; do
  name=$(basename "$script" .in)
  iconv -f UTF-8 -t CP866 "$script" > "$work/in"
  "$native" < "$work/in" > "$work/native.out" 2> "$work/native.err"
  native_status=$?
  "$@" < "$work/in" > "$work/other.out" 2> "$work/other.err"
  other_status=$?
  if cmp -s "$work/native.out" "$work/other.out" && cmp -s "$work/native.err" "$work/other.err" &&
     [ "$native_status" -eq "$other_status" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$name: differs (exit status $other_status, natively $native_status)"
    cmp "$work/native.out" "$work/other.out" | head -n 3
    diff "$work/native.err" "$work/other.err" | head -n 5
  fi
done
echo "sessions: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
