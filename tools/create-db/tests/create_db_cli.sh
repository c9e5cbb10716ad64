#!/bin/sh
# create-db makes the ten tables, refuses an existing file and a missing folder.
set -eu
tool="$VELTRANO_BIN_DIR/create-db"
sqlite="${SQLITE3:-sqlite3}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" "$dir/z.db" >/dev/null || fail "create-db failed on a new path"
schema=$("$sqlite" "$dir/z.db" .schema)
for table in "Список_счетчиков" "Сост_сч" "Счетчики" "КодыСхем" "КодыСистем" \
             "Тип прибора" "Message_Dravel" "Список_ИБ" "Список_РВЛ" "Config"; do
  # the shell prints "CREATE TABLE IF NOT EXISTS" for quoted names
  printf '%s\n' "$schema" | grep -qE "^CREATE TABLE (IF NOT EXISTS )?\"$table\" \(" \
    || fail "no table $table"
done
[ "$("$sqlite" "$dir/z.db" 'PRAGMA journal_mode')" = wal ] || fail "journal mode"

# The start-up rows come first; the catalogue follows. Scheme 18 is the Latin-M code
# (4D hex) the statements compare with, the Cyrillic М (D09C) would not match.
q() { "$sqlite" -separator '|' "$dir/z.db" "$1"; }
[ "$(q 'SELECT "индекс", "Цифровое" FROM "КодыСхем" WHERE "индекс" <= 4')" = "1|23
2|24
3|25
4|16" ] || fail "start-up rows"
[ "$(q 'SELECT hex("КодСхемы"), "число расходов", "число температур", "число давлений", "счет тепла", "Формула"
        FROM "КодыСхем" WHERE "Цифровое" = 18')" = "4D5B32D0B75D|2|2|2|1|Q=M1*(h1-h2)" ] || fail "scheme 18"
[ "$(q 'SELECT "КодСхемы" FROM "КодыСхем" WHERE "Цифровое" = 32')" = "M[1о]" ] || fail "scheme 32"
[ "$(q 'SELECT count(*) FROM "КодыСхем" WHERE "КодСхемы" IN ('"'M[2o]'"', '"'М[2oк]'"', '"'М[3зп]'"')')" = 3 ] \
  || fail "codes of the hot-water and make-up schemes"
[ "$(q 'SELECT count(*) FROM "КодыСхем" GROUP BY "КодСхемы" HAVING count(*) > 1')" = "" ] || fail "a code twice"
[ "$(q 'SELECT "Код" FROM "КодыСистем" WHERE "Кодсистемы" IN ('"'ГВС'"', '"'ЦО'"', '"'Отопление'"') ORDER BY 1')" = "1
5
6" ] || fail "heat-system types"

# A site's own catalogue: its types replace the built-in ones, a start-up code in it is
# not doubled, a bad line makes no database at all.
"$tool" --print-catalogue > "$dir/built-in.txt" || fail "--print-catalogue"
"$tool" --catalogue "$dir/built-in.txt" "$dir/again.db" >/dev/null || fail "the printed catalogue is refused"
[ "$("$sqlite" "$dir/again.db" 'SELECT * FROM "КодыСхем"; SELECT * FROM "КодыСистем"')" = \
  "$("$sqlite" "$dir/z.db" 'SELECT * FROM "КодыСхем"; SELECT * FROM "КодыСистем"')" ] || fail "printed catalogue differs"
printf '# наш каталог\r\n[КодыСистем]\r\nТеплоснабжение\r\n[КодыСхем]\r\nМ[1з];16;x;1;1;1;1;f\r\nZ[9];40;Своя;1;2;0;0;Q=0\r\n' \
  > "$dir/own.txt"
"$tool" --catalogue "$dir/own.txt" "$dir/own.db" >/dev/null || fail "own catalogue refused"
[ "$("$sqlite" -separator '|' "$dir/own.db" 'SELECT * FROM "КодыСхем" WHERE "индекс" > 4; SELECT "Код", "Кодсистемы" FROM "КодыСистем"')" = \
  "5|Z[9]|40|Своя|1|2|0|0|Q=0
1|Теплоснабжение" ] || fail "own catalogue rows"
# A file of schemes alone keeps the built-in heat-system types.
printf '[КодыСхем]\nZ[9];40;Своя;1;2;0;0;Q=0\n' > "$dir/schemes.txt"
"$tool" --catalogue "$dir/schemes.txt" "$dir/schemes.db" >/dev/null || fail "schemes-only catalogue refused"
[ "$("$sqlite" "$dir/schemes.db" 'SELECT count(*) FROM "КодыСхем"; SELECT "Кодсистемы" FROM "КодыСистем" WHERE "Код" = 6')" = "5
Отопление" ] || fail "schemes-only catalogue"
for bad in 'М[1з];16;x;1;1;1;1' 'Z;64;x;1;1;1;1;f' 'Z;1;x;1;1;1;2;f' 'Z;1;x;4;1;1;1;f'; do
  printf '[КодыСхем]\n%s\n' "$bad" > "$dir/bad.txt"
  status=0
  "$tool" --catalogue "$dir/bad.txt" "$dir/bad.db" 2>"$dir/err" || status=$?
  [ "$status" = 1 ] || fail "bad catalogue line '$bad': exit status $status"
  grep -q "строка 2" "$dir/err" || fail "bad catalogue line '$bad': message does not name the line"
  [ ! -e "$dir/bad.db" ] || fail "bad catalogue line '$bad': a database was made"
done
cp "$dir/z.db" "$dir/copy.db"
status=0
"$tool" "$dir/z.db" 2>"$dir/err" || status=$?
[ "$status" = 1 ] || fail "existing file: exit status $status"
grep -q "z.db" "$dir/err" || fail "existing file: message does not name the file"
cmp -s "$dir/z.db" "$dir/copy.db" || fail "existing file was changed"

status=0
"$tool" "$dir/no/such/folder/z.db" 2>/dev/null || status=$?
[ "$status" != 0 ] || fail "missing folder accepted"
[ ! -e "$dir/no" ] || fail "missing folder was created"
echo "create-db: ok"
