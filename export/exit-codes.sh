#!/bin/sh
# Checks that the exit-code tables of README.md and the manual page list
# exactly the codes of export/ExitCodes.h: a code added, dropped or moved
# in one of them and not in the others fails here.  A range such as
# "2-215" counts as its two ends.
#   exit-codes.sh <source dir>
set -eu
source=$1
codes() { tr -s ' ' '\n' | sort -n -u | tr '\n' ' '; }

# "  ExitName = NNN," in the enum.
table=$(sed -n 's/^ *Exit[A-Za-z]* = \([0-9]*\),.*/\1/p' "$source/export/ExitCodes.h" | codes)
# "| N |" or "| N–M |" rows under "## Exit codes", up to the next heading.
readme=$(sed -n '/^## Exit codes/,/^## /s/^| \([0-9][0-9–-]*\) |.*/\1/p' "$source/README.md" |
         sed 's/[–-]/ /' | codes)
# ".B N" or ".B N\(enM" tags under .SH "EXIT STATUS", up to the next section.
manual=$(sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /s/^\.B \([0-9][0-9]*\(\\(en[0-9]*\)\{0,1\}\)$/\1/p' \
           "$source/export/vxpack.1" | sed 's/\\(en/ /' | codes)

failed=0
[ -n "$table" ] || { echo "exit-codes: no codes found in ExitCodes.h" >&2; failed=1; }
[ "$readme" = "$table" ] || { echo "exit-codes: README.md lists $readme; ExitCodes.h has $table" >&2; failed=1; }
[ "$manual" = "$table" ] || { echo "exit-codes: vxpack.1 lists $manual; ExitCodes.h has $table" >&2; failed=1; }
exit $failed
