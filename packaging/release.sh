#!/usr/bin/env bash
# Makes a release of this source into the folder DIR (missing or empty):
#   packaging/release.sh DIR
#
#   agent-VERSION.tar.gz                the source, which builds and tests without git
#   agent-VERSION-linux-x86_64.tar.gz   the static program for Linux, installed under a
#   agent-VERSION-linux-aarch64.tar.gz  prefix: bin/, its manual page, the example session,
#                                       the copyright and the changelog (for /usr/local)
#   agent_VERSION_amd64.deb             the Debian packages
#   agent_VERSION_arm64.deb
#   agent-VERSION-windows-x86_64.zip    agent.exe and README.txt, for Windows users
#   agent-VERSION-web.tar.gz            the page for any static host: every file but
#                                       index.html named by its content's hash
#   SHA256SUMS                          of all of them
#
# Everything is built from the source as committed (HEAD; without git, the
# tree less what .gitignore leaves out), in a folder of its own, as the
# source tarball holds it. Every program is stripped. Every file is dated by
# the latest changelog entry, every folder is 0755 and file 0644 (programs
# 0755), so that two releases of one source are the same bytes, from any
# folder, under any umask, time zone, locale or clock.
#
# It needs what CI installs (.ci/run): g++, the aarch64 and MinGW-w64 cross
# compilers, Debian's Emscripten, Node.js and npm (the page's parts come
# from npm, as web/package-lock.json pins them), dpkg-query, python3.
# CMAKE_BUILD_PARALLEL_LEVEL says how many jobs each build runs.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: packaging/release.sh DIR" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
mkdir -p "$1"
destination=$(cd "$1" && pwd -P)
if [ -n "$(ls -A "$destination")" ]; then
  echo "release: $destination is not empty" >&2
  exit 1
fi
read -r version epoch < <(cmake -P "$source_dir/cmake/changelog.cmake")
# The linkers and cpack date what they make by it.
export SOURCE_DATE_EPOCH=$epoch
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
started=$SECONDS

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The artifacts go to DIR once all are made: a release that fails leaves
# nothing there.
out=$work/release
mkdir "$out"
say() { echo "== $*"; }

# A folder, by its name inside PARENT, as a gzipped tarball: sorted names,
# the release's date, owner 0, folders and programs 0755 and the rest 0644,
# and gzip's own name and time left out.
tarball() {  # PARENT NAME OUTPUT
  LC_ALL=C tar --create --format=gnu --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode=u=rwX,go=rX --directory="$1" "$2" | gzip -9n > "$3"
}

# A step with its output in a log, which is shown when it fails.
logged() {  # LOG WHAT COMMAND...
  "${@:3}" > "$1" 2>&1 || { tail -n 40 "$1"; echo "release: $2 failed (above)" >&2; exit 1; }
}

# A tree configured and built in its own folder.
build() {  # NAME CONFIGURE_COMMAND...
  logged "$work/build-$1.log" "the $1 build" configure_and_build "$@"
}
configure_and_build() {
  "${@:2}" -S "$src" -B "$work/build-$1" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
    cmake --build "$work/build-$1" --parallel "$jobs"
}

# The tree's install, stripped, into a folder of the work's: PREFIX inside it.
staged_install() {  # NAME PREFIX
  DESTDIR=$work/stage-$1 logged "$work/install-$1.log" "the $1 install" \
    cmake --install "$work/build-$1" --prefix "$2" --strip
}

say "source"
src=$work/agent-$version
mkdir "$src"
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2> /dev/null)" = "$source_dir" ]; then
  if [ -n "$(git -C "$source_dir" status --porcelain)" ]; then
    echo "release: the changes not committed are left out: the release is of HEAD" >&2
  fi
  git -C "$source_dir" archive --format=tar HEAD | tar -x -C "$src"
else
  # What .gitignore leaves out, and the release's own folder.
  excluded=(--anchored --exclude=./.git)
  while IFS= read -r pattern; do
    case $pattern in '' | '#'*) continue ;; esac
    pattern=${pattern%/}
    case $pattern in
      /*) excluded+=("--exclude=./${pattern#/}") ;;
      *) excluded+=(--no-anchored "--exclude=$pattern" --anchored) ;;
    esac
  done < "$source_dir/.gitignore"
  case $destination/ in "$source_dir"/*) excluded+=("--exclude=./${destination#"$source_dir"/}") ;; esac
  tar -c -C "$source_dir" "${excluded[@]}" . | tar -x -C "$src"
fi
tarball "$work" "agent-$version" "$out/agent-$version.tar.gz"

for platform in x86_64 aarch64; do
  say "Linux on $platform: the program and the Debian package"
  toolchain=()
  [ "$platform" = x86_64 ] || toolchain=("-DCMAKE_TOOLCHAIN_FILE=$src/cmake/$platform-linux-gnu.cmake")
  build "linux-$platform" cmake "${toolchain[@]}"
  staged_install "linux-$platform" /usr/local
  name=agent-$version-linux-$platform
  mv "$work/stage-linux-$platform/usr/local" "$work/$name"
  tarball "$work" "$name" "$out/$name.tar.gz"
  (cd "$work/build-linux-$platform" && logged "$work/cpack-$platform.log" "the $platform package" cpack -G DEB)
  cp "$work/build-linux-$platform"/agent_"$version"_*.deb "$out/"
done

say "Windows on x86-64: the program and its text for Windows users"
build windows cmake "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/mingw-w64-x86_64.cmake"
staged_install windows /
name=agent-$version-windows-x86_64
mkdir "$work/$name"
cp "$work/stage-windows/bin/agent.exe" "$work/$name/"
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$src/packaging/README-windows.txt" > "$work/$name/README.txt"
# A zip of the folder: sorted names, the release's date (in UTC: a zip keeps
# no time zone), folders and programs 0755 and the rest 0644.
python3 - "$work" "$name" "$epoch" "$out/$name.zip" << 'EOF'
import os, sys, time, zipfile
parent, top, epoch, archive = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
def add(zip, name, data, mode):
    entry = zipfile.ZipInfo(name, date_time=time.gmtime(epoch)[:6])
    entry.create_system = 3  # Unix, whose modes the entry carries
    entry.external_attr = mode << 16 | (0x10 if name.endswith('/') else 0)
    entry.compress_type = zipfile.ZIP_DEFLATED if data else zipfile.ZIP_STORED
    zip.writestr(entry, data, compresslevel=9)
with zipfile.ZipFile(archive, 'w') as zip:
    add(zip, top + '/', b'', 0o40755)
    for name in sorted(os.listdir(os.path.join(parent, top))):
        with open(os.path.join(parent, top, name), 'rb') as file:
            add(zip, f'{top}/{name}', file.read(), 0o100755 if name.endswith('.exe') else 0o100644)
EOF

say "the web page"
logged "$work/npm.log" "npm ci" npm ci --prefix "$src/web" --no-audit --no-fund --loglevel=error
build web emcmake cmake
name=agent-$version-web
node "$src/web/hashed-page.mjs" "$work/build-web/page" "$work/$name"
tarball "$work" "$name" "$out/$name.tar.gz"

say "SHA256SUMS"
(cd "$out" && LC_ALL=C ls | xargs sha256sum -- > "$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$out"/* "$destination/"
(cd "$destination" && LC_ALL=C ls -l --time-style=+ | awk 'NR > 1 {printf "%10d  %s\n", $5, $NF}')
echo "release $version in $destination, in $((SECONDS - started)) s"
