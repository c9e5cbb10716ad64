#!/bin/sh
# The demo's session ends every program of its installation that is still running when
# the workstation has ended: here a workstation that starts the collector reader and the
# remote console detached (as its menus do) and ends at once. Both stand-ins would run
# for a long time; once the session has returned neither may be left.
set -eu
src="$VELTRANO_SOURCE_DIR"
dir=$(mktemp -d)
root="$dir/Veltrano"
left() {   # the processes whose program lies in the installation
  find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$root/*" -printf '%h\n' 2>/dev/null | sed 's|^/proc/||' || true
}
cleanup() {
  pids=$(left)
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$root/Program" "$root/Mon"
sleep=$(command -v sleep)
cp "$sleep" "$root/Program/sklavor"
cp "$sleep" "$root/Program/tarvimonel"
# The stand-in workstation returns once both programs run (their own image, not the
# shell's that starts them).
cat > "$root/veltrano" <<EOF
#!/bin/sh
for program in sklavor tarvimonel; do
  setsid "$root/Program/\$program" 600 < /dev/null > /dev/null 2>&1 &
  until [ "\$(readlink /proc/\$!/exe)" = "$root/Program/\$program" ]; do sleep 0.1; done
done
EOF
chmod +x "$root/veltrano"

bash "$src/scripts/demo.d/session" "$root" "$dir/build" > "$dir/out" 2>&1 || fail "session: $(cat "$dir/out")"
pids=$(left)
[ -z "$pids" ] || fail "still running after the session: $(for p in $pids; do tr '\0' ' ' < /proc/$p/cmdline; echo; done)"
echo "demo session: ok"
