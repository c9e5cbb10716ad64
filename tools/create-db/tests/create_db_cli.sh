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
[ "$("$sqlite" "$dir/z.db" 'SELECT count(*) FROM "КодыСхем"')" = 4 ] || fail "scheme rows"
[ "$("$sqlite" "$dir/z.db" 'PRAGMA journal_mode')" = wal ] || fail "journal mode"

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
