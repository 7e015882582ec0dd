#!/usr/bin/env bash
# Across platforms: the Windows build of velmora-cli under Wine in one network
# namespace and the native build in another, joined by a veth pair, exchange a
# message and a 50 MiB file in both directions on the real ports; the bytes
# are compared and each side's events and history are checked. The Wine
# prefix is made inside its namespace, so its wineserver (and every socket)
# lives there. Namespaces, processes and files go on every way out.
#
# Needs root, 64-bit Wine and the builds $WINTEST_DIR (velmora-cli.exe) and
# $NATIVE_DIR (velmora-cli).
set -uo pipefail
ROOT="${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
NATIVE_DIR="${NATIVE_DIR:-$ROOT/build/native}"
WINTEST_DIR="${WINTEST_DIR:-$ROOT/build/win64}"
WINE="${WINE:-/usr/lib/wine/wine64}"
WINESERVER="$(dirname "$(readlink -f "$WINE")")/wineserver"
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver)"

EXE="$WINTEST_DIR/velmora-cli.exe"
CLI="$NATIVE_DIR/velmora-cli"
TAG="xc$$"
NSW="${TAG}w"
NSN="${TAG}n"
IPW=10.78.0.1
IPN=10.78.0.2
TMP="$(mktemp -d /tmp/xfer-cross.XXXXXX)"
PFX="$TMP/wineprefix"
WPID=""
NPID=""

cleanup() {
  [ -n "$NPID" ] && kill "$NPID" 2>/dev/null
  [ -n "$WPID" ] && kill "$WPID" 2>/dev/null
  if ip netns list 2>/dev/null | grep -qw "$NSW"; then
    ip netns exec "$NSW" env WINEPREFIX="$PFX" "$WINESERVER" -k 2>/dev/null
  fi
  [ -n "$NPID" ] && wait "$NPID" 2>/dev/null
  [ -n "$WPID" ] && wait "$WPID" 2>/dev/null
  ip netns del "$NSW" 2>/dev/null
  ip netns del "$NSN" 2>/dev/null
  [ -n "${KEEP_XFER:-}" ] || rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*"
  for f in win.out win.err nat.out nat.err; do echo "--- $f"; tail -c 3000 "$TMP/$f" 2>/dev/null; done
  exit 1
}
ok() { echo "ok - $*"; }

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 1; }
[ -x "$EXE" ] || fail "missing $EXE"
[ -x "$CLI" ] || fail "missing $CLI"

# Two namespaces, one cable.
ip netns add "$NSW" && ip netns add "$NSN" || fail "ip netns add"
ip link add "${TAG}a" type veth peer name "${TAG}b" || fail "veth"
ip link set "${TAG}a" netns "$NSW"
ip link set "${TAG}b" netns "$NSN"
ip -n "$NSW" addr add "$IPW/24" dev "${TAG}a"
ip -n "$NSN" addr add "$IPN/24" dev "${TAG}b"
for ns in "$NSW" "$NSN"; do ip -n "$ns" link set lo up; done
ip -n "$NSW" link set "${TAG}a" up
ip -n "$NSN" link set "${TAG}b" up

