#!/usr/bin/env bash
# Conversations between real copies: two copies of the Windows program under
# Wine (A and B) and the native command-line peer, each in a network namespace
# of its own on one bridged LAN, all on the real ports; a second command-line
# peer that is killed without saying goodbye; and a third on another subnet
# behind a routing namespace. The Windows copies are worked from outside with
# the driver program (texts, commands, drops, message boxes, the prompt);
# results are read from the history files, the receive folder, the status line
# and the other labels, and screenshots of both windows are kept.
#
# Needs root (namespaces), Xvfb, ImageMagick's import, 64-bit Wine, and the
# builds: $WINTEST_DIR (the program and velmora_drive.exe) and $NATIVE_DIR
# (velmora-cli). KEEP_CONV=1 keeps the prefixes and logs for a look afterwards.
set -uo pipefail
ROOT="${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
NATIVE_DIR="${NATIVE_DIR:-$ROOT/build/native}"
WINTEST_DIR="${WINTEST_DIR:-$ROOT/build/win64}"
WINE="${WINE:-/usr/lib/wine/wine64}"
SHOTS="${CONV_SHOTS:-$ROOT/build/logs}"

EXE="$WINTEST_DIR/VelmoraLANMessenger.exe"
DRIVE="$WINTEST_DIR/velmora_drive.exe"
CLI="$(find "$NATIVE_DIR" -maxdepth 3 -type f -name velmora-cli -perm -u+x 2>/dev/null | head -1)"

TAG="cv$$"
TMP="$(mktemp -d /tmp/conv-e2e.XXXXXX)"
HUB="${TAG}hub"
ROUTER="${TAG}r"
declare -A NS=([A]="${TAG}a" [B]="${TAG}b" [C]="${TAG}c" [D]="${TAG}d" [E]="${TAG}e")
declare -A IP=([A]=10.77.1.1 [B]=10.77.1.2 [C]=10.77.1.3 [D]=10.77.1.4 [E]=10.77.2.5)
declare -A HOSTNAME_OF=([A]=PC-A [B]=PC-B)
declare -A NICK=([A]=Alice [B]=Bea)
declare -A PFX=([A]="/tmp/wine-conv-$TAG-A" [B]="/tmp/wine-conv-$TAG-B")
declare -A HOLD=() DISP=() XVFB=() PROG=() CLIPID=()
NAMESPACES=()
WUSER="$(id -un)"

fails=0
checks=0
pass() { checks=$((checks + 1)); echo "ok   $1"; }
fail() { checks=$((checks + 1)); fails=$((fails + 1)); echo "FAIL $1"; }

