#!/bin/sh
# The program started with a standard input that cannot be read, closed
# (`<&-`) or open for writing only (`0>/dev/null`): it says so in one line on
# standard error, in the system's words, and ends with status 1.
#   unreadable_input.sh [EMULATOR...] PROGRAM
set -u
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
failed=0
for input in closed write-only; do
  case $input in
    closed) "$@" <&- > /dev/null 2> "$errors" ;;
    write-only) "$@" 0> /dev/null > /dev/null 2> "$errors" ;;
  esac
  status=$?
  if [ "$status" -ne 1 ] || [ "$(wc -l < "$errors")" -ne 1 ] ||
     ! grep -q '^agent: cannot read standard input: ..*$' "$errors"; then
    echo "$input standard input: status $status, standard error:"
    cat "$errors"
    failed=1
  fi
done
exit $failed
