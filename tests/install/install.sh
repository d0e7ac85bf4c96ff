#!/usr/bin/env bash
# install.sh BUILD APP_ID: installs the built tree into a scratch prefix and checks what went
# where: the programs, the demo game without a save file, the desktop entry
# (desktop-file-validate), the AppStream description (appstreamcli), the icon at each size and
# the manual pages (man -l, in step with each program's --help).
# Exit status 77 (skipped) when one of the checking tools is missing.
set -uo pipefail
build=$1
id=$2

for tool in desktop-file-validate appstreamcli man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is missing, so what is installed cannot be checked" \
      "(scripts/setup --test installs desktop-file-utils, appstream and man-db)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install $build --prefix $prefix" >&2
  exit 1
fi

# ---- the programs and the demo game ----
programs=(vel vel-replay vel-script vel-lint vel-pack vel-save)
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
done
demo=$prefix/share/vel/demo
for f in IPTXT.DAT IP_TEXT.TXT data/gra.mbm sound/BGM01.WAV sound/BGM02.WAV sound/SE01.WAV \
  sound/SE02.WAV sound/SE03.WAV sound/SE04.WAV; do
  [ -f "$demo/$f" ] || fail "share/vel/demo/$f is not installed"
done
saves=$(find "$demo" -iname 'SVDAT.SAV*')
[ -z "$saves" ] || fail "the installed demo holds a save file: $saves"
# The installed game is whole: its script names only pictures and sounds it has.
"$prefix/bin/vel-lint" --root "$demo" "$demo/IPTXT.DAT" >"$work/lint" 2>&1 ||
  fail "vel-lint finds faults in the installed demo: $(cat "$work/lint")"

# ---- the desktop entry ----
desktop=$prefix/share/applications/$id.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" >"$work/desktop" 2>&1 || true
  [ ! -s "$work/desktop" ] || fail "desktop-file-validate $id.desktop: $(cat "$work/desktop")"
  grep -qx "Exec=vel --demo" "$desktop" || fail "$id.desktop does not start vel --demo"
  grep -qx "Icon=$id" "$desktop" || fail "$id.desktop does not name the icon $id"
else
  fail "share/applications/$id.desktop is not installed"
fi

# ---- the AppStream description ----
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream" 2>&1 ||
    fail "appstreamcli validate --no-net $id.metainfo.xml: $(cat "$work/appstream")"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "$id.metainfo.xml does not launch $id.desktop"
  grep -q "<screenshot type=\"default\">" "$metainfo" || fail "$id.metainfo.xml has no screenshot"
else
  fail "share/metainfo/$id.metainfo.xml is not installed"
fi

# ---- the icon: PNG, 8 bits a channel with alpha, as large as its folder says ----
# Bytes 16..23 of a PNG file are its width and height, 24 the bit depth, 25 the colour type.
be32() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
for size in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -f "$icon" ]; then
    fail "the ${size}x$size icon is not installed"
    continue
  fi
  magic=$(od -An -tx1 -N8 "$icon" | tr -d ' \n')
  [ "$magic" = 89504e470d0a1a0a ] || fail "$icon is not a PNG file"
  w=$(be32 "$icon" 16)
  h=$(be32 "$icon" 20)
  depth_type=$(od -An -tu1 -j24 -N2 "$icon" | tr -s ' ' | sed 's/^ //')
  [ "$w x $h" = "$size x $size" ] || fail "$icon is $w x $h pixels"
  [ "$depth_type" = "8 6" ] || fail "$icon is not 8-bit RGBA (bit depth, colour type: $depth_type)"
done

# ---- the manual pages: each renders without a warning and holds every option of --help ----
for p in "${programs[@]}"; do
  section=1
  [ "$p" = vel ] && section=6
  page=$prefix/share/man/man$section/$p.$section.gz
  if [ ! -f "$page" ]; then
    fail "share/man/man$section/$p.$section.gz is not installed"
    continue
  fi
  LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$page" >"$work/page" 2>"$work/page.err"
  [ $? = 0 ] || fail "man -l $p.$section.gz failed"
  [ ! -s "$work/page.err" ] || fail "man -l $p.$section.gz warns: $(cat "$work/page.err")"
  sed -n '/^NAME/,/^[A-Z]/p' "$work/page" | grep -q "^ *$p - " ||
    fail "$p.$section.gz does not name $p in its NAME section"
  grep -q '^SYNOPSIS' "$work/page" || fail "$p.$section.gz has no SYNOPSIS"
  for option in $("$prefix/bin/$p" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -q -- "$option" "$work/page" || fail "$p.$section.gz lacks $option, which --help gives"
  done
done

[ "$status" = 0 ] && echo "installed into a scratch prefix and checked: $(find "$prefix" -type f | wc -l) files"
exit "$status"
