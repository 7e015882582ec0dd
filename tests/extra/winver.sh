#!/usr/bin/env bash
# The real program under Wine set to report Windows 7 and then Windows 10, each
# time with fresh settings: the first start asks about autostart and then the
# firewall (answered No) after the window is shown, saves "first_run_done",
# opens its two ports and takes a message (acknowledged and written to the
# history); the second start asks nothing. Runs in a private network namespace
# with its own Wine prefix, so the ports are its own.
set -uo pipefail
ROOT="${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
WINTEST_DIR="${WINTEST_DIR:-$ROOT/build/win64}"
WINE="${WINE:-/usr/lib/wine/wine64}"
SELF="$ROOT/tests/extra/winver.sh"

# ---- outside: a display, then the same script in a network namespace of its own
if [ -z "${VELMORA_WINVER_INNER:-}" ]; then
  keep_wintest="$WINTEST_DIR" keep_wine="$WINE"
  source "$ROOT/scripts/lib.sh"  # start_xvfb, stop_xvfb
  WINTEST_DIR="$keep_wintest" WINE="$keep_wine"
  trap 'stop_xvfb' EXIT
  trap 'exit 130' INT TERM
  if [ -z "${DISPLAY:-}" ]; then start_xvfb || exit 1; fi
  export ROOT WINTEST_DIR WINE DISPLAY VELMORA_WINVER_INNER=1
  if unshare -rn true 2>/dev/null; then
    unshare -rn bash "$SELF"
  else
    echo "winver: no private network namespace here; using the machine's own ports"
    bash "$SELF"
  fi
  exit $?
fi

# ---- inside
ip link set lo up 2>/dev/null || true
PROG="$WINTEST_DIR/VelmoraLANMessenger.exe"
PROBE="$WINTEST_DIR/sysprobe.exe"
for f in "$PROG" "$PROBE"; do
  [ -f "$f" ] || { echo "FAIL missing $f"; exit 1; }
done

export WINEPREFIX
WINEPREFIX="$(mktemp -d /tmp/velmora-winver.XXXXXX)"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
LOG="$(mktemp -d /tmp/velmora-winver-log.XXXXXX)"
PROG_PID=""
cleanup() {
  if [ -n "$PROG_PID" ]; then kill "$PROG_PID" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$LOG"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fails=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1"; fails=$((fails + 1)); }
