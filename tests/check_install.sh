#!/usr/bin/env bash
# Installs a build, reads its manual page, makes its Debian package and
# uninstalls it, a case at a time, each in an empty folder of its own; each
# step checks what it put in place or left.
#   check_install.sh BUILD_DIR [CASE...]    (every case unless named)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
read -r version _ < <(cmake -P "$source_dir/cmake/changelog.cmake")
# A cross build's package is for its own platform (cmake/package.cmake).
architecture=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb_name=agent_${version}_${architecture:-$(dpkg --print-architecture)}.deb
stage=$(mktemp -d)
# The build's own record of its installs (a developer's) is put back as it
# was: the cases' uninstalls take back only what the cases installed.
record="$build/install_record.txt"
[ ! -e "$record" ] || mv "$record" "$stage/record.saved"
trap 'rm -f "$record"; [ ! -e "$stage/record.saved" ] || mv "$stage/record.saved" "$record"; rm -rf "$stage"' EXIT

installed=(bin/agent share/man/man1/agent.1.gz share/doc/agent/copyright share/doc/agent/changelog.gz
  share/doc/agent/examples/typical-session.txt)
examples=share/doc/agent/examples/typical-session.txt

case_name=
fail() { echo "$case_name: $*"; exit 1; }
begin() {
  case_name=$1
  mkdir "$stage/$case_name"
  cd "$stage/$case_name"
}
# A limit only so that an install or uninstall that never ends fails the
# check instead of hanging it; each takes well under a second.
install_build() {
  timeout 60 cmake --install "$build" "$@" > install.log 2>&1 || { cat install.log; fail "cmake --install $* failed"; }
}
uninstall() { timeout 60 cmake --build "$build" --target uninstall > uninstall.log 2>&1; }
expect_nothing_left() {
  local left
  left=$(find . -mindepth 1 ! -name '*.log')
  [ -z "$left" ] || fail "$1 left: $left"
}
expect_nothing_to_remove() {
  uninstall || { cat uninstall.log; fail "uninstall with nothing to remove failed"; }
  grep -q "Nothing to remove" uninstall.log || { cat uninstall.log; fail "uninstall did not say there is nothing to remove"; }
}

# A relative prefix or DESTDIR is taken from the folder the install runs in,
# as file(INSTALL) takes it; DESTDIR goes before the absolute prefix.
relative_places() {
  begin relative_places
  local places=("relp||relp" "/usr/local|dest|dest/usr/local" "rp|dest2|dest2$PWD/rp") row prefix destdir at f
  for row in "${places[@]}"; do
    IFS='|' read -r prefix destdir at <<< "$row"
    DESTDIR=$destdir install_build --prefix "$prefix"
    for f in "${installed[@]}"; do
      [ -f "$at/$f" ] || fail "prefix $prefix, DESTDIR '$destdir': $at/$f missing"
    done
    [ -x "$at/bin/agent" ] || fail "$at/bin/agent is not executable"
  done
  uninstall || { cat uninstall.log; fail "uninstall failed"; }
  expect_nothing_left uninstall
  echo "relative prefix and DESTDIR: in place, and nothing left after uninstall"
}

# Installs again into the same place leave no folder behind, nor a second
# uninstall an error.
repeated_installs() {
  begin repeated_installs
  local prefix
  for prefix in "$PWD/twice" ./relp; do
    install_build --prefix "$prefix"
    install_build --prefix "$prefix"
    uninstall || { cat uninstall.log; fail "uninstall after two installs into $prefix failed"; }
    expect_nothing_left "two installs into $prefix, then uninstall,"
    expect_nothing_to_remove
  done
  echo "two installs into one place, then uninstall: nothing left; uninstall again: nothing to remove"
}