# Each side's commands run inside its namespace with its environment. The
# listeners are started without a function around them, so that their pids
# are the programs' own (ip netns exec and env exec, they do not fork).
WENV=(ip netns exec "$NSW" env WINEPREFIX="$PFX" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      LANG=C.UTF-8 DISPLAY=)
NENV=(ip netns exec "$NSN" env HOME="$TMP/nat" USERNAME=natuser COMPUTERNAME=NATPC LANG=C.UTF-8)
wrun() { "${WENV[@]}" "$@"; }
nrun() { "${NENV[@]}" "$@"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

wrun "$WINE" wineboot -i >/dev/null 2>&1 </dev/null
mkdir -p "$TMP/nat" "$TMP/win-in" "$TMP/nat-in"

# Two listeners. Output goes to files: Wine's children may hold a pipe open.
"${WENV[@]}" "$WINE" "$EXE" listen --nick "Win Side" --recv-dir "$(winpath "$TMP/win-in")" \
  >"$TMP/win.out" 2>"$TMP/win.err" </dev/null &
WPID=$!
"${NENV[@]}" "$CLI" listen --nick "Native Side" --recv-dir "$TMP/nat-in" >"$TMP/nat.out" 2>"$TMP/nat.err" </dev/null &
NPID=$!
for _ in $(seq 1 600); do
  grep -q '"event":"started"' "$TMP/win.out" 2>/dev/null && grep -q '"event":"started"' "$TMP/nat.out" 2>/dev/null && break
  sleep 0.1
done
grep -q "\"event\":\"started\",\"ips\":\\[\"$IPW\"\\]" "$TMP/win.out" || fail "Windows listener did not start"
grep -q "\"event\":\"started\",\"ips\":\\[\"$IPN\"\\]" "$TMP/nat.out" || fail "native listener did not start"
ok "both listeners started"

MSG_N2W='From Linux: Grüße <b> & 日本'
MSG_W2N='From Windows: Grüße <b> & 日本'
esc() { printf '%s' "$1" | sed 's/</\\u003c/g; s/>/\\u003e/g; s/&/\\u0026/g'; }

# Native -> Windows.
out=$(nrun "$CLI" send --to "$IPW" "$MSG_N2W" 2>&1) || fail "native send: $out"
[ "$out" = "delivered to $IPW ($IPW)" ] || fail "native send said: $out"
head -c $((50 << 20)) /dev/urandom >"$TMP/n2w.bin"
out=$(nrun "$CLI" send-file --to "$IPW" "$TMP/n2w.bin" 2>/dev/null) || fail "native send-file: $out"
cmp -s "$TMP/n2w.bin" "$TMP/win-in/n2w.bin" || fail "50 MiB file native -> Windows differs"
ok "native -> Windows: message and 50 MiB file, bytes equal"

# Windows -> native (a literal address: no discovery, so the listener's
# ports in the same namespace are no obstacle).
out=$(wrun "$WINE" "$EXE" send --to "$IPN" "$MSG_W2N" 2>"$TMP/wsend.err" </dev/null) || fail "Windows send: $out $(cat "$TMP/wsend.err")"
[ "$(printf '%s' "$out" | tr -d '\r')" = "delivered to $IPN ($IPN)" ] || fail "Windows send said: $out"
head -c $((50 << 20)) /dev/urandom >"$TMP/w2n.bin"
out=$(wrun "$WINE" "$EXE" send-file --to "$IPN" "$(winpath "$TMP/w2n.bin")" 2>>"$TMP/wsend.err" </dev/null) ||
  fail "Windows send-file: $out $(cat "$TMP/wsend.err")"
cmp -s "$TMP/w2n.bin" "$TMP/nat-in/w2n.bin" || fail "50 MiB file Windows -> native differs"
ok "Windows -> native: message and 50 MiB file, bytes equal"

# Each listener reported what came, with the text intact across the wire.
sleep 0.5
grep -qF "\"text\":\"$(esc "$MSG_N2W")\"" "$TMP/win.out" || fail "Windows listener has no message event"
grep -qF "\"text\":\"$(esc "$MSG_W2N")\"" "$TMP/nat.out" || fail "native listener has no message event"
grep -q "\"event\":\"file_done\",\"from\":\"$IPN\".*\"name\":\"n2w.bin\",\"size\":52428800.*\"error\":\"\"" "$TMP/win.out" ||
  fail "Windows listener has no file_done"
grep -q "\"event\":\"file_done\",\"from\":\"$IPW\".*\"name\":\"w2n.bin\",\"size\":52428800.*\"error\":\"\"" "$TMP/nat.out" ||
  fail "native listener has no file_done"
grep -q "\"event\":\"peers\",\"peers\":\\[.*\"ip\":\"$IPN\"" "$TMP/win.out" || fail "Windows listener never listed the native peer"
grep -q "\"event\":\"peers\",\"peers\":\\[.*\"ip\":\"$IPW\"" "$TMP/nat.out" || fail "native listener never listed the Windows peer"
ok "events on both sides"

# Both receivers filed the message under the sender's key, as the Windows
# program does (Wine chooses the Windows side's user and computer names).
grep -qF "$MSG_W2N" "$TMP"/nat/VelmoraLANMessenger/history/*_at_*.txt 2>/dev/null ||
  fail "native history lacks the message: $(ls "$TMP/nat/VelmoraLANMessenger/history")"
whist="$(find "$PFX/drive_c/users" -path '*VelmoraLANMessenger/history/natuser_at_natpc.txt' | head -1)"
[ -n "$whist" ] && grep -qF "$MSG_N2W" "$whist" || fail "Windows history lacks the message"
grep -qF '[FILE RECEIVED]  n2w.bin   (50.0 MB)' "$whist" || fail "Windows history lacks the file"
ok "history written"

# SIGTERM ends the native listener cleanly.
kill -TERM "$NPID"
wait "$NPID"
rc=$?
NPID=""
[ "$rc" -eq 0 ] || fail "native listener exit $rc after SIGTERM"
ok "native listener stopped with exit 0"
echo "xfer_cross: all checks passed"
