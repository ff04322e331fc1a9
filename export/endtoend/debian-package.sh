#!/bin/sh
# Makes the Debian package from the build tree with cpack, checks what it
# holds and what it depends on, has lintian check it where lintian is
# installed, unpacks it into a scratch root as dpkg would install it, and
# runs an export of the demo door with the programs from there.  Exits 77
# (skipped) where the Debian tools are missing.
#   debian-package.sh <build dir> <cpack> <version> <demo door>
set -eu
build=$1 cpack=$2 version=$3 demo=$4
for tool in dpkg dpkg-deb dpkg-shlibdeps file unzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: the package is not tried"; exit 77; }
done
fail() { echo "debian-package: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vxpack-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$scratch/out/vxpack_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$scratch/out")"

# The three programs, the manual page, the copyright file and the
# changelog, and nothing else but directories.
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort | tr '\n' ' ')
want="./usr/bin/vxpack ./usr/libexec/vxpack/pkzip ./usr/libexec/vxpack/vxcmd ./usr/share/doc/vxpack/changelog.gz \
./usr/share/doc/vxpack/copyright ./usr/share/man/man1/vxpack.1.gz "
[ "$files" = "$want" ] || fail "the package holds $files"

# The programs load Debian's shared libraries, and dpkg-shlibdeps names
# their packages: the C library's, minizip's (which brings zlib's) and
# libtinfo's at least.
dpkg-deb -x "$deb" "$scratch/root"
depends=$(dpkg-deb -f "$deb" Depends)
for program in "$scratch/root/usr/bin/vxpack" "$scratch/root/usr/libexec/vxpack/"*; do
  file -L "$program" | grep -q "dynamically linked" || fail "$(basename "$program") is not dynamically linked"
done
for library in libc6 libminizip1 libtinfo6; do
  case "$depends" in *"$library "*) ;; *) fail "Depends is \"$depends\", without $library";; esac
done

# No error and no warning from lintian, with no override to silence one.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning --no-override "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log" >&2; fail "lintian finds fault with the package"; }
else
  echo "lintian is not installed: the package is not checked by it"
fi

# An export from the unpacked root, which finds its helpers there.
door=$scratch/door
mkdir "$door" && cp -r "$demo/VXPOST" "$door/"
(cd "$door" && env -u COMSPEC "$scratch/root/usr/bin/vxpack" DEMO </dev/null) >"$scratch/run.out" 2>&1 ||
  { cat "$scratch/run.out" >&2; fail "the export failed"; }
grep -q "DEMO.REP has been created" "$scratch/run.out" || fail "the export said: $(cat "$scratch/run.out")"
[ "$(unzip -Z1 "$door/DEMO.REP")" = "DEMO.MSG" ] || fail "DEMO.REP does not hold DEMO.MSG alone"
[ ! -e "$door/DEMO.MSG" ] && [ -z "$(ls "$door/VXPOST")" ] || fail "the export left files behind"
echo "$(basename "$deb"): Depends \"$depends\"; an export from it packed the demo door"