# Every folder the install makes is 0755 and every file 0644, the program
# 0755, whatever the umask of who installs.
install_modes() {
  begin install_modes
  local mask modes
  for mask in 002 077; do
    (umask "$mask" && install_build --prefix "$PWD/p$mask")
    modes=$(cd "p$mask" && find . -mindepth 1 -printf '%m %y %p\n' | sort -k 3)
    [ "$modes" = "$(expected_modes)" ] || { echo "$modes"; fail "under umask $mask the modes are the above"; }
  done
  uninstall || { cat uninstall.log; fail "uninstall failed"; }
  expect_nothing_left uninstall
  echo "install under umask 002 and 077: folders and the program 0755, files 0644"
}
# The modes of an install's files and folders, as `find -printf '%m %y %p'` gives them.
expected_modes() {
  local f dir
  for f in "${installed[@]}"; do
    dir=$f
    while [ "${dir%/*}" != "$dir" ]; do
      dir=${dir%/*}
      echo "755 d ./$dir"
    done
    if [ "$f" = bin/agent ]; then echo "755 f ./$f"; else echo "644 f ./$f"; fi
  done | sort -u -k 3
}

# A prefix whose name holds what CMake's lists or a line reader take for
# their own, or letters other than ASCII, is kept whole: installed twice,
# the second time over a changed program, the record has one entry a file,
# and the uninstall takes everything back.
odd_prefixes() {
  begin odd_prefixes
  local prefix entries
  for prefix in "semi;colon" "a[b" "c]d" "Проект" "p%3B"; do
    install_build --prefix "$PWD/$prefix"
    echo "changed" >> "$prefix/bin/agent"
    install_build --prefix "$PWD/$prefix"
    entries=$(grep -c '^file ' "$record")
    [ "$entries" -eq ${#installed[@]} ] || { cat "$record"; fail "prefix '$prefix': $entries files recorded"; }
    uninstall || { cat uninstall.log; fail "uninstall from the prefix '$prefix' failed"; }
    expect_nothing_left "install into '$prefix' twice, then uninstall,"
  done
  echo "prefixes with ';', brackets, '%' or Cyrillic letters: one record entry a file after a reinstall, nothing left after uninstall"
}

# A file changed since its install is the user's: kept, named in one line,
# and the uninstall fails; so is a file the install never made.
changed_files() {
  begin changed_files
  install_build --prefix "$PWD/p"
  local changed=("p/$examples" p/bin/agent) f
  echo "my own line" >> "p/$examples"
  cp "$(type -P true)" p/bin/agent
  echo "my notes" > p/share/doc/agent/notes.txt
  if uninstall; then cat uninstall.log; fail "uninstall succeeded though it kept changed files"; fi
  for f in "${changed[@]}"; do
    [ "$(grep -c -F "$PWD/$f" uninstall.log)" -eq 1 ] || { cat uninstall.log; fail "$f is not named in one line"; }
    grep -q "^Kept $PWD/$f" uninstall.log || { cat uninstall.log; fail "$f is not named as kept"; }
  done
  grep -q "my own line" "p/$examples" || fail "the edited example lost its change"
  cmp -s "$(type -P true)" p/bin/agent || fail "the program put in place of agent is not there"
  [ "$(cat p/share/doc/agent/notes.txt)" = "my notes" ] || fail "a file the install never made is gone"
  local left
  left=$(cd p && find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$left" = "./bin ./bin/agent ./share ./share/doc ./share/doc/agent ./share/doc/agent/examples ./share/doc/agent/examples/typical-session.txt ./share/doc/agent/notes.txt " ] ||
    fail "uninstall left, besides the user's files: $left"
  expect_nothing_to_remove
  echo "uninstall: the changed files kept and named, one line each; its status says so; again: nothing to remove"
}

# Clean for each device man renders with (UTF-8, Latin-1 and ASCII locales),
# the Russian text readable in UTF-8, and the examples work from any folder.
manual_page() {
  begin manual_page
  install_build --prefix "$PWD/prefix"
  local page=prefix/share/man/man1/agent.1.gz device locale section
  for device in utf8 latin1 ascii; do
    zcat "$page" | groff -man -ww -z -T"$device" > groff.err 2>&1
    [ ! -s groff.err ] || { cat groff.err; fail "groff -T$device warns"; }
  done
  for locale in C.UTF-8 C; do
    LC_ALL=$locale MANWIDTH=80 man -l "$page" > "page.$locale" 2> man.err
    [ ! -s man.err ] || { cat man.err; fail "man in locale $locale warns"; }
  done
  for section in OPTIONS "EXIT STATUS" EXAMPLES NOTES "SEE ALSO"; do
    grep -q "^$section" page.C.UTF-8 || fail "no $section"
  done
  tr -s ' \n' '  ' < page.C.UTF-8 | grep -q "это мне подходит, покупаю!" || fail "no verdict in Russian"
  tr -s ' \n' '  ' < page.C | grep -q "eto mne podkhodit, pokupayu!" || fail "no verdict in Latin letters"

  # Each example that plays the example session, as the page shows it (a
  # line that ends in a backslash or a pipe goes on in the next), run in
  # another folder.
  sed -n '/^EXAMPLES/,/^[A-Z]/p' page.C.UTF-8 | sed -n 's/^ \{11\}//p' |
    sed -e ':a' -e '/\\$/{N;s/\\\n */ /;ba' -e '}' -e '/| *$/{N;s/\n */ /;ba' -e '}' | grep typical-session > examples
  [ "$(wc -l < examples)" -eq 2 ] || { cat examples; fail "not the two examples that play the session"; }
  mkdir elsewhere
  local command
  while IFS= read -r command; do
    # The session's last key, q, is its exit status.
    (cd elsewhere && PATH="$stage/manual_page/prefix/bin:$PATH" bash -c "$command" > ../example.out 2> ../example.err) || true
    [ ! -s example.err ] || { cat example.err; fail "the example failed: $command"; }
    cmp -s example.out "$source_dir/tests/sessions/typical.out" || fail "the example does not play the session: $command"
  done < examples
  # Installed under /usr/local (the tarballs' prefix, the longest of the
  # usual ones), every line fits in 80 columns.
  DESTDIR=usual install_build --prefix /usr/local
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l usual/usr/local/share/man/man1/agent.1.gz > page.usual 2> man.err
  [ ! -s man.err ] || { cat man.err; fail "man under /usr/local warns"; }
  ! LC_ALL=C.UTF-8 grep '.\{81\}' page.usual || fail "the lines above are wider than 80 columns"
  uninstall || { cat uninstall.log; fail "uninstall failed"; }
  echo "manual page: clean for groff -Tutf8, -Tlatin1, -Tascii and man in C.UTF-8 and C; its examples work from another folder; 80 columns under /usr/local"
}

