#!/bin/sh
# The README's screenshot table against the demo: every picture in docs/ has a row and
# every row a picture, and what a caption says the demo shows is what the demo's own
# files make it show (its objects, its meters' scenario, create-db's event names, the
# polling period it sets). A caption that drifts from the demo fails here, without a run.
# The README's "Layout" table is held to the source folders as well.
set -eu
src="$VELTRANO_SOURCE_DIR"
tool="$VELTRANO_BIN_DIR/create-db"
fail() { echo "FAIL: $*" >&2; exit 1; }

table=$(sed -n '/^## Screenshots/,/^## /p' "$src/README.md" | grep '^| `docs/')
caption() {   # the row naming docs/$1
  printf '%s\n' "$table" | grep -F "\`docs/$1\`" || fail "no README row for docs/$1"
}
for png in "$src"/docs/*.png; do
  caption "$(basename "$png")" > /dev/null
done
for name in $(printf '%s\n' "$table" | grep -o 'docs/[a-z0-9-]*\.png'); do
  [ -f "$src/$name" ] || fail "README names $name, docs/ has no such picture"
done

objects="$src/scripts/demo.d/objects.sql"
scenario="$src/scripts/demo.d/meters.scn"
# The scenario's value of KEY in the [device] section of meter NUMBER.
meter_key() {
  awk -v number="$1" -v key="$2" '
    /^\[device\]/ { inside = 0 }
    $1 == "number" && $3 == number { inside = 1 }
    inside && $1 == key { sub(/^[^=]*= */, ""); print; exit }' "$scenario"
}
has() {   # caption-file text
  caption "$1" | grep -qF -- "$2" || fail "the caption of $1 does not say '$2'"
}

# Садовая 12: group Центр, subscriber ЖЭУ-3, Дравел (type 1) on COM7 over RS-CAN (0),
# heating and hot water, meter 11111111.
grep -qF "('Садовая', '12', 'котельная', 11111111, '0', 1, (SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = 'Отопление'), 'ЖЭУ-3', 'Центр', 7, 0," "$objects" \
  || fail "objects.sql: Садовая 12 heating is not ЖЭУ-3, Центр, Дравел on COM7 over RS-CAN"
grep -qF "11111111, '1', 1, (SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = 'ГВС')" "$objects" \
  || fail "objects.sql: Садовая 12 has no hot water"
[ "$(meter_key 11111111 link)" = lines/COM7 ] || fail "meters.scn: 11111111 is not on COM7"
has veltrano-object-editor.png "Садовая 12 (Центр, ЖЭУ-3, meter 11111111, Дравел on COM7 over RS-CAN)"
has veltrano-object-editor.png "Отопление and ГВС"

# The hot water's t1 (the fifth instant value) above its limit (the sixth of limits1).
set -- $(meter_key 11111111 ts1.values)
[ "$5" = 130 ] || fail "meters.scn: 11111111 hot water t1 is $5"
set -- $(meter_key 11111111 ts1.limits1)
[ "$6" -lt 130 ] || fail "meters.scn: 11111111 hot water t1 max $6 is no alarm for 130"
has veltrano-live-values.png "the alarm of Садовая 12 ГВС (t1 130,00 in red)"
grep -qF "('Лесная', '5', 'школа', 22222222, '0', 1," "$objects" || fail "objects.sql: Лесная 5 is not the Dravel 22222222"
grep -qF "('Заречная', '3', 'детский сад', 106, '0', 3," "$objects" || fail "objects.sql: Заречная 3 is not the TEM-106"
has veltrano-live-values.png "the leak (\"УТЕЧКА\") of Лесная 5 (meter 22222222)"
has veltrano-live-values.png "the TEM-106 of Заречная 3"
# The groups the objects are in.
for group in "'Садовая', '12', 'котельная', 11111111, '0', 1, (SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = 'Отопление'), 'ЖЭУ-3', 'Центр'" \
             "'Лесная', '5', 'школа', 22222222, '0', 1, (SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = 'Отопление'), 'Школа 4', 'Север'" \
             "'Заречная', '3', 'детский сад', 106, '0', 3, (SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = 'ГВС'), 'Детсад 7', 'Юг'"; do
  grep -qF "$group" "$objects" || fail "objects.sql: $group"
done
has veltrano-groups.png "Центр and Север red, they hold the alarms, Юг green"

set -- $(meter_key 11111111 ts0.integrators)
[ "$1" = 1520.5 ] || fail "meters.scn: 11111111 heating Q is $1"
has tarvimonel.png "Q 1520,50"

[ "$(meter_key 11111111 version)" = 06.54 ] || fail "meters.scn: 11111111 version"
has veltrano-processing-settings.png "ЖЭУ-3, Садовая 12, version 06.54"

# The event names come from the database create-db makes.
"$tool" --print-catalogue | grep -qx '122;Сбой питания;Вычислитель' || fail "create-db names no power cut"
has veltrano-event-chart.png '("122 Сбой питания")'

# The exchange program's picture is taken at the polling period the demo sets.
grep -q 'ini_set "$exchange_ini" Obmen PERIOD 5$' "$src/scripts/demo" || fail "scripts/demo does not poll every 5 s"
grep -q 'PERIOD=5\\r' "$src/tests/demo/test_demoarchives.cpp" || fail "the pictured exchange program does not poll every 5 s"
has divivororur.png "polling period 5 s, as the demo sets it"
# The README's "Layout" names every top folder of the sources (a build folder aside).
layout=$(sed -n '/^## Layout/,/^See /p' "$src/README.md")
for folder in "$src"/*/; do
  name=$(basename "$folder")
  case $name in build*|demo) continue ;; esac
  printf '%s\n' "$layout" | grep -qF "| \`$name/\` |" || fail "README Layout does not list $name/"
done
echo "README captions: ok"
