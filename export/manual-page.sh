#!/bin/sh
# Checks the manual page: groff formats it without a warning, it fits a
# terminal of 80 columns, its title
# names the version being built, and every option the command line takes
# is described in it and in the README.  Exits 77 (skipped) without groff.
#   manual-page.sh <source dir> <version>
set -eu
source=$1 version=$2
page=$source/export/vxpack.1
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: the manual page is not checked"; exit 77; }
fail() { echo "manual-page: $*" >&2; failed=1; }
failed=0

warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
# As `MANWIDTH=80 man vxpack` shows it (lines of 78 columns): no line wider
# than the terminal, and the header record's offsets one below the other,
# with no blank line among them.
shown=$(groff -t -man -Tutf8 -rLL=78n -P-cbou "$page" 2>&1)
width=$(printf '%s\n' "$shown" | LC_ALL=C.UTF-8 wc -L)
[ "$width" -le 80 ] || fail "a line is $width columns wide: $(printf '%s\n' "$shown" | LC_ALL=C.UTF-8 grep -m 1 '.\{81\}')"
offsets=$(printf '%s\n' "$shown" | awk '/^ +0 +blank/ { on = 1 } on { print } /^ +125/ { exit }')
case "$offsets" in *125*) ;; *) fail "the header record's offsets are not found in the page as shown" ;; esac
printf '%s\n' "$offsets" | grep -q '^$' && fail "a blank line stands among the header record's offsets"
head -n 3 "$page" | grep -q "^\.TH VXPACK 1 [0-9-]* \"vxpack $version\"" || fail ".TH does not name vxpack $version with a date"

# The options as the command line reads them: a == "-x" || a == "--xx".
options=$(grep -o 'a == "[^"]*"' "$source/export/CommandLine.cpp" | sed 's/a == "\(.*\)"/\1/')
[ -n "$options" ] || fail "no options found in CommandLine.cpp"
for option in $options; do
  roff=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$roff" "$page" || fail "$option is not in the manual page"
  grep -q -- "\`$option\`\\|\`$option \\|$option |\\| $option\\b" "$source/README.md" || fail "$option is not in the README"
done
exit $failed