# Two runs of one build, under the umasks 002 and 077, make the same bytes,
# dated by the changelog, with folders 0755; the fields name the source
# packages of what is linked in statically; clean under lintian. Made after
# an install: the uninstall takes back the install, not what the package's
# own staging put anywhere.
package() {
  begin package
  install_build --prefix "$PWD/prefix"
  local deb="$build/$deb_name" run masks=(002 077)
  for run in 1 2; do
    (umask "${masks[run - 1]}" && cd "$build" && cpack -G DEB > "$stage/package/cpack.log" 2>&1) ||
      { cat cpack.log; fail "cpack failed"; }
    cp "$deb" "run$run.deb"
  done
  cmp run1.deb run2.deb || fail "two runs of one build, under umask 002 and 077, differ"
  local modes
  modes=$(dpkg-deb -c run1.deb | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')
  [ -z "$modes" ] || fail "folders in the package that are not 0755: $modes"

  local trailer epoch when tarball
  trailer=$(grep -m 1 '^ -- ' "$source_dir/packaging/changelog")
  epoch=$(date -u -d "${trailer##*>  }" +%s)
  when=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  mkdir members && (cd members && ar xo ../run1.deb)
  [ "$(stat -c %Y members/* | sort -u)" = "$epoch" ] || fail "the package's members are not dated $when"
  for tarball in members/control.tar.gz members/data.tar.gz; do
    [ "$(TZ=UTC tar -tvzf "$tarball" --full-time | awk '{print $4, $5}' | sort -u)" = "$when" ] ||
      fail "$(basename "$tarball") holds files not dated $when"
  done

  dpkg-deb -c run1.deb | awk '{print $NF}' > files
  for f in "${installed[@]}"; do
    grep -qx "./usr/$f" files || { cat files; fail "/usr/$f missing"; }
  done
  expect_fields run1.deb

  local report
  report=$(lintian --fail-on error,warning run1.deb 2> lintian.err) || { echo "$report"; cat lintian.err; fail "lintian fails"; }
  [ -z "$report" ] || fail "lintian: $report"
  report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic run1.deb 2> lintian.err) ||
    { echo "$report"; cat lintian.err; fail "lintian --pedantic fails"; }
  [ -z "$report" ] || fail "lintian --pedantic: $report"

  uninstall || { cat uninstall.log; fail "uninstall failed"; }
  [ ! -e prefix ] || { find prefix; fail "uninstall left the above"; }
  [ -d "$build/_CPack_Packages" ] || fail "the package's staging is gone"
  echo "package: two runs, under umask 002 and 077, byte-identical, dated $when, folders 0755; the install's files; its fields; lintian (--pedantic too) reports nothing"
}