cleanup() {
  set +e
  for c in A B; do
    [ -n "${PROG[$c]:-}" ] && kill "${PROG[$c]}" 2>/dev/null
    [ -d "${PFX[$c]}" ] && WINEPREFIX="${PFX[$c]}" wineserver -k 2>/dev/null
  done
  for c in "${!CLIPID[@]}"; do kill "${CLIPID[$c]}" 2>/dev/null; done
  for c in "${!XVFB[@]}"; do kill "${XVFB[$c]}" 2>/dev/null; done
  for c in "${!HOLD[@]}"; do kill "${HOLD[$c]}" 2>/dev/null; done
  sleep 0.5
  for c in "${!CLIPID[@]}"; do kill -9 "${CLIPID[$c]}" 2>/dev/null; done
  for n in "${NAMESPACES[@]}"; do ip netns del "$n" 2>/dev/null; done
  if [ "${KEEP_CONV:-0}" = 1 ]; then
    echo "kept: $TMP ${PFX[A]} ${PFX[B]}"
  else
    rm -rf "$TMP" "${PFX[A]}" "${PFX[B]}" "${PFX[A]}-home" "${PFX[B]}-home"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

die() { echo "FAIL $1"; echo "conversations: FAILED"; exit 1; }

# ---- preconditions ----
[ "$(id -u)" = 0 ] || die "needs root for network namespaces"
for t in ip nsenter unshare Xvfb import python3 wineserver; do
  command -v "$t" >/dev/null || die "missing tool: $t"
done
[ -x "$WINE" ] || die "missing $WINE"
[ -f "$EXE" ] || die "missing $EXE (build $WINTEST_DIR)"
[ -f "$DRIVE" ] || die "missing $DRIVE (build $WINTEST_DIR)"
[ -n "$CLI" ] || die "missing velmora-cli in $NATIVE_DIR"
mkdir -p "$SHOTS"

# ---- the networks: one bridged LAN 10.77.1.0/24, and 10.77.2.0/24 behind a router ----
mkns() { ip netns add "$1" && NAMESPACES+=("$1") && ip -n "$1" link set lo up; }
mkns "$HUB" || die "cannot make namespaces"
ip -n "$HUB" link add br0 type bridge && ip -n "$HUB" link set br0 up || die "bridge"
lan_port() {  # namespace, address/prefix
  local ns="$1" port="p$((${#NAMESPACES[@]}))"
  ip -n "$HUB" link add "$port" type veth peer name eth0 netns "$ns" &&
    ip -n "$HUB" link set "$port" master br0 up &&
    ip -n "$ns" addr add "$2" dev eth0 && ip -n "$ns" link set eth0 up
}
for c in A B C D; do
  mkns "${NS[$c]}" || die "namespace $c"
  lan_port "${NS[$c]}" "${IP[$c]}/24" || die "LAN port of $c"
  ip -n "${NS[$c]}" route add default via 10.77.1.254 || die "route of $c"
done
mkns "$ROUTER" || die "router namespace"
lan_port "$ROUTER" 10.77.1.254/24 || die "router LAN port"
mkns "${NS[E]}" || die "namespace E"
ip -n "$ROUTER" link add eth1 type veth peer name eth0 netns "${NS[E]}" &&
  ip -n "$ROUTER" addr add 10.77.2.254/24 dev eth1 && ip -n "$ROUTER" link set eth1 up &&
  ip -n "${NS[E]}" addr add "${IP[E]}/24" dev eth0 && ip -n "${NS[E]}" link set eth0 up &&
  ip -n "${NS[E]}" route add default via 10.77.2.254 || die "subnet of E"
ip netns exec "$ROUTER" sysctl -qw net.ipv4.ip_forward=1 || die "forwarding"

# ---- the Windows copies: a namespace holder with its own host name, a prefix
# booted inside it (so Wine's services see that namespace's interfaces), a display ----
free_display() {
  local n
  for n in "$@"; do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return 0; }
  done
  return 1
}
in_copy() {  # copy, command... : runs inside the copy's namespaces and Wine environment
  local c="$1"; shift
  nsenter -t "${HOLD[$c]}" -n -u -- env WINEPREFIX="${PFX[$c]}" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" HOME="${PFX[$c]}-home" DISPLAY=":${DISP[$c]}" "$@"
}
for c in A B; do
  ip netns exec "${NS[$c]}" unshare --uts sh -c "hostname ${HOSTNAME_OF[$c]}; exec sleep 100000" >/dev/null 2>&1 </dev/null &
  HOLD[$c]=$!
done
for c in A B; do
  for _ in $(seq 1 100); do
    [ "$(nsenter -t "${HOLD[$c]}" -u hostname 2>/dev/null)" = "${HOSTNAME_OF[$c]}" ] && break
    sleep 0.1
  done
  [ "$(nsenter -t "${HOLD[$c]}" -u hostname)" = "${HOSTNAME_OF[$c]}" ] || die "host name of $c"
  mkdir -p "${PFX[$c]}-home"
done
DISP[A]="$(free_display 21 23 25 27 29)" || die "no free display for A"
DISP[B]="$(free_display 22 24 26 28 $((DISP[A] + 1)))" || die "no free display for B"
for c in A B; do
  nsenter -t "${HOLD[$c]}" -n -u -- Xvfb ":${DISP[$c]}" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB[$c]=$!
done
for c in A B; do
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${DISP[$c]}" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X${DISP[$c]}" ] || die "Xvfb :${DISP[$c]} did not start"
done
echo "booting two Wine prefixes (this takes a while)"
declare -A BOOT=()
for c in A B; do
  in_copy "$c" "$WINE" wineboot -i >"$TMP/boot-$c.log" 2>&1 </dev/null &
  BOOT[$c]=$!
