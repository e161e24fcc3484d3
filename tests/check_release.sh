#!/usr/bin/env bash
# Makes the release (packaging/release.sh) three times, from three clones of
# this checkout in folders of different names, under the umasks 022, 002 and
# 077, other time zones and locales, and the last with the clock 400 days on
# (faketime), and compares every file; then checks each artifact of the
# first as its user would run it:
#   check_release.sh BUILD_DIR
# BUILD_DIR is the native tree of the release preset, whose pseudo-terminal
# player the page's check compares screens with. Wine runs in WINEPREFIX, or
# in a prefix of its own made here; the Debian package is installed and
# removed with dpkg where this runs as root and no agent package is
# installed already.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
sessions=$source_dir/tests/sessions
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
read -r version epoch < <(cmake -P "$source_dir/cmake/changelog.cmake")

fail() { echo "release: $*"; exit 1; }
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2> /dev/null)" != "$source_dir" ]; then
  echo "release: skipped, the source is not a git checkout"
  exit 0
fi

# ---------------------------------------------------------------- the same bytes

started=$SECONDS
commit=$(git -C "$source_dir" rev-parse HEAD)
clock=() moved_clock=", the clock not moved (no faketime)"
if command -v faketime > /dev/null; then clock=(faketime -f +400d) moved_clock=" and a clock 400 days on"; fi
variations=("022|UTC|C.UTF-8|" "002|Asia/Kathmandu|C|" "077|America/Los_Angeles|C.UTF-8|moved")
for n in 0 1 2; do
  IFS='|' read -r mask zone locale moved <<< "${variations[n]}"
  clone=$stage/clone-$n/agent-from-$RANDOM
  git clone --quiet --no-checkout "$source_dir" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
  when=()
  [ -z "$moved" ] || when=("${clock[@]}")
  (cd "$clone" && umask "$mask" && TZ=$zone LC_ALL=$locale "${when[@]}" packaging/release.sh "$stage/release-$n") \
    > "$stage/release-$n.log" 2>&1 || { cat "$stage/release-$n.log"; fail "the release under umask $mask failed"; }
done
for n in 1 2; do
  diff -r "$stage/release-0" "$stage/release-$n" || fail "the releases made under ${variations[0]} and ${variations[n]} differ"
done
release=$stage/release-0
echo "release: made 3 times, under the umasks 022, 002 and 077, other TZ and LC_ALL$moved_clock:" \
  "$(ls "$release" | wc -l) files, the same bytes ($((SECONDS - started)) s)"

# ---------------------------------------------------------------- every artifact

started=$SECONDS
(cd "$release" && sha256sum --quiet --strict -c SHA256SUMS) || fail "SHA256SUMS does not hold"
expected=(SHA256SUMS "agent-$version.tar.gz" "agent-$version-linux-aarch64.tar.gz" "agent-$version-linux-x86_64.tar.gz"
  "agent-$version-web.tar.gz" "agent-$version-windows-x86_64.zip" "agent_${version}_amd64.deb" "agent_${version}_arm64.deb")