# The package's dates come from the changelog, not from git: the same
# source, copied without its history and built in another folder, gives the
# same bytes.
package_from_a_copy() {
  begin package_from_a_copy
  if ! git -C "$source_dir" rev-parse --git-dir > /dev/null 2>&1; then
    echo "package from a copy of the source: skipped, the source is not a git checkout"
    return
  fi
  mkdir source
  git -C "$source_dir" ls-files -z | (cd "$source_dir" && tar --null -T - -c) | tar -x -C source
  local compiler build_type
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:FILEPATH=//p' "$build/CMakeCache.txt")
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
  if ! { cmake -S source -B copy -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=OFF &&
         cmake --build copy -j 4 && (cd copy && cpack -G DEB); } > build.log 2>&1; then
    tail -n 30 build.log; fail "the copy does not build and package"
  fi
  (cd "$build" && cpack -G DEB >> "$stage/package_from_a_copy/build.log" 2>&1) || { tail build.log; fail "cpack failed"; }
  cmp "copy/$deb_name" "$build/$deb_name" || fail "the copy's package differs from the build's"
  echo "package from a copy of the source without git, built elsewhere: the same bytes"
}

# The Debian source package and version of a library the compiler links,
# found apart from the package's own way (the linker's list of its inputs);
# and the glibc that its package holds, as its source or, for a cross
# toolchain's, as the source it names in its own Built-Using.
package_of_library() {
  local compiler
  compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  dpkg-query -S "$(realpath "$("$compiler" -print-file-name="$1")")" | sed 's/:.*//'
}
source_of_library() { dpkg-query -W -f='${source:Package} (= ${source:Version})' "$(package_of_library "$1")"; }
glibc_of_library() {
  dpkg-query -W -f='${source:Package} (= ${source:Version}), ${Built-Using}' "$(package_of_library "$1")" |
    tr ',' '\n' | sed 's/^ *//' | grep '^glibc '
}
expect_fields() {
  local static_built_using built_using library
  static_built_using=$(dpkg-deb -f "$1" Static-Built-Using)
  built_using=$(dpkg-deb -f "$1" Built-Using)
  for library in libstdc++.a libc.a; do
    grep -qF "$(source_of_library "$library")" <<< "$static_built_using" ||
      fail "Static-Built-Using '$static_built_using' does not name $(source_of_library "$library")"
  done
  [ "$built_using" = "$(glibc_of_library libc.a)" ] || fail "Built-Using is '$built_using', not $(glibc_of_library libc.a)"
}

cases=(relative_places repeated_installs install_modes odd_prefixes changed_files manual_page package package_from_a_copy)
[ $# -lt 2 ] || cases=("${@:2}")
for check in "${cases[@]}"; do
  declare -F "$check" > /dev/null || { echo "no case $check"; exit 2; }
done
for check in "${cases[@]}"; do "$check"; done
