#!/usr/bin/env bash
# Runs the transfer benchmarks and prints a table for the README.
#   cmake -S . -B build/bench -DVELMORA_BUILD_BENCH=ON -DVELMORA_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/bench --target velmora-bench && bench/run.sh build/bench
set -euo pipefail
B="$(readlink -f "$1")/velmora-bench"
T="$(mktemp -d /tmp/velmora-bench.XXXXXX)"
trap 'rm -rf "$T"' EXIT
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
val() { sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" <<<"$1"; }

# One transfer: receiver in the background, sender in front; prints both lines.
pair() {  # rxmode txmode file
  local p out dir
  sync  # earlier writes are not left for this run to flush
  p=$(port)
  dir="$T/in.$RANDOM"
  mkdir -p "$dir"
  if [ "$1" = receive ]; then "$B" receive "$p" "$dir" 1 >"$T/rx.out" & else "$B" rawreceive "$p" "$dir" >"$T/rx.out" & fi
  local rxpid=$!
  for _ in $(seq 1 100); do grep -q ready "$T/rx.out" 2>/dev/null && break; sleep 0.05; done
  out=$("$B" "$2" "$p" "$3")
  wait "$rxpid"
  cmp -s "$3" "$dir"/* || { echo "copy differs" >&2; exit 1; }
  rm -rf "$dir"
  echo "$out $(grep role "$T/rx.out" | sed 's/role=[a-z]* //; s/peak_rss_mib/rx_peak_rss_mib/')"
}

head -c $((1 << 20)) /dev/urandom >"$T/1mib.bin"
head -c $((1 << 30)) /dev/urandom >"$T/1gib.bin"
small=$(pair receive send "$T/1mib.bin")
# Alternating runs, the best of each: the machine's other load and the disk's
# write-back fall on both alike.
best() {  # keeps the line with the higher mib_per_s
  if [ -z "$1" ] || python3 -c "import sys; sys.exit(0 if $(val "$2" mib_per_s) > $(val "$1" mib_per_s) else 1)"; then
    echo "$2"; else echo "$1"; fi
}
big=""; raw=""
for _ in 1 2 3; do
  big=$(best "$big" "$(pair receive send "$T/1gib.bin")")
  raw=$(best "$raw" "$(pair rawreceive rawsend "$T/1gib.bin")")
done
text=$("$B" text 1000)

ratio=$(python3 -c "print(f'{100*$(val "$big" mib_per_s)/$(val "$raw" mib_per_s):.0f}')")
seqr=$(python3 -c "print(f'{100*$(val "$text" seq_per_s)/$(val "$text" raw_seq_per_s):.0f}')")
concr=$(python3 -c "print(f'{100*$(val "$text" conc8_per_s)/$(val "$text" raw_conc8_per_s):.0f}')")
cat <<TABLE
| Measure | Velmora | Plain socket | Ratio |
|---|---|---|---|
| 1 GiB file over loopback (MiB/s) | $(val "$big" mib_per_s) | $(val "$raw" mib_per_s) | ${ratio} % |
| Peak RSS, 1 MiB file: sender / receiver (MiB) | $(val "$small" peak_rss_mib) / $(val "$small" rx_peak_rss_mib) | | |
| Peak RSS, 1 GiB file: sender / receiver (MiB) | $(val "$big" peak_rss_mib) / $(val "$big" rx_peak_rss_mib) | $(val "$raw" peak_rss_mib) / $(val "$raw" rx_peak_rss_mib) | |
| 1,000 messages, one sender (round trips/s) | $(val "$text" seq_per_s) | $(val "$text" raw_seq_per_s) | ${seqr} % |
| 1,000 messages, 8 senders (round trips/s) | $(val "$text" conc8_per_s) | $(val "$text" raw_conc8_per_s) | ${concr} % |
TABLE
echo "acknowledged: $(val "$text" acked) of 2000 messages, failures: $(val "$text" failures)"