[ "$(cd "$release" && ls | LC_ALL=C sort)" = "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ] ||
  fail "the release holds $(ls "$release" | tr '\n' ' ')"
[ "$(cut -d ' ' -f 3 "$release/SHA256SUMS" | LC_ALL=C sort)" = "$(printf '%s\n' "${expected[@]:1}" | LC_ALL=C sort)" ] ||
  fail "SHA256SUMS does not name every artifact"

# Every entry of an archive: dated by the changelog, owned by 0, a folder
# or a program 0755 and any other file 0644. `programs` is a pattern of the
# paths that are programs.
when=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
expect_entries() {  # NAME PROGRAMS, the entries as "mode owner date time path" on standard input
  awk -v when="$when" -v programs="$2" '
    { path = $NF; kind = substr($1, 1, 1) }
    $2 != "0/0" || $3 " " $4 != when { print path ": owner " $2 ", date " $3 " " $4; next }
    kind == "d" && $1 != "drwxr-xr-x" { print path ": " $1 }
    kind == "-" && path ~ programs && $1 != "-rwxr-xr-x" { print path ": " $1 }
    kind == "-" && path !~ programs && $1 != "-rw-r--r--" { print path ": " $1 }
    kind != "d" && kind != "-" { print path ": " $1 }' > "$stage/entries.bad"
  [ ! -s "$stage/entries.bad" ] || { cat "$stage/entries.bad"; fail "$1: the entries above are not as they should be"; }
}
tar_entries() { TZ=UTC tar -tvzf "$1" --numeric-owner --full-time | awk '{print $1, $2, $4, $5, $NF}'; }
# The source's programs are the files that git keeps executable.
scripts=$(git -C "$source_dir" ls-tree -r HEAD | awk '$1 == "100755" {print $4}' | sed 's/[.]/[.]/g' | paste -s -d '|')
tar_entries "$release/agent-$version.tar.gz" | expect_entries "the source tarball" "^agent-$version/($scripts)\$"
for platform in x86_64 aarch64; do
  tar_entries "$release/agent-$version-linux-$platform.tar.gz" | expect_entries "the $platform tarball" '/bin/agent$'
done
tar_entries "$release/agent-$version-web.tar.gz" | expect_entries "the page's tarball" '^$'
for deb in amd64 arm64; do
  dpkg-deb --fsys-tarfile "$release/agent_${version}_$deb.deb" | TZ=UTC tar -tv --numeric-owner --full-time |
    awk '{print $1, $2, $4, $5, $NF}' | expect_entries "the $deb package" '/bin/agent$'
done
python3 - "$release/agent-$version-windows-x86_64.zip" << 'EOF' | expect_entries "the Windows zip" '\.exe$'
import stat, sys, zipfile
for entry in zipfile.ZipFile(sys.argv[1]).infolist():
    date = '%04d-%02d-%02d %02d:%02d:%02d' % entry.date_time
    print(stat.filemode(entry.external_attr >> 16), '0/0', date, entry.filename)
EOF

# A program without debug information or symbols: an ELF program without
# .debug or .symtab sections, a PE one without .debug sections, WebAssembly
# without custom sections.
expect_stripped() {  # PROGRAM
  local sections
  case $1 in
    *.exe) sections=$(x86_64-w64-mingw32-objdump -h "$1" | awk '$2 ~ /^\.debug/ {print $2}') ;;
    *.wasm) sections=$(node -e '
      const b = require("fs").readFileSync(process.argv[1]); let at = 8; const names = [];
      const leb = () => { let n = 0, shift = 0, byte; do { byte = b[at++]; n += (byte & 127) * 2 ** shift; shift += 7 } while (byte & 128); return n };
      while (at < b.length) { const id = b[at++], size = leb(), next = at + size; if (id === 0) names.push(b.subarray(at + 1, at + 1 + b[at]).toString()); at = next }
      console.log(names.join(" "))' "$1") ;;
    *) sections=$(readelf -SW "$1" | awk '$2 ~ /^\.(debug|symtab)/ {print $2}') ;;
  esac
  [ -z "$sections" ] || fail "$(basename "$1") holds $sections"
}

# A scripted session, played by the program as its user runs it (through an
# emulator too), against the session's own output: in CP866, in UTF-8, and
# from its UTF-8 file read as such.
play() {  # WHAT NAME PROGRAM...
  local list work=$stage/play/$1
  list=$(printf '%s;' "${@:3}")
  cmake -D "SESSIONS_DIR=$sessions" -D "NAME=$2" -D "WORK_DIR=$work" \
    -D "PROGRAM=${list%;}" -P "$source_dir/tests/play_session.cmake" > "$stage/play.log" 2>&1 ||
    { cat "$stage/play.log"; fail "$1 does not play the $2 session"; }
}

unpacked=$stage/unpacked
mkdir "$unpacked"
for platform in x86_64 aarch64; do
  tar -xzf "$release/agent-$version-linux-$platform.tar.gz" -C "$unpacked"
  program=$unpacked/agent-$version-linux-$platform/bin/agent
  expect_stripped "$program"
  emulator=()
  [ "$platform" = x86_64 ] || emulator=(qemu-aarch64)
  play "the $platform tarball's program" typical "${emulator[@]}" "$program"
  LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$unpacked/agent-$version-linux-$platform/share/man/man1/agent.1.gz" 2> /dev/null |
    grep -qF ' < /usr/local/share/doc/agent/examples/typical-session.txt' ||
    fail "the $platform manual's examples do not name the session where the tarball puts it under /usr/local"
done

for deb in amd64 arm64; do
  report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$release/agent_${version}_$deb.deb" \
    2> "$stage/lintian.err") || { cat "$stage/lintian.err"; fail "lintian fails on the $deb package: $report"; }
  [ -z "$report" ] || fail "lintian on the $deb package: $report"
  dpkg-deb -x "$release/agent_${version}_$deb.deb" "$unpacked/$deb"