done
for c in A B; do
  wait "${BOOT[$c]}"
  WINEPREFIX="${PFX[$c]}" wineserver -w 2>/dev/null
  [ -d "${PFX[$c]}/drive_c/users/$WUSER/AppData/Roaming" ] || die "the Wine prefix of $c did not boot"
done

appdata() { echo "${PFX[$1]}/drive_c/users/$WUSER/AppData/Roaming/VelmoraLANMessenger"; }
history() { echo "$(appdata "$1")/history/$2"; }
for c in A B; do
  mkdir -p "$(appdata $c)"
  # Settled first run (no questions), a display name, no sound.
  printf '{\n  "nick": "%s",\n  "manual_ips": null,\n  "popup": true,\n  "sound": false,\n  "first_run_done": true\n}' \
    "${NICK[$c]}" >"$(appdata $c)/config.json"
done

# ---- the command-line peers ----
start_cli() {  # copy, user, computer, nick
  local c="$1"
  mkdir -p "$TMP/$c-home" "$TMP/$c-recv"
  ip netns exec "${NS[$c]}" env -i PATH="$PATH" HOME="$TMP/$c-home" APPDATA="$TMP/$c-home/appdata" \
    USERNAME="$2" COMPUTERNAME="$3" "$CLI" listen --nick "$4" --recv-dir "$TMP/$c-recv" \
    >"$TMP/$c.events" 2>"$TMP/$c.err" </dev/null &
  CLIPID[$c]=$!
}
start_cli C carla CLI-C Carla
start_cli D dave CLI-D Dave
start_cli E erin CLI-E Erin
for c in C D E; do
  for _ in $(seq 1 100); do grep -q '"event":"started"' "$TMP/$c.events" 2>/dev/null && break; sleep 0.1; done
  grep -q '"event":"started"' "$TMP/$c.events" || { cat "$TMP/$c.err"; die "velmora-cli in $c did not start"; }
done

# ---- the Windows programs ----
for c in A B; do
  in_copy "$c" "$WINE" "$EXE" >"$TMP/prog-$c.log" 2>&1 </dev/null &
  PROG[$c]=$!
done

# Runs the driver in a copy; its output is left in $TMP/out (never through a pipe).
drive() {
  local c="$1"; shift
  in_copy "$c" "$WINE" "$DRIVE" "$@" >"$TMP/out" 2>&1 </dev/null
}
out() { tr -d '\r' <"$TMP/out"; }
for c in A B; do drive "$c" wait 180 || die "no main window in $c: $(out)"; done

# contains FILE TEXT: the file holds TEXT (with \r \n escapes) as bytes.
contains() {
  python3 - "$1" "$2" <<'EOF'
import sys
try:
    data = open(sys.argv[1], "rb").read()
except OSError:
    sys.exit(1)
sys.exit(0 if sys.argv[2].encode().decode("unicode_escape").encode("utf-8") in data else 1)
EOF
}
count_in() {  # FILE TEXT: how many times
  python3 - "$1" "$2" <<'EOF'
import sys
try:
    data = open(sys.argv[1], "rb").read()
except OSError:
    data = b""
print(data.count(sys.argv[2].encode("utf-8")))
EOF
}
check_file() {  # description, file, text
  if contains "$2" "$3"; then pass "$1"; else
    fail "$1"; echo "     wanted in $2: $3"; [ -f "$2" ] && sed 's/^/     | /' "$2" | tail -12
  fi
}
check_out() {  # description, regex that the driver's output must match
  if out | grep -Eq "$2"; then pass "$1"; else fail "$1"; out | sed 's/^/     | /' | tail -8; fi
}
wait_text() {  # copy, control, text, seconds
  drive "$1" wait-text "$2" "$3" "${4:-60}"
}
cli_event() {  # copy, python condition on the event e
  python3 - "$TMP/$1.events" "$2" <<'EOF'
import json, sys
ok = False
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        e = json.loads(line)
    except ValueError:
        continue
    if eval(sys.argv[2]):
        ok = True
sys.exit(0 if ok else 1)
EOF
}
TS_RE='[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2} [AP]M'

