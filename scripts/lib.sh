# Shared by scripts/test and scripts/run: build directories, Wine and Xvfb.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
NATIVE_DIR="$ROOT/build/native"
WIN_DIR="$ROOT/build/win"        # the 32-bit program that ships

# Windows tests run the 32-bit build under 32-bit Wine. Some kernels refuse
# 32-bit processes altogether (any i386 ELF fails with "Exec format error");
# there the same sources are built for x86_64 and run under 64-bit Wine.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  WINE_BITS=32
  WINTEST_DIR="$WIN_DIR"
  WINE="/usr/lib/wine/wine"
else
  WINE_BITS=64
  WINTEST_DIR="$ROOT/build/win64"
  WINE="/usr/lib/wine/wine64"
fi
export WINE WINE_BITS

build_native() {
  cmake -S "$ROOT" -B "$NATIVE_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$NATIVE_DIR" -j "$JOBS"
}

build_windows() {
  cmake -S "$ROOT" -B "$WIN_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$WIN_DIR" -j "$JOBS"
}

# The Windows build the tests run (the 32-bit one where Wine can run it).
build_windows_tests() {
  if [ "$WINTEST_DIR" = "$WIN_DIR" ]; then build_windows "$@"; return; fi
  cmake -S "$ROOT" -B "$WINTEST_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$WINTEST_DIR" -j "$JOBS"
}

XVFB_PID=""
# Starts Xvfb on a free display number and exports DISPLAY.
start_xvfb() {
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    export DISPLAY=":$n"
    return 0
  done
  echo "no free X display" >&2
  return 1
}

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; XVFB_PID=""; fi
}

# A throw-away 32-bit Wine prefix; WINEPREFIX and WINEDEBUG are exported.
make_wine_prefix() {
  export WINEPREFIX="${1:-$(mktemp -d /tmp/velmora-wine.XXXXXX)}"
  export WINEARCH=win$WINE_BITS
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  "$WINE" wineboot -i >/dev/null 2>&1 </dev/null || true
  wineserver -w 2>/dev/null || true
}

stop_wine() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
}
