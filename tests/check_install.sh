#!/usr/bin/env bash
# Installs a build into a scratch prefix, lints the manual page, makes the
# Debian package and checks what each of them holds.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage/prefix" > /dev/null
for f in bin/agent share/man/man1/agent.1; do
  [ -e "$stage/prefix/$f" ] || { echo "install: $f missing"; exit 1; }
done
[ -x "$stage/prefix/bin/agent" ] || { echo "install: bin/agent is not executable"; exit 1; }
echo "install: bin/agent and share/man/man1/agent.1"

warnings=$(groff -ww -z -man "$source_dir/man/agent.1" 2>&1)
[ -z "$warnings" ] || { echo "manual page: $warnings"; exit 1; }
MANWIDTH=80 man -l "$source_dir/man/agent.1" > "$stage/agent.txt" 2> "$stage/man.err"
[ ! -s "$stage/man.err" ] || { cat "$stage/man.err"; exit 1; }
grep -q "EXIT STATUS" "$stage/agent.txt"
echo "manual page: renders without warnings"

(cd "$build" && cpack -G DEB > "$stage/cpack.log") || { cat "$stage/cpack.log"; exit 1; }
package=$(ls "$build"/agent_*.deb)
dpkg-deb -c "$package" | awk '{print $NF}' > "$stage/files"
for f in ./usr/bin/agent ./usr/share/man/man1/agent.1; do
  grep -qx "$f" "$stage/files" || { echo "package: $f missing"; cat "$stage/files"; exit 1; }
done
echo "package: $(basename "$package") holds /usr/bin/agent and its manual page"