# Everybody on the LAN finds everybody: A lists B, C and D.
if wait_text A count "Online: 3" 90; then pass "A lists B, C and D"; else fail "A lists B, C and D: $(out)"; fi
if wait_text B count "Online: 3" 90; then pass "B lists A, C and D"; else fail "B lists A, C and D: $(out)"; fi

# ---- 1. A names B in the To box and presses Enter ----
drive A set to "PC-B"
drive A set input "Hello Bea, the printer is fixed."
drive A enter
if wait_text A status "Message mokalyo: 1 / 1" 60; then
  check_out "A's status line: delivered 1 of 1 and the time" "^Message mokalyo: 1 / 1   \($TS_RE\)$"
else fail "A's status line after the text: $(out)"; fi
check_file "B's history of A holds the message under A's label" "$(history B root_at_pc-a.txt)" \
  "]  Alice  (root @ PC-A)\r\n      Hello Bea, the printer is fixed.\r\n\r\n"
check_file "A's history of B holds its own entry" "$(history A root_at_pc-b.txt)" \
  "]  You (Alice)\r\n      Hello Bea, the printer is fixed.\r\n\r\n"
if wait_text B chatlabel "Chat:  Alice" 30; then pass "B's chat with A opened by itself"; else fail "B's chat did not open: $(out)"; fi
if wait_text B chat "Hello Bea, the printer is fixed." 10; then pass "B's chat pane shows the message"; else fail "B's chat pane: $(out)"; fi
drive B get to; check_out "B's To box names A" "^root@PC-A$"
drive A get input; check_out "A's input box was emptied" "^$"
drive A get chatlabel; check_out "A shows its conversation with B" "^Chat:  Bea"

# ---- 2. A drops a 20 MiB file on its window for B ----
head -c $((20 * 1024 * 1024)) /dev/urandom >"$TMP/plans 2024.bin"
winpath="Z:${TMP//\//\\}\\plans 2024.bin"
drive A drop "$winpath" || fail "drop: $(out)"
if drive A answer yes 60; then
  check_out "the drop asks first, naming the file" "^Send 1 file\(s\) \(20.0 MB\) to 1 computer\(s\)\?$"
  check_out "the question lists the one name" "^ - plans 2024.bin$"
else fail "no confirmation after the drop: $(out)"; fi
if wait_text A status "Files sent:" 240; then
  check_out "A's summary: 1 successful, 0 failed" "^Files sent: 1 successful, 0 failed   \($TS_RE\)$"
else fail "no summary after the file: $(out)"; fi
recv_b="$(find -L "${PFX[B]}/drive_c/users/$WUSER" -maxdepth 3 -type d -name 'Velmora LAN Files' | head -1)"
if [ -n "$recv_b" ] && cmp -s "$TMP/plans 2024.bin" "$recv_b/plans 2024.bin"; then
  pass "B's receive folder holds the file byte for byte"
else fail "B's receive folder: $(ls -la "$recv_b" 2>&1)"; fi
check_file "A's history of B has the sent file" "$(history A root_at_pc-b.txt)" \
  "]  You (Alice)\r\n      [FILE SENT]  plans 2024.bin   (20.0 MB)\r\n\r\n"
check_file "B's history of A has the received file and where it went" "$(history B root_at_pc-a.txt)" \
  "]  Alice  (root @ PC-A)\r\n      [FILE RECEIVED]  plans 2024.bin   (20.0 MB)\r\n      Saved: C:\\\\users\\\\$WUSER\\\\"
check_file "B's entry gives the full saved path" "$(history B root_at_pc-a.txt)" \
  "Velmora LAN Files\\\\plans 2024.bin\r\n\r\n"
drive B get status
check_out "B's status line tells of the file" "^File received: plans 2024.bin \(20.0 MB\) from Alice   \|   Click 'Received Files' to open$"

# ---- 3. "Send to All" with B, the live peer C and D killed without a goodbye ----
kill -9 "${CLIPID[D]}"; wait "${CLIPID[D]}" 2>/dev/null; unset 'CLIPID[D]'
drive A check 1
drive A set input "Meeting at 3 in room 2."
drive A command 1006
if wait_text A status "Message mokalyo: 2 / 3" 90; then
  check_out "A's summary counts 2 of 3" "^Message mokalyo: 2 / 3   \($TS_RE\)$"