done
[ "$(dpkg-deb -f "$release/agent_${version}_arm64.deb" Architecture)" = arm64 ] || fail "the arm64 package is not for arm64"
cmp "$unpacked/amd64/usr/bin/agent" "$unpacked/agent-$version-linux-x86_64/bin/agent" ||
  fail "the amd64 package's program is not the x86_64 tarball's"
cmp "$unpacked/arm64/usr/bin/agent" "$unpacked/agent-$version-linux-aarch64/bin/agent" ||
  fail "the arm64 package's program is not the aarch64 tarball's"
installed="installed and removed with dpkg"
if [ "$(id -u)" -ne 0 ]; then
  installed="not installed (dpkg needs root)"
elif dpkg-query -W agent > /dev/null 2>&1; then
  installed="not installed (an agent package is installed here already)"
else
  dpkg -i "$release/agent_${version}_amd64.deb" > "$stage/dpkg.log" 2>&1 || { cat "$stage/dpkg.log"; fail "dpkg -i failed"; }
  # A check that fails must not leave the package behind, or every later
  # run would skip the install.
  trap 'dpkg -r agent > /dev/null 2>&1; rm -rf "$stage"' EXIT
  play "the installed package's program" typical /usr/bin/agent
  man -w agent > /dev/null 2>&1 || fail "man finds no manual page of the installed package"
  dpkg -r agent > "$stage/dpkg.log" 2>&1 || { cat "$stage/dpkg.log"; fail "dpkg -r failed"; }
  trap 'rm -rf "$stage"' EXIT
  [ ! -e /usr/bin/agent ] && [ ! -e /usr/share/doc/agent ] || fail "dpkg -r left the program or its documents"
fi

python3 -m zipfile -e "$release/agent-$version-windows-x86_64.zip" "$unpacked"
windows=$unpacked/agent-$version-windows-x86_64
expect_stripped "$windows/agent.exe"
[ "$(grep -c $'\r$' "$windows/README.txt")" -eq "$(wc -l < "$windows/README.txt")" ] || fail "README.txt has lines without CR LF"
grep -q "agent $version for Windows" "$windows/README.txt" || fail "README.txt does not name the version"
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$stage/wineprefix
  WINEDEBUG=-all wineboot -i > /dev/null 2>&1 || true
fi
export WINEDEBUG=-all
play "the zip's program under Wine" typical wine "$windows/agent.exe"

tar -xzf "$release/agent-$version-web.tar.gz" -C "$unpacked"
expect_stripped "$(ls "$unpacked/agent-$version-web"/agent.*.wasm)"
AGENT_PAGE_DIR=$unpacked/agent-$version-web AGENT_NATIVE=$unpacked/agent-$version-linux-x86_64/bin/agent \
  AGENT_PTY_SCREENS=$build/tests/pty_screens node --test "$source_dir/web/test/release-page.mjs" > "$stage/page.log" 2>&1 ||
  { cat "$stage/page.log"; fail "the page does not play the session"; }
echo "release: every program stripped; the archives' entries dated $when, owned by 0, 0755 and 0644;" \
  "the tarballs' programs (aarch64 under qemu), the packages' (lintian --pedantic clean; $installed)," \
  "the zip's under Wine and the page from python3 -m http.server in Chromium play the typical session ($((SECONDS - started)) s)"

# ---------------------------------------------------------------- the source

started=$SECONDS
mkdir "$stage/empty"
tar -xzf "$release/agent-$version.tar.gz" -C "$stage/empty"
(cd "$stage/empty/agent-$version" && ! git rev-parse --git-dir > /dev/null 2>&1) || fail "the unpacked source is inside a git checkout"
# It makes the same release without git, from the tree as it is.
(cd "$stage/empty/agent-$version" && packaging/release.sh "$stage/release-from-source") > "$stage/release-from-source.log" 2>&1 ||
  { cat "$stage/release-from-source.log"; fail "the source tarball does not make a release"; }
diff -r "$release" "$stage/release-from-source" || fail "the release made from the source tarball differs"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# The README's test command, its jobs as many as CI gives.
(cd "$stage/empty/agent-$version" &&
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j "$jobs" &&
  ctest --test-dir build --output-on-failure --no-tests=error) > "$stage/source.log" 2>&1 ||
  { tail -n 60 "$stage/source.log"; fail "the source tarball does not build and pass its tests"; }
echo "release: the source tarball, unpacked in an empty folder without git, makes the same release, builds and passes the README's test command ($(grep -o '[0-9]* tests failed out of [0-9]*' "$stage/source.log" || true), $((SECONDS - started)) s)"
