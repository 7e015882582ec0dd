#!/usr/bin/env bash
# Assembles build/release/: the 32-bit program, Firewall_Allow.bat (written by
# the native release_texts tool from the same builder the program uses) and
# README.txt with Windows line ends. Needs both builds:
#   NATIVE_DIR (default build/native) and WIN_DIR (default build/win, i686).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
NATIVE_DIR="${NATIVE_DIR:-$ROOT/build/native}"
WIN_DIR="${WIN_DIR:-$ROOT/build/win}"
OUT="${RELEASE_DIR:-$ROOT/build/release}"

cmake --build "$NATIVE_DIR" --target release_texts >/dev/null
cmake --build "$WIN_DIR" --target VelmoraLANMessenger >/dev/null

exe="$WIN_DIR/VelmoraLANMessenger.exe"
if ! i686-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-i386'; then
  echo "make_release: $exe is not the 32-bit build" >&2
  exit 1
fi

rm -rf "$OUT"
mkdir -p "$OUT"
cp "$exe" "$OUT/VelmoraLANMessenger.exe"
"$NATIVE_DIR/release_texts" "$OUT/Firewall_Allow.bat"
sed 's/\r$//; s/$/\r/' "$ROOT/res/README.txt" >"$OUT/README.txt"
echo "release: $OUT"
