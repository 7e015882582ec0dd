#!/usr/bin/env bash
# velmora-cli end to end on one computer: a listener and a sender in a network
# namespace of their own (loopback only, the real ports), a message and files
# delivered, names made safe, history entries on both sides, exit codes, and
# SIGTERM ending the listener with exit 0. Needs root for the namespace;
# exits 77 (skipped) without it.
set -u
CLI="$(readlink -f "$1")"
if [ -z "${VLM_IN_NS:-}" ]; then
  if ! unshare -n true 2>/dev/null; then echo "no network namespace here (needs root)"; exit 77; fi
  exec env VLM_IN_NS=1 unshare -n bash "$0" "$@"
fi
ip link set lo up
T="$(mktemp -d /tmp/vlm-cli-run.XXXXXX)"
LPID=""
cleanup() {
  if [ -n "$LPID" ]; then kill "$LPID" 2>/dev/null; wait "$LPID" 2>/dev/null; fi
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- listener out"; cat "$T/l.out"; echo "--- listener err"; cat "$T/l.err"; exit 1; }

mkdir -p "$T/rx" "$T/tx" "$T/files"
HOME="$T/rx" USERNAME=alice COMPUTERNAME=PC-A "$CLI" listen --nick "Alice A" --recv-dir "$T/rx/in" >"$T/l.out" 2>"$T/l.err" &
LPID=$!
for _ in $(seq 1 100); do grep -q '"event":"started"' "$T/l.out" 2>/dev/null && break; sleep 0.05; done
grep -q '"event":"started"' "$T/l.out" || fail "listener did not start"

send() { HOME="$T/tx" USERNAME=bob COMPUTERNAME=PC-B "$CLI" "$@"; }

out=$(send send --to 127.0.0.1 $'  hello <world> & "you"\nsecond line  ')
rc=$?
[ $rc -eq 0 ] || fail "send exit $rc: $out"
[ "$out" = "delivered to 127.0.0.1 (127.0.0.1)" ] || fail "send said: $out"

head -c 5000000 /dev/urandom >"$T/files/big.bin"
: >"$T/files/empty.txt"
printf 'device' >"$T/files/nul.txt"
out=$(send send-file --to 127.0.0.1 "$T/files/big.bin" "$T/files/empty.txt" "$T/files/nul.txt" 2>/dev/null)
rc=$?
[ $rc -eq 0 ] || fail "send-file exit $rc: $out"
[ "$(printf '%s\n' "$out" | grep -c ': delivered to 127.0.0.1')" -eq 3 ] || fail "send-file said: $out"
cmp -s "$T/files/big.bin" "$T/rx/in/big.bin" || fail "big.bin differs"
[ -f "$T/rx/in/empty.txt" ] && [ ! -s "$T/rx/in/empty.txt" ] || fail "empty.txt missing or not empty"
[ "$(cat "$T/rx/in/_nul.txt" 2>/dev/null)" = device ] || fail "nul.txt not saved as _nul.txt"

# The same file again gets a new name; a folder and a missing file fail (2).
out=$(send send-file --to 127.0.0.1 "$T/files/big.bin" "$T/files" "$T/files/missing.bin" 2>/dev/null)
rc=$?
[ $rc -eq 2 ] || fail "send-file with bad paths exit $rc: $out"
cmp -s "$T/files/big.bin" "$T/rx/in/big (1).bin" || fail "second big.bin not saved as 'big (1).bin'"
printf '%s\n' "$out" | grep -q '^files: not sent: folder can not be sent - please zip it first$' || fail "folder line: $out"
printf '%s\n' "$out" | grep -q '^missing.bin: not sent: ' || fail "missing line: $out"

# No route to this address inside the namespace: fails at once, exit 2.
out=$(send send --to 192.0.2.1 "x")
rc=$?
[ $rc -eq 2 ] || fail "refused send exit $rc: $out"
printf '%s\n' "$out" | grep -q "^not delivered to 192.0.2.1 (192.0.2.1): " || fail "refused line: $out"

# Usage errors: 64 with one line on standard error.
err=$(send send --all 2>&1 >/dev/null)
rc=$?
[ $rc -eq 64 ] || fail "usage exit $rc"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "usage reason not one line: $err"
send --help >/dev/null || fail "--help failed"

# The listener reported everything, one JSON line each.
grep -q '"event":"message","from":"127.0.0.1","header":{"t":"msg".*"text":"hello \\u003cworld\\u003e \\u0026 \\"you\\"\\nsecond line"' "$T/l.out" || fail "message event"
[ "$(grep -c '"event":"file_done"' "$T/l.out")" -eq 4 ] || fail "file_done events"
grep -q '"event":"file_done".*"name":"nul.txt".*"path":"[^"]*_nul.txt","error":""' "$T/l.out" || fail "nul file_done"

# History on both sides, as the Windows program writes it.
RXH="$T/rx/VelmoraLANMessenger/history/bob_at_pc-b.txt"
TXH="$T/tx/VelmoraLANMessenger/history/127.0.0.1.txt"
[ -f "$RXH" ] || fail "receiver history missing"
[ -f "$TXH" ] || fail "sender history missing"
grep -q $'^\\[[0-9][0-9]-[0-9][0-9]-[0-9]\\{4\\} [0-9][0-9]:[0-9][0-9] [AP]M\\]  bob  (bob @ PC-B)\r$' "$RXH" || fail "receiver entry label"
grep -q $'^      second line\r$' "$RXH" || fail "receiver entry body"
grep -q $'^      \\[FILE RECEIVED\\]  big (1).bin   (4.8 MB)\r$' "$RXH" || fail "file received entry"
grep -q $'^\\[.*\\]  You (bob)\r$' "$TXH" || fail "sender label"
grep -q $'^      \\[FILE SENT\\]  big.bin   (4.8 MB)\r$' "$TXH" || fail "file sent entry"
grep -q $'^   \\*\\*\\* File \'missing.bin\' not delivered' "$TXH" && fail "missing file must not get a history line"

# SIGTERM: bye and exit 0.
kill -TERM "$LPID"
wait "$LPID"
rc=$?
LPID=""
[ $rc -eq 0 ] || fail "listener exit $rc after SIGTERM"
ls "$T/rx/in" | grep -q '\.part$' && fail "a .part file was left"
echo "cli_run: all checks passed"
