#!/usr/bin/env bash
# Several computers, for real: network namespaces joined by veth pairs and a
# bridge, one discovery copy (tests/net/netpeer_main.cpp) per namespace on the
# real ports 50510/50511.
#
#   A 10.77.1.1, B 10.77.1.2, C 10.77.1.3 --- bridge (namespace "sw")
#   R 10.77.1.254 | 10.77.2.254 (routes, does not pass broadcasts)
#   D 10.77.2.4 on the second subnet, behind R
#
# Shows: A, B and C see each other from their start exchange alone (well
# before the first 10 s announcement); D is seen by nobody until greeted by
# address, by HelloTo (A) or through ManualIPs (C); a copy that stops (B)
# leaves the others' tables at once (bye, not the 40 s expiry).
#
# Everything lives in this run's own namespaces (the bridge too), so nothing
# is sent on this computer's own network; they are removed on every way out.
# Needs root; without it (or without ip netns) the suite says so and skips.
set -euo pipefail

ROOT="${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
NATIVE_DIR="${NATIVE_DIR:-$ROOT/build/native}"
PEER="$NATIVE_DIR/netpeer"

if [ "$(id -u)" -ne 0 ]; then
  echo "netns_discovery: SKIPPED (needs root for network namespaces)"
  exit 0
fi
if ! ip netns list >/dev/null 2>&1; then
  echo "netns_discovery: SKIPPED (ip netns not available)"
  exit 0
fi
if [ ! -x "$PEER" ]; then
  cmake --build "$NATIVE_DIR" --target netpeer -j 2 >/dev/null
fi

P="vlm$$"                       # names unique to this run
NS_A="$P-a" NS_B="$P-b" NS_C="$P-c" NS_D="$P-d" NS_R="$P-r" NS_SW="$P-sw"
ALL_NS=("$NS_A" "$NS_B" "$NS_C" "$NS_D" "$NS_R" "$NS_SW")
WORK="$(mktemp -d /tmp/velmora-netns.XXXXXX)"
declare -A PID=()

