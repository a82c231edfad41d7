#!/usr/bin/env bash
# Unpacks the Debian package (scripts/package.sh) into a throwaway root and checks it: its
# control fields, its files, stripped programs that run from there, a dependency for every
# library they link, a valid desktop entry, man pages, completions and the .htp type.
# Usage: package_check.sh PACKAGE.deb VERSION SAMPLE.htp
# Exits 77 (skipped) when the package was not built.
set -eu  # no pipefail: early readers (head, grep -q, awk exit) end their pipes
deb=$1 version=$2 sample=$3
if [ ! -f "$deb" ]; then
  echo "Skipped: $deb was not built (bash scripts/package.sh builds it)"
  exit 77
fi
status=0
fail() { echo "$*"; status=1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zantor ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends in: $info"

dpkg-deb -x "$deb" "$root"
for f in usr/bin/zantor usr/bin/zantor-convert usr/bin/zantor-render usr/bin/zantor-list \
    usr/share/applications/zantor.desktop usr/share/icons/hicolor/scalable/apps/zantor.svg \
    usr/share/mime/packages/zantor.xml \
    usr/share/man/man1/zantor.1.gz usr/share/man/man1/zantor-convert.1.gz \
    usr/share/man/man1/zantor-render.1.gz usr/share/man/man1/zantor-list.1.gz \
    usr/share/bash-completion/completions/zantor \
    usr/share/bash-completion/completions/zantor-convert \
    usr/share/bash-completion/completions/zantor-render \
    usr/share/bash-completion/completions/zantor-list; do
  [ -f "$root/$f" ] || fail "missing: /$f"
done
# Nothing of the build beyond what is installed (no tests, no static libraries, no /usr/local).
stray=$(cd "$root" && find . -type f | grep -vE '^\./usr/(bin|share/(applications|icons|mime|man|bash-completion))/' || true)
[ -z "$stray" ] || fail "files that do not belong in the package: $stray"

for program in zantor zantor-convert zantor-render zantor-list; do
  exe=$root/usr/bin/$program
  [ -x "$exe" ] || continue
  if readelf -S "$exe" | grep -qE '\.(symtab|debug_info)'; then fail "$program is not stripped"; fi
  out=$("$exe" --version 2>&1) || fail "$program --version failed: $out"
  [[ $out == *"$version"* ]] || fail "$program --version says '$out', not $version"
  # Every library linked comes from a package the control file names.
  for lib in $(readelf -d "$exe" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ {print $NF; exit}')
    owner=""
    # dpkg knows a file by the path its package ships, with or without /usr in front.
    for candidate in "$path" "$(readlink -f "$path")"; do
      for p in "$candidate" "${candidate#/usr}" "/usr$candidate"; do
        [ -n "$owner" ] || owner=$( (dpkg -S "$p" 2>/dev/null || true) | cut -d: -f1 | head -1)
      done
    done
    if [ -z "$owner" ]; then fail "$program links $lib, which no package owns"; continue; fi
    [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
      fail "$program links $lib of $owner, which Depends does not name: $depends"
  done
done

desktop-file-validate "$root/usr/share/applications/zantor.desktop" || fail "desktop entry invalid"
grep -q '^MimeType=.*application/x-homelab-htp;' "$root/usr/share/applications/zantor.desktop" ||
  fail "the desktop entry does not handle application/x-homelab-htp"

for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1 || true)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  zcat "$page" | grep -q "zantor $version" || fail "$(basename "$page") does not carry $version"
done
for completion in "$root"/usr/share/bash-completion/completions/*; do
  bash -n "$completion" || fail "$(basename "$completion"): not valid bash"
done

# The MIME type: by the extension, and by the content of a file named otherwise.
mime=$root/usr/share/mime
update-mime-database "$mime" 2>/dev/null
cp "$sample" "$root/tape.htp"
cp "$sample" "$root/tape.bin"
# Zeros without the sync byte after them are not a tape.
{ head -c 256 /dev/zero; printf '\x5a'; } >"$root/other.bin"
for f in tape.htp tape.bin other.bin; do
  type=$(XDG_DATA_HOME=$root/usr/share XDG_DATA_DIRS=/usr/share \
    gio info -a standard::content-type "$root/$f" | sed -n 's/.*content-type: //p')
  want=application/x-homelab-htp
  [ $f = other.bin ] && want=application/octet-stream
  [ "$type" = "$want" ] || fail "$f is taken as '$type', not $want"
done

[ $status -ne 0 ] || echo "$(basename "$deb"): files, programs, dependencies ($depends), entry and types checked"
exit $status
