#!/usr/bin/env bash
# Fuzzes the packet reader (tests/net/fuzz/pkt_fuzz.cpp) with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer for about a minute, starting
# from the seed corpus. A crash, a sanitizer report, a hang or a leak fails the
# suite; the input that caused it is kept next to the fuzzer binary.
set -euo pipefail

ROOT="${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
NATIVE_DIR="${NATIVE_DIR:-$ROOT/build/native}"
OUT="$NATIVE_DIR/fuzz"
SECONDS_TO_RUN="${FUZZ_SECONDS:-60}"
CXX_FUZZ="${CXX_FUZZ:-clang++}"

if ! command -v "$CXX_FUZZ" >/dev/null 2>&1; then
  echo "fuzz: SKIPPED ($CXX_FUZZ not found)"
  exit 0
fi

WORK="$(mktemp -d /tmp/velmora-fuzz.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

mkdir -p "$OUT"
echo "fuzz: building the packet reader with -fsanitize=fuzzer,address,undefined"
# Only what the reader needs: the packet code and the text and JSON helpers.
"$CXX_FUZZ" -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$ROOT/src" \
  "$ROOT/tests/net/fuzz/pkt_fuzz.cpp" \
  "$ROOT/src/net/pkt.cpp" \
  "$ROOT/src/platform/text.cpp" \
  "$ROOT/src/platform/casefold.cpp" \
  "$ROOT/src/platform/json_writer.cpp" \
  "$ROOT/src/platform/json_reader.cpp" \
  -o "$OUT/pkt_fuzz"

# New inputs go to the first corpus folder: a scratch copy, so the seeds in
# the tree stay as they are.
cp "$ROOT"/tests/net/fuzz/corpus/* "$WORK/"
echo "fuzz: running for ${SECONDS_TO_RUN}s"
if "$OUT/pkt_fuzz" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
     -print_final_stats=1 -artifact_prefix="$OUT/" "$WORK" 2>"$WORK.log"; then
  tail -n 20 "$WORK.log"
  rm -f "$WORK.log"
  echo "fuzz: passed (no crash in ${SECONDS_TO_RUN}s)"
else
  rc=$?
  tail -n 60 "$WORK.log"
  rm -f "$WORK.log"
  echo "fuzz: FAILED (exit $rc); the failing input is in $OUT/"
  exit 1
fi
