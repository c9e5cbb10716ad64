#!/bin/sh
# create-db makes the ten tables with the catalogues and the event names, prints every
# row it writes, refuses an existing file, a missing folder and a bad catalogue.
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

# The event names: the event table looks a record's code & 0x7F up here; the empty
# pipe's name is what the statements count it by, and the power cut the event chart
# breaks its bands at.
[ "$(q 'SELECT "Код события", "Наименование события", "Принадлежность" FROM "Message_Dravel"
        WHERE "Код события" IN (16, 122, 98, 13, 114) ORDER BY 1')" = "13|Температура t1|ТС
16|Пустая труба|ИБ
98|Перезапуск программы|Вычислитель
114|Перезапуск ИБ|ИБ
122|Сбой питания|Вычислитель" ] || fail "event names"
# Every code the event table describes, shows a dispatcher or groups by parameter.
for code in 10 11 12 13 14 16 19 20 21 55 61 82 84 85 87 94 96 98 99 102 103 114 117 118 122 124 125; do
  [ "$(q "SELECT count(*) FROM \"Message_Dravel\" WHERE \"Код события\" = $code")" = 1 ] || fail "event $code"
done

# --print-catalogue prints every row the database gets: the start-up schemes as well,
# and the events, each once; the device types as comments.
"$tool" --print-catalogue > "$dir/printed.txt" || fail "--print-catalogue"
for line in 'М[1з];16;Закрытая однопоточная;1;2;2;1;Q=M1*(h1-h2)' 'М[3зв];23;Закрытая трехпоточная;3;3;3;1;Q=M1*(h1-h2), M2, Mп' \
            'М[2зв];24;Закрытая двухпоточная;2;2;2;1;Q=M1*(h1-h2)' 'М[3вп];25;Закрытая трехпоточная;3;3;3;1;Q=M1*(h1-h2)+Mп*(h2-hx)' \
            '[Message_Dravel]' '16;Пустая труба;ИБ' '122;Сбой питания;Вычислитель' '#   1;Дравел' '#   6;ВИС.Т'; do
  [ "$(grep -cxF -- "$line" "$dir/printed.txt")" = 1 ] || fail "printed catalogue: '$line'"
done
[ "$(grep -v '^#' "$dir/printed.txt" | grep -vcxE '\[(КодыСистем|КодыСхем|Message_Dravel)\]')" = \
  "$(q 'SELECT (SELECT count(*) FROM "КодыСистем") + (SELECT count(*) FROM "КодыСхем") + (SELECT count(*) FROM "Message_Dravel")')" ] \
  || fail "printed catalogue: not one line per row"

# A site's own catalogue: its types replace the built-in ones, a start-up code in it is
# not doubled, a bad line makes no database at all.
"$tool" --print-catalogue > "$dir/built-in.txt" || fail "--print-catalogue"
"$tool" --catalogue "$dir/built-in.txt" "$dir/again.db" >/dev/null || fail "the printed catalogue is refused"
both='SELECT * FROM "КодыСхем"; SELECT * FROM "КодыСистем"; SELECT * FROM "Message_Dravel"; SELECT * FROM "Тип прибора"'
[ "$("$sqlite" "$dir/again.db" "$both")" = "$("$sqlite" "$dir/z.db" "$both")" ] || fail "printed catalogue differs"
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
# A site's own event names replace the built-in ones.
printf '[Message_Dravel]\n122;Отключение сети;Вычислитель\n7; Своё событие ;ТС\n' > "$dir/events.txt"
"$tool" --catalogue "$dir/events.txt" "$dir/events.db" >/dev/null || fail "events catalogue refused"
[ "$("$sqlite" -separator '|' "$dir/events.db" 'SELECT "Код события", "Наименование события", "Примечание", "Принадлежность" FROM "Message_Dravel"')" = \
  "122|Отключение сети||Вычислитель
7|Своё событие||ТС" ] || fail "own events"

# A bad line, a type, scheme code or event code given twice: refused with the line's
# number (the second one's, and the first one's for a repeat), no database made.
refused() {   # file-content expected-text
  printf "$1" > "$dir/bad.txt"
  status=0
  "$tool" --catalogue "$dir/bad.txt" "$dir/bad.db" 2>"$dir/err" || status=$?
  [ "$status" = 1 ] || fail "bad catalogue '$1': exit status $status"
  grep -qF -- "$2" "$dir/err" || fail "bad catalogue '$1': '$(cat "$dir/err")' does not say '$2'"
  [ ! -e "$dir/bad.db" ] || fail "bad catalogue '$1': a database was made"
}
for bad in 'М[1з];16;x;1;1;1;1' 'Z;64;x;1;1;1;1;f' 'Z;1;x;1;1;1;2;f' 'Z;1;x;4;1;1;1;f'; do
  refused "[КодыСхем]\n$bad\n" "строка 2"
done
refused '[КодыСистем]\nОтопление\nГВС\nОтопление\n' 'строка 4: тип «Отопление» уже есть в строке 2'
# The Latin-M code and the Cyrillic one are two codes; the same letters twice are one.
refused '[КодыСхем]\nM[2з];18;a;2;2;2;1;f\nМ[2з];63;b;2;2;2;1;f\nM[2з];63;c;2;2;2;1;f\n' \
  'строка 4: КодСхемы «M[2з]» уже есть в строке 2'
refused '[Message_Dravel]\n16;Пустая труба;ИБ\n\n16;Другое;ТС\n' 'строка 4: Код события «16» уже есть в строке 2'
refused '[Message_Dravel]\n128;x;ТС\n' 'строка 2: Код события'
refused '[Message_Dravel]\n5;x\n' 'строка 2: ожидается 3 поля'
refused 'Отопление\n' 'строка 1: ожидается раздел'
# A section given without rows would make a database without types, schemes or event
# names: refused, naming the section's line.
refused '# наш\n[КодыСистем]\n\n[КодыСхем]\nZ[9];40;Своя;1;2;0;0;Q=0\n' \
  'строка 2: раздел [КодыСистем] пуст; впишите в него типы тепловых систем или уберите раздел'
refused '[КодыСистем]\nЦО\n[КодыСхем]\n# потом\n' 'строка 3: раздел [КодыСхем] пуст'
refused '[Message_Dravel]\n' 'строка 1: раздел [Message_Dravel] пуст'
# A file in code page 1251 ("[КодыСистем]", "ЦО") is said to be not UTF-8.
printf '\133\312\356\344\373\321\350\361\362\345\354\135\n\326\316\n' > "$dir/cp1251.txt"
status=0
"$tool" --catalogue "$dir/cp1251.txt" "$dir/bad.db" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && grep -qF "cp1251.txt: файл не в кодировке UTF-8" "$dir/err" && [ ! -e "$dir/bad.db" ] \
  || fail "cp1251 catalogue: $(cat "$dir/err")"
status=0
"$tool" --catalogue "$dir/none.txt" "$dir/bad.db" 2>"$dir/err" || status=$?
[ "$status" = 1 ] && grep -qF "none.txt: файл не найден" "$dir/err" || fail "missing catalogue: $(cat "$dir/err")"
# The usage is Russian.
status=0
"$tool" 2>"$dir/err" || status=$?
[ "$status" = 2 ] && grep -q "^использование: create-db" "$dir/err" || fail "usage: $(cat "$dir/err")"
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
# A full disk (here: files may not grow past 4 KiB, and the signal for it ignored, as a
# full disk refuses a write): the reason in Russian, no file under the name and no
# working file left beside it.
mkdir "$dir/full"
status=0
( trap '' XFSZ; ulimit -f 8; exec "$tool" "$dir/full/z.db" ) 2>"$dir/err" || status=$?
[ "$status" = 1 ] || fail "full disk: exit status $status"
grep -qF "create-db: Ошибка записи файла $dir/full/z.db: превышен допустимый размер файла" "$dir/err" \
  || fail "full disk: '$(cat "$dir/err")'"
[ -z "$(ls -A "$dir/full")" ] || fail "full disk left: $(ls -A "$dir/full")"
echo "create-db: ok"
