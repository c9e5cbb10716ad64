#!/bin/sh
# maptool writes the map whole or not at all: on a full disk the earlier map stays byte
# for byte, no working file is left, and the reason is said in Russian.
set -eu
tool="$VELTRANO_BIN_DIR/maptool"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'size 100 100\nsteps 1\nlayer\nline #000000 1 0 0 10 10\n' > "$dir/small.txt"
"$tool" "$dir/small.txt" "$dir/Karta.dvp" || fail "a small map is refused"
[ -s "$dir/Karta.dvp" ] || fail "no map written"
cp "$dir/Karta.dvp" "$dir/earlier.dvp"

# A bigger map on a full disk (files may not grow past 512 bytes, the signal for it
# ignored, as a full disk refuses a write).
{ printf 'size 100 100\nsteps 1 2\nlayer\n'
  i=0
  while [ $i -lt 100 ]; do printf 'line #102030 2 %d 0 %d 100 0 %d\n' $i $i $i; i=$((i + 1)); done
} > "$dir/big.txt"
status=0
( trap '' XFSZ; ulimit -f 1; exec "$tool" "$dir/big.txt" "$dir/Karta.dvp" ) 2>"$dir/err" || status=$?
[ "$status" = 1 ] || fail "full disk: exit status $status"
grep -qxF "maptool: Ошибка записи файла $dir/Karta.dvp: превышен допустимый размер файла" "$dir/err" \
  || fail "full disk: '$(cat "$dir/err")'"
cmp -s "$dir/Karta.dvp" "$dir/earlier.dvp" || fail "full disk: the earlier map was changed"
[ "$(ls "$dir" | grep -c '\.tmp$' || true)" = 0 ] || fail "full disk: a working file was left: $(ls "$dir")"

# With room the bigger map replaces the earlier one.
"$tool" "$dir/big.txt" "$dir/Karta.dvp" || fail "the bigger map is refused"
[ "$(wc -c < "$dir/Karta.dvp")" -gt 512 ] || fail "the bigger map is not bigger than the limit the test sets"

# Texts the user reads are Russian.
status=0
"$tool" "$dir/none.txt" "$dir/x.dvp" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && grep -qF "none.txt: файл не найден" "$dir/err" || fail "missing description: $(cat "$dir/err")"
printf 'size 100 100\nsteps 1\nlayer\nsquare 1 2\n' > "$dir/bad.txt"
status=0
"$tool" "$dir/bad.txt" "$dir/x.dvp" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && grep -qF "bad.txt: строка 4: square 1 2" "$dir/err" && [ ! -e "$dir/x.dvp" ] \
  || fail "bad description: $(cat "$dir/err")"
echo "maptool: ok"
