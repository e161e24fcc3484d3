#!/usr/bin/env bash
# Installs a build into a scratch prefix and into a DESTDIR, lints the manual
# page, makes the Debian package and lints it, and uninstalls: each step
# checks what it holds or left.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
installed=(bin/agent share/man/man1/agent.1.gz share/doc/agent/copyright share/doc/agent/changelog.gz
  share/doc/agent/examples/typical-session.txt)

cmake --install "$build" --prefix "$stage/prefix" > /dev/null
for f in "${installed[@]}"; do
  [ -e "$stage/prefix/$f" ] || { echo "install: $f missing"; exit 1; }
done
[ -x "$stage/prefix/bin/agent" ] || { echo "install: bin/agent is not executable"; exit 1; }
echo "install: ${installed[*]}"

warnings=$(groff -ww -z -man -Tutf8 "$build/man/agent.1" 2>&1)
[ -z "$warnings" ] || { echo "manual page: $warnings"; exit 1; }
MANWIDTH=80 man -l "$stage/prefix/share/man/man1/agent.1.gz" > "$stage/agent.txt" 2> "$stage/man.err"
[ ! -s "$stage/man.err" ] || { cat "$stage/man.err"; exit 1; }
for section in OPTIONS "EXIT STATUS" EXAMPLES NOTES "SEE ALSO"; do
  grep -q "^$section" "$stage/agent.txt" || { echo "manual page: no $section"; exit 1; }
done
echo "manual page: renders without warnings"

# The package, made after the install: uninstalling takes back the install,
# not what the package's own staging put anywhere.
(cd "$build" && cpack -G DEB > "$stage/cpack.log") || { cat "$stage/cpack.log"; exit 1; }
package=$(ls "$build"/agent_*.deb)
dpkg-deb -c "$package" | awk '{print $NF}' > "$stage/files"
for f in "${installed[@]}"; do
  grep -qx "./usr/$f" "$stage/files" || { echo "package: /usr/$f missing"; cat "$stage/files"; exit 1; }
done
lintian_report=$(lintian --fail-on error,warning "$package" 2> "$stage/lintian.err") ||
  { echo "lintian: $lintian_report"; cat "$stage/lintian.err"; exit 1; }
[ -z "$lintian_report" ] || { echo "lintian: $lintian_report"; exit 1; }
echo "package: $(basename "$package") holds the install's files; lintian reports nothing"

cmake --build "$build" --target uninstall > /dev/null
[ ! -e "$stage/prefix" ] || { echo "uninstall left:"; find "$stage/prefix"; exit 1; }
echo "uninstall: nothing left of the prefix"

mkdir "$stage/root"
DESTDIR="$stage/root" cmake --install "$build" --prefix /usr/local > /dev/null
[ -x "$stage/root/usr/local/bin/agent" ] || { echo "DESTDIR install: bin/agent missing"; exit 1; }
cmake --build "$build" --target uninstall > /dev/null
left=$(find "$stage/root" -mindepth 1)
[ -z "$left" ] || { echo "uninstall left under DESTDIR:"; echo "$left"; exit 1; }
echo "DESTDIR install and uninstall: nothing left"
