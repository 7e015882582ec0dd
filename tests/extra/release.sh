#!/usr/bin/env bash
# The release folder: builds build/release/ and checks that it holds the 32-bit
# program with its icon, manifest and version information, Firewall_Allow.bat
# with the program's own four netsh commands, and the README; and that the
# committed icon is the one tools/make_icon.py draws.
set -uo pipefail
ROOT="${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
NATIVE_DIR="${NATIVE_DIR:-$ROOT/build/native}"
WIN_DIR="${WIN_DIR:-$ROOT/build/win}"
WINTEST_DIR="${WINTEST_DIR:-$ROOT/build/win64}"
WINE="${WINE:-/usr/lib/wine/wine64}"
OUT="$ROOT/build/release"

TMP="$(mktemp -d /tmp/velmora-release.XXXXXX)"
trap 'rm -rf "$TMP"' EXIT
trap 'exit 130' INT TERM

fails=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1"; fails=$((fails + 1)); }
check() {  # description, command...
  local what="$1"; shift
  if "$@" >"$TMP/out" 2>&1; then pass "$what"; else fail "$what"; sed 's/^/     /' "$TMP/out" | tail -20; fi
}

if ! NATIVE_DIR="$NATIVE_DIR" WIN_DIR="$WIN_DIR" RELEASE_DIR="$OUT" "$ROOT/tools/make_release.sh"; then
  echo "FAIL make_release.sh"
  exit 1
fi

# Exactly the three files.
listing="$(cd "$OUT" && ls -A | sort | tr '\n' ' ')"
check "release holds exactly the three files" \
  test "$listing" = "Firewall_Allow.bat README.txt VelmoraLANMessenger.exe "
check "the program is the 32-bit Windows GUI build" \
  bash -c "i686-w64-mingw32-objdump -p '$OUT/VelmoraLANMessenger.exe' | grep -q 'Subsystem.*(Windows GUI)' &&
           i686-w64-mingw32-objdump -f '$OUT/VelmoraLANMessenger.exe' | grep -q 'file format pei-i386'"

# The batch file: CR LF line ends and the four commands, each on its own line.
bat="$OUT/Firewall_Allow.bat"
check "Firewall_Allow.bat ends every line with CR LF" \
  bash -c "[ \"\$(grep -c \$'\\r\$' '$bat')\" = \"\$(wc -l <'$bat')\" ] && [ \"\$(wc -l <'$bat')\" -gt 4 ]"
rule='netsh advfirewall firewall add rule name="Velmora LAN Messenger" dir=in action=allow'
want=(
  'netsh advfirewall firewall delete rule name="Velmora LAN Messenger" >nul 2>&1'
  "$rule program=\"%~dp0VelmoraLANMessenger.exe\" enable=yes profile=any"
  "$rule protocol=UDP localport=50510 profile=any"
  "$rule protocol=TCP localport=50511 profile=any"
)
tr -d '\r' <"$bat" | grep '^netsh ' >"$TMP/netsh"
printf '%s\n' "${want[@]}" >"$TMP/want"
check "Firewall_Allow.bat runs the four netsh commands in order" diff "$TMP/want" "$TMP/netsh"
check "Firewall_Allow.bat switches delayed expansion off first" \
  bash -c "tr -d '\\r' <'$bat' | awk '/^setlocal DisableDelayedExpansion\$/{s=NR} /^netsh /&&!n{n=NR} END{exit !(s && s<n)}'"

# The README names what a Windows user needs.
for needle in "50510" "50511" "Firewall_Allow.bat" "Run as administrator" \
              '%APPDATA%\VelmoraLANMessenger\history' 'Downloads\Velmora LAN Files'; do
  check "README.txt mentions $needle" grep -qF "$needle" "$OUT/README.txt"
done
check "README.txt has CR LF line ends" bash -c "! tr -d '\\r' <'$OUT/README.txt' | cmp -s - '$OUT/README.txt'"

# The committed icon is the one the script draws.
check "res/app.ico matches tools/make_icon.py" python3 "$ROOT/tools/make_icon.py" --check

# The resources of the shipped 32-bit program, read back under Wine by the
# resource tests of the Windows test program.
tests_exe="$WINTEST_DIR/system_win32_tests.exe"
if [ -x "$tests_exe" ] || [ -f "$tests_exe" ]; then
  winpath="$("$WINE" winepath -w "$OUT/VelmoraLANMessenger.exe" 2>/dev/null | tr -d '\r')"
  check "the shipped program carries its icon group, manifest and version information" \
    env VELMORA_EXE="$winpath" timeout 300 "$WINE" "$tests_exe" --gtest_filter='ResourceTest.*'
else
  fail "no $tests_exe to read the resources with"
fi

echo "release: $fails failed"
[ "$fails" -eq 0 ] && echo "release: all checks passed"
exit $((fails > 0))