cleanup() {
  local rc=$?
  for k in "${!PID[@]}"; do
    kill -TERM "${PID[$k]}" 2>/dev/null || true
  done
  for k in "${!PID[@]}"; do
    wait "${PID[$k]}" 2>/dev/null || true
  done
  for ns in "${ALL_NS[@]}"; do
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$WORK"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
pass() { echo "ok   - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }

# ---- the network ----

for ns in "${ALL_NS[@]}"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.disable_ipv6=1
done
ip -n "$NS_SW" link add br0 type bridge
ip -n "$NS_SW" link set br0 up

# host namespace, its address, the bridge port name in "sw"
join_bridge() {
  local ns="$1" addr="$2" port="$3"
  ip -n "$ns" link add eth0 type veth peer name "$port" netns "$NS_SW"
  ip -n "$NS_SW" link set "$port" master br0
  ip -n "$NS_SW" link set "$port" up
  ip -n "$ns" addr add "$addr" dev eth0
  ip -n "$ns" link set eth0 up
}
join_bridge "$NS_A" 10.77.1.1/24 pa
join_bridge "$NS_B" 10.77.1.2/24 pb
join_bridge "$NS_C" 10.77.1.3/24 pc
join_bridge "$NS_R" 10.77.1.254/24 pr
for ns in "$NS_A" "$NS_B" "$NS_C"; do ip -n "$ns" route add default via 10.77.1.254; done

ip -n "$NS_R" link add eth1 type veth peer name eth0 netns "$NS_D"
ip -n "$NS_R" addr add 10.77.2.254/24 dev eth1
ip -n "$NS_R" link set eth1 up
ip -n "$NS_D" addr add 10.77.2.4/24 dev eth0
ip -n "$NS_D" link set eth0 up
ip -n "$NS_D" route add default via 10.77.2.254
ip netns exec "$NS_R" sysctl -qw net.ipv4.ip_forward=1

# The router really routes: A reaches D by address (when ping is at hand; the
# greetings below show it too).
if command -v ping >/dev/null 2>&1; then
  if ip netns exec "$NS_A" ping -c 1 -W 2 10.77.2.4 >/dev/null 2>&1; then
    pass "the second subnet is reachable through the router"
  else
    fail "the second subnet is not reachable through the router"
  fi
fi

# ---- the copies ----

# name, namespace, host, user, nick, extra arguments...
start_peer() {
  local name="$1" ns="$2" host="$3" user="$4" nick="$5"
  shift 5
  : >"$WORK/$name.manual"
  ip netns exec "$ns" "$PEER" --out "$WORK/$name.txt" --host "$host" --user "$user" --nick "$nick" \
    --manual-file "$WORK/$name.manual" "$@" >"$WORK/$name.log" 2>&1 &
  PID[$name]=$!
  local i
  for i in $(seq 1 100); do
    [ -e "$WORK/$name.txt.started" ] && return 0
    if ! kill -0 "${PID[$name]}" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "copy $name did not start:"; cat "$WORK/$name.log"
  return 1
}

# The addresses in a copy's table, sorted, on one line.
table() { cut -f1 "$WORK/$1.txt" 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//'; }

# name, expected addresses, seconds: waits until the table is exactly that.
expect_table() {
  local name="$1" want="$2" secs="$3" i
  for i in $(seq 1 $((secs * 20))); do
    [ "$(table "$name")" = "$want" ] && return 0
    sleep 0.05
  done
  return 1
}

t0=$(date +%s.%N)
start_peer a "$NS_A" PC-A alice Alice --greet 10.77.2.4
start_peer b "$NS_B" PC-B bob Bob
start_peer c "$NS_C" PC-C carol Carol

# One exchange: each start hello is answered directly by the copies already
# running. Checked within 5 s of A's start, so before A's (or anybody's)
# first periodic announcement at 10 s.
ok=1
expect_table a "10.77.1.2 10.77.1.3" 5 || ok=0
expect_table b "10.77.1.1 10.77.1.3" 1 || ok=0
expect_table c "10.77.1.1 10.77.1.2" 1 || ok=0
elapsed=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
if [ $ok = 1 ] && awk -v e="$elapsed" 'BEGIN { exit !(e < 9.5) }'; then
  pass "A, B and C see each other from their start exchange (${elapsed}s)"
else
  fail "A, B and C tables after ${elapsed}s: A [$(table a)] B [$(table b)] C [$(table c)]"
fi
if grep -q $'^10.77.1.2\tPC-B\tbob\tBob\t50511$' "$WORK/a.txt"; then
  pass "A holds B's names and transfer port"
else
  fail "A's entry for B: $(grep '^10.77.1.2' "$WORK/a.txt" || echo none)"
fi

# ---- a copy on the second subnet ----

start_peer d "$NS_D" PC-D dave Dave
# Its broadcasts stay on its subnet, and everybody else's stay on theirs:
# through more than one announcement period nobody sees anybody.
sleep 11 & wait $!  # (so that a signal ends the wait at once)
if [ "$(table a)" = "10.77.1.2 10.77.1.3" ] && [ "$(table b)" = "10.77.1.1 10.77.1.3" ] &&
   [ "$(table c)" = "10.77.1.1 10.77.1.2" ] && [ -z "$(table d)" ]; then
  pass "D on the second subnet stays unseen, and sees nobody, for 11 s"
else
  fail "before any greeting: A [$(table a)] B [$(table b)] C [$(table c)] D [$(table d)]"
fi

# HelloTo: A greets D's address; D records A and answers A directly.
kill -USR1 "${PID[a]}"
if expect_table a "10.77.1.2 10.77.1.3 10.77.2.4" 3 && expect_table d "10.77.1.1" 3; then
  pass "after A greets 10.77.2.4 (HelloTo), A and D see each other"
else
  fail "after HelloTo: A [$(table a)] D [$(table d)]"
fi

# ManualIPs: C adds D's address and announces; D records C and answers.
echo "10.77.2.4" >"$WORK/c.manual"
kill -USR2 "${PID[c]}"
if expect_table c "10.77.1.1 10.77.1.2 10.77.2.4" 3 && expect_table d "10.77.1.1 10.77.1.3" 3; then
  pass "after C adds 10.77.2.4 to its manual addresses, C and D see each other"
else
  fail "after ManualIPs: C [$(table c)] D [$(table d)]"
fi
if [ "$(table b)" = "10.77.1.1 10.77.1.3" ]; then
  pass "B, never greeting D, still does not see it"
else
  fail "B's table: [$(table b)]"
fi

# ---- a clean stop ----

kill -TERM "${PID[b]}"
wait "${PID[b]}" || fail "copy b ended with an error"
unset 'PID[b]'
if expect_table a "10.77.1.3 10.77.2.4" 2 && expect_table c "10.77.1.1 10.77.2.4" 2; then
  pass "B's bye removes it from A and C at once"
else
  fail "after B stopped: A [$(table a)] C [$(table c)]"
fi

if [ "$failures" -eq 0 ]; then
  echo "netns_discovery: all checks passed"
else
  echo "netns_discovery: $failures check(s) FAILED"
  for n in a c d; do echo "--- $n.log"; cat "$WORK/$n.log" 2>/dev/null || true; done
  exit 1
fi
