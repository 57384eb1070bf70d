#!/usr/bin/env bash
# Sets up, builds and runs Pinlatch on Debian 12.
#   ./build.sh run     install what is missing, build, start the tool
#   ./build.sh test    install what is missing, build, run the whole test suite
#   ./build.sh check   the format check, then the sanitizer build: tests under
#                      ASan/UBSan, short fuzz runs
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh package the Debian package, build-package/pinlatch_<version>_amd64.deb
#   ./build.sh kernel  the tests against the kernel's lp driver, in a virtual machine
set -euo pipefail
cd "$(dirname "$0")"

# The program alone needs Qt, a compiler and the headers of sigrok's decoder
# library (which it loads at run time, if installed) and GLib; each command
# adds what it needs.
PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev pkg-config libsigrokdecode-dev libglib2.0-dev)
# The tests and benchmarks: GoogleTest, Google Benchmark, xcb, and a private
# X display with a window manager and AT-SPI for the whole-program tests.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev pkg-config libxcb1-dev xvfb xauth x11-utils openbox
               fonts-dejavu-core at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0 acl
               sigrok-cli xdotool)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}

configure() {  # configure DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

build() {  # build DIR [cmake options...]: every target
  configure "$@"
  cmake --build "$1"
}

format_check() {  # every source laid out as the repository's .clang-format says
  find . \( -path './build*' -o -path ./.git \) -prune -o \( -name '*.cpp' -o -name '*.h' \) \
    -print0 | xargs -0 clang-format --dry-run -Werror
}

fuzz_smoke() {  # each fuzzer for a short run from its seed corpus
  local seconds=${FUZZ_SECONDS:-30}
  for fuzzer in build-check/fuzz_*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue  # not the *_autogen folders
    local name; name=$(basename "$fuzzer")
    local corpus="build-check/corpus-$name"
    mkdir -p "$corpus"
    local seeds="fuzz/corpus/${name#fuzz_}"
    echo "== $name for ${seconds}s"
    # a crashing input lands in the build folder, never in the sources
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build-check/ "$corpus" \
      $( [ -d "$seeds" ] && echo "$seeds" )
  done
}

case "${1:-}" in
  run)
    install_missing
    configure build -DBUILD_TESTING=OFF -DPINLATCH_BENCH=OFF  # the program alone
    cmake --build build --target pinlatch
    exec build/pinlatch
    ;;
  test)
    PACKAGES+=("${TEST_PACKAGES[@]}")
    install_missing
    build build -DBUILD_TESTING=ON -DPINLATCH_BENCH=ON  # the benchmarks build too
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
  check)
    PACKAGES+=("${TEST_PACKAGES[@]}" clang libclang-rt-14-dev clang-format)
    install_missing
    format_check
    build build-check -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
      -DPINLATCH_SANITIZE=ON -DPINLATCH_FUZZ=ON -DBUILD_TESTING=ON -DPINLATCH_BENCH=OFF
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-check --output-on-failure -j"$(nproc)"
    fuzz_smoke
    ;;
  bench)
    PACKAGES+=("${TEST_PACKAGES[@]}")
    install_missing
    build build -DBUILD_TESTING=ON -DPINLATCH_BENCH=ON
    for bench in build/bench_*; do
      [ -f "$bench" ] && [ -x "$bench" ] || continue  # not the *_autogen folders
      "$bench"
    done
    ;;
  package)
    # dpkg-shlibdeps works out the package's dependencies, dpkg-buildflags gives
    # Debian's hardening flags.
    PACKAGES+=(dpkg-dev file)
    install_missing
    # Built from nothing with Debian's hardening flags, and dated by the last
    # commit unless SOURCE_DATE_EPOCH says otherwise: the same sources give the
    # same program, its build date included.
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
    export SOURCE_DATE_EPOCH DEB_BUILD_MAINT_OPTIONS=hardening=+all
    # Folders made while installing into the package take their modes from the
    # umask: 022, as dpkg-buildpackage sets it, whatever the caller's.
    umask 022
    # Compiled here, never handed back by a compiler cache: a cache shared
    # between folders (ccache with base_dir and hash_dir=false, as on the
    # development machines) returns objects made from another folder's build.
    unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
    # moc and uic one after the other: run side by side, moc sometimes finds a
    # window's ui_*.h already made and adds the Qt headers it pulls in to the
    # moc file, which changes the program's debug information and build ID.
    rm -rf build-package
    configure build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPINLATCH_BENCH=OFF \
      -DCMAKE_AUTOGEN_PARALLEL=1 \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
    cmake --build build-package --target pinlatch  # what it installs, not the tests
    rm -f build-package/pinlatch_*.deb  # .ci/package-check takes the one there
    (cd build-package && cpack)
    ;;
  kernel)
    # The emulator and the GUI driver; the virtual machine's kernel and busybox
    # come from apt into a cache of their own (see tests/vm/run-in-vm).
    PACKAGES+=("${TEST_PACKAGES[@]}" qemu-system-x86 xdotool)
    install_missing
    configure build -DBUILD_TESTING=ON
    cmake --build build --target pinlatch pinlatch_kernel_tests vm_close_window
    tests/vm/run-in-vm tests/vm/kernel-tests build
    ;;
  *)
    sed -n '2,10p' "$0"
    exit 2
    ;;
esac