probe() { timeout 180 "$WINE" "$PROBE" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

"$WINE" wineboot -i >/dev/null 2>&1 </dev/null
wineserver -w 2>/dev/null || true
# Without a window manager, Wine waits for one when a window closes; tell it
# there is none.
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

start_program() {
  "$WINE" "$PROG" >"$LOG/program.log" 2>&1 </dev/null &
  PROG_PID=$!
}

# Ends the program through its Exit command; its exit code must be 0.
stop_program() {
  local what="$1" rc=1
  probe command 106 >/dev/null
  for _ in $(seq 1 300); do
    kill -0 "$PROG_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$PROG_PID" 2>/dev/null; then
    fail "$what: the program did not end after Exit"
    kill "$PROG_PID" 2>/dev/null
  else
    wait "$PROG_PID"; rc=$?
    if [ "$rc" -eq 0 ]; then pass "$what: Exit ends the program with code 0"; else fail "$what: exit code $rc"; fi
  fi
  PROG_PID=""
}

# Sends one text message the way another copy would; prints the reply line.
send_message() {
  python3 - "$1" <<'PY'
import socket, sys, json
hdr = {"t": "msg", "id": "0123456789abcdef0123456789abcdef", "host": "PEER-PC", "user": "bob",
       "nick": "Bob", "port": 50511, "ver": "1.0", "text": sys.argv[1], "ts": "2024-01-02 03:04:05"}
s = socket.create_connection(("127.0.0.1", 50511), timeout=15)
s.sendall((json.dumps(hdr, separators=(",", ":")) + "\n").encode())
reply = b""
while not reply.endswith(b"\n"):
    chunk = s.recv(64)
    if not chunk:
        break
    reply += chunk
print(reply.decode(errors="replace").strip())
PY
}

AUTOSTART_Q='Start Velmora LAN Messenger automatically when Windows starts?\n(You can change this later from the Settings menu.)'
FIREWALL_Q="To exchange messages and files with other computers, Messenger must be allowed in Windows Firewall.\\n\\nAllow it now? (Windows will ask for admin permission - click 'Yes'.)"

run_version() {  # wine version name, expected version prefix
  local ver="$1" want="$2" got data hist
  echo "== Windows reported as $ver"
  "$WINE" reg add 'HKCU\Software\Wine' /v Version /d "$ver" /f >/dev/null 2>&1
  got="$(probe version)"
  if [[ "$got" == "$want"* ]]; then pass "$ver: Wine reports version $got"; else fail "$ver: Wine reports '$got', not $want"; fi

  data="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming 2>/dev/null | head -1)/VelmoraLANMessenger"
  rm -rf "$data"

  # First start: the two questions, in order, over the shown window.
  start_program
  probe answer 120000 no no >"$LOG/boxes"
  printf 'box\tmainvisible\tyesno\t%s\nbox\tmainvisible\tyesno\t%s\n' "$AUTOSTART_Q" "$FIREWALL_Q" >"$LOG/want"
  if diff "$LOG/want" "$LOG/boxes" >"$LOG/diff"; then
    pass "$ver: first start asks about autostart, then the firewall, over the shown window"
  else
    fail "$ver: first-start questions"; sed 's/^/     /' "$LOG/diff"
  fi
  if grep -q '"first_run_done": true' "$data/config.json" 2>/dev/null; then
    pass "$ver: config.json says first_run_done after two Noes"
  else
    fail "$ver: config.json: $(cat "$data/config.json" 2>/dev/null)"
  fi
  if "$WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v VelmoraLANMessenger >/dev/null 2>&1; then
    fail "$ver: No to autostart still wrote the Run value"
  else
    pass "$ver: No to autostart leaves the Run key alone"
  fi

  local win; win="$(probe window 30000)"
  if [ "$win" = $'visible\tVelmora LAN Messenger - Velmora Infotech' ]; then pass "$ver: main window shown"; else fail "$ver: main window: $win"; fi
  if ss -lnu 2>/dev/null | grep -q ':50510 ' && ss -lnt 2>/dev/null | grep -q ':50511 '; then
    pass "$ver: UDP 50510 and TCP 50511 are open"
  else
    fail "$ver: ports: $(ss -lntu 2>/dev/null | tr '\n' ' ')"
  fi

  local text="hello from the $ver test"
  local reply; reply="$(send_message "$text" 2>&1)"
  if [ "$reply" = '{"t":"ack"}' ]; then pass "$ver: a message is acknowledged"; else fail "$ver: reply to a message: $reply"; fi
  hist=""
  for _ in $(seq 1 100); do
    hist="$(grep -rlF "$text" "$data/history" 2>/dev/null | head -1)"
    [ -n "$hist" ] && break
    sleep 0.1
  done
  if [ -n "$hist" ]; then pass "$ver: the message is in the history ($(basename "$hist"))"; else fail "$ver: the message is in no history file"; fi
  stop_program "$ver first start"

  # Second start: no questions.
  start_program
  win="$(probe window 60000)"
  if [ "$win" = $'visible\tVelmora LAN Messenger - Velmora Infotech' ]; then pass "$ver: second start shows the window"; else fail "$ver: second start window: $win"; fi
  if probe quiet 5000 >"$LOG/quiet"; then pass "$ver: second start asks nothing"; else fail "$ver: second start asked: $(cat "$LOG/quiet")"; fi
  stop_program "$ver second start"
}

run_version win7 "6.1."
run_version win10 "10.0."

echo "winver: $fails failed"
[ "$fails" -eq 0 ] && echo "winver: all checks passed"
exit $((fails > 0))