else fail "A's summary after Send to All: $(out)"; fi
check_file "B got it marked [To All]" "$(history B root_at_pc-a.txt)" \
  "]  Alice  (root @ PC-A)   [To All]\r\n      Meeting at 3 in room 2.\r\n\r\n"
if cli_event C 'e.get("event") == "message" and e["header"].get("text") == "Meeting at 3 in room 2." and e["header"].get("bc") is True'; then
  pass "the command-line peer got it as a message to all"
else fail "the command-line peer's events: $(tail -3 "$TMP/C.events")"; fi
check_file "the command-line peer's history marks it [To All]" "$TMP/C-home/appdata/VelmoraLANMessenger/history/root_at_pc-a.txt" \
  "]  Alice  (root @ PC-A)   [To All]\r\n      Meeting at 3 in room 2.\r\n\r\n"
check_file "the dead peer's conversation says it was not delivered" "$(history A dave_at_cli-d.txt)" \
  "   *** Message not delivered (10.77.1.4): "
for k in root_at_pc-b carla_at_cli-c dave_at_cli-d; do
  check_file "A's history $k has its own entry marked [To All]" "$(history A $k.txt)" \
    "]  You (Alice)   [To All]\r\n      Meeting at 3 in room 2.\r\n\r\n"
done
drive A get chatlabel; check_out "a send to everybody leaves A's open chat alone" "^Chat:  Bea"

# ---- 4. A adds E, on another subnet, by its address ----
drive A check 0
# D falls out of the list once it has been silent for 40 s.
if wait_text A count "Online: 2" 90; then pass "the killed peer leaves A's list"; else fail "the killed peer stays: $(out)"; fi
drive A command 102
drive A prompt "  ${IP[E]}  " 60 || fail "prompt: $(out)"
if wait_text A status "${IP[E]}: request sent. If Messenger is running there, it will appear in the list." 30; then
  pass "A's status line reports the request"
else fail "A's status after adding the address: $(out)"; fi
if wait_text A count "Online: 3" 30; then pass "E appears in A's list"; else fail "E does not appear: $(out)"; fi
if cli_event E 'e.get("event") == "peers" and any(p.get("host") == "PC-A" for p in e.get("peers", []))'; then
  pass "E heard A's greeting across the router"
else fail "E's events: $(tail -3 "$TMP/E.events")"; fi
drive A set to "CLI-E"
drive A set input "Hello from the other subnet"
drive A enter
if wait_text A status "Message mokalyo: 1 / 1" 60; then pass "A reaches E by name"; else fail "A to E: $(out)"; fi
if cli_event E 'e.get("event") == "message" and e["header"].get("text") == "Hello from the other subnet"'; then
  pass "E got the message"
else fail "E's events: $(tail -3 "$TMP/E.events")"; fi
cfg="$(appdata A)/config.json"
cp "$cfg" "$TMP/config.before"
drive A command 1009
drive A prompt "${IP[E]}" 60 || fail "second prompt: $(out)"
wait_text A status "${IP[E]}: request sent." 30 >/dev/null
if [ "$(count_in "$cfg" "\"${IP[E]}\"")" = 1 ] && cmp -s "$cfg" "$TMP/config.before"; then
  pass "config.json holds the address once, unchanged by adding it again"
else fail "config.json: $(cat "$cfg")"; fi

# ---- 5. screenshots of both windows ----
for c in A B; do
  shot="$SHOTS/conversations-$c.png"
  if import -display ":${DISP[$c]}" -window root "$shot" 2>"$TMP/import.err" && [ -s "$shot" ]; then
    pass "screenshot of $c: $shot"
  else fail "screenshot of $c: $(cat "$TMP/import.err")"; fi
done

# Nothing went wrong behind the scenes.
for c in A B; do
  log="$(appdata $c)/error.log"
  if [ -s "$log" ]; then fail "error.log of $c is not empty"; sed 's/^/     | /' "$log" | tail -5; else pass "no error.log lines in $c"; fi
done

echo
if [ "$fails" = 0 ]; then
  echo "conversations: all $checks checks passed"
  exit 0
fi
echo "conversations: $fails of $checks checks FAILED"
exit 1
