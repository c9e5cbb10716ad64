#!/bin/sh
# Usage: one-definition.sh NM LIBRARY...
# Fails when one function is defined, global and not weak, in more than one of the
# given static libraries: a program linking both gets whichever the link order picks.
# Inline functions and template instances are weak and do not count.
set -eu
nm_tool=$1
shift
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
for library in "$@"; do
    [ -f "$library" ] || { echo "no library $library" >&2; exit 2; }
    "$nm_tool" -g --defined-only --format=posix "$library" 2>/dev/null |
        awk -v library="$(basename "$library")" '$2 == "T" { print $1 " " library }' | sort -u
done >"$listing"
duplicates=$(awk '{ libraries[$1] = libraries[$1] " " $2; count[$1]++ }
                  END { for (s in count) if (count[s] > 1) print s ":" libraries[s] }' "$listing" | sort)
[ -z "$duplicates" ] && exit 0
echo "Functions defined in more than one library:"
if command -v c++filt >/dev/null 2>&1; then
    echo "$duplicates" | c++filt
else
    echo "$duplicates"
fi
exit 1
