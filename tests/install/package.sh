#!/usr/bin/env bash
# package.sh SOURCE BUILD: makes the Debian package of the built tree (scripts/package), unpacks
# it into a scratch root with dpkg-deb -x, runs the unpacked vel --version and plays the
# unpacked demo game through to its end with the unpacked vel-replay --demo, with the user's
# folders in scratch space. Exit status 77 (skipped) where dpkg-deb is missing.
set -uo pipefail
source=$1
build=$2

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "SKIPPED: dpkg-deb is missing: no Debian package is made or checked on this system"
  exit 77
fi

work=$(mktemp -d)
# The unpacked demo is made read-only below, as under /usr/share.
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
die() {
  echo "FAIL: $*" >&2
  exit 1
}

"$source/scripts/package" --no-build --build "$build" --output "$work/out" >"$work/package.log" 2>&1 || {
  cat "$work/package.log" >&2
  die "scripts/package failed"
}
debs=("$work"/out/vel_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || die "scripts/package made no single vel_*.deb: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = vel ] || die "the package is not named vel"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libopenal1 fonts-ipafont-gothic; do
  [[ $depends == *"$needed"* ]] || die "the package does not depend on $needed: Depends: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x $deb"
demo=$root/usr/share/vel/demo
[ -f "$demo/IPTXT.DAT" ] || die "the package holds no demo game in /usr/share/vel/demo"
[ -z "$(find "$demo" -iname 'SVDAT.SAV*')" ] || die "the package's demo holds a save file"

version=$("$root/usr/bin/vel" --version 2>&1) || die "the unpacked vel --version failed: $version"
expected=$("$build/vel" --version)
[ "$version" = "$expected" ] || die "the unpacked vel --version says \"$version\", not \"$expected\""

# vel-replay --demo finds the game beside itself, in ../share/vel/demo, as the desktop entry's
# vel --demo does. The folder cannot be written, as under /usr/share (for any user but root).
chmod -R a-w "$demo"
# Root writes through any mode: for root the run gets a read-only bind mount over the demo, in a
# mount namespace of its own, where the system gives one.
readonly_mount='mount --make-rprivate / && mount --bind -o ro "$0" "$0" && exec "$@"'
run=()
read_only=yes
if [ "$(id -u)" = 0 ]; then
  if unshare -m sh -c "$readonly_mount" "$demo" true 2>/dev/null; then
    run=(unshare -m sh -c "$readonly_mount" "$demo")
  else
    read_only=no
  fi
fi
mkdir -p "$work/shots" "$work/home" "$work/data" "$work/config"
(cd "$work/shots" && "${run[@]}" env HOME="$work/home" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null \
  "$root/usr/bin/vel-replay" --demo "$source/demo/playthrough.events") >"$work/out.txt" \
  2>"$work/err.txt"
status=$?
[ "$status" = 0 ] || die "the unpacked vel-replay --demo ended with status $status: $(cat "$work/err.txt")"
grep -qx "GAME END" "$work/out.txt" || die "the unpacked demo did not reach \"GAME END\""
[ -f "$work/shots/14-game-end.png" ] || die "the play wrote no screenshot of its end"
if [ "$read_only" = yes ]; then
  # The demo's folder cannot be written: its saves go to the player's data folder.
  grep -q "^vel-replay: saves go to $work/data/vel/demo-[0-9a-f]*/SVDAT.SAV, as the game folder cannot be written\$" \
    "$work/err.txt" || die "the play did not say its saves go to the data folder: $(cat "$work/err.txt")"
  saves=("$work"/data/vel/demo-*/SVDAT.SAV)
  [ -f "${saves[0]}" ] && [ "$(stat -c %s "${saves[0]}")" = 8224 ] ||
    die "the play kept no save file in the data folder: ${saves[*]}"
  ! grep -q "Permission denied" "$work/err.txt" || die "a save was refused: $(cat "$work/err.txt")"
  saved="its saves in the data folder"
else
  saved="saves not checked (root, no read-only mount here)"
fi

echo "$(basename "$deb"): unpacked, vel --version \"$version\", the demo played to GAME END, $saved"
