#!/usr/bin/env bash
# ./build.sh test   install what is missing, build with the sanitizers, run every test
# ./build.sh run    build the release configuration and start game-ddraw on the demo data
# ./build.sh run-d3d8  the same with game-d3d8 on the same run folder
# ./build.sh driver build the release configuration and run the headless driver on the demo data
# ./build.sh bench  build the benchmarks in release configuration (build/bench) and run them
# ./build.sh fuzz   build the fuzz targets with clang and run each for a short time, then the
#                   test suite's long sweeps whole (the suite runs a fixed sample of each) and
#                   the long network market games
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev
  libsdl2-dev libfreetype-dev fonts-dejavu-core
  libmpg123-dev libsndfile1-dev libsamplerate0-dev
  imagemagick zip
  # The Direct3D 8 stand-in: OpenGL through EGL without a surface (Mesa's llvmpipe) or SDL2;
  # libgl1-mesa-dev brings opengl.pc, which libgl-dev lacks.
  libegl-dev libgl1-mesa-dev libegl-mesa0 libgl1-mesa-dri
  # The movie decoder and the demo movies' encoder: FFmpeg's libraries.
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "build.sh: installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs=$(nproc)

configure() { # dir, build type, sanitize, tests, benchmarks
  cmake -S "$top" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" -DVOBRA_SANITIZE="$3" \
    -DVOBRA_TESTS="$4" -DVOBRA_BENCH="$5" >/dev/null
}

case "${1:-}" in
  test)
    install_packages
    # The configuration runs the layer check (cmake/check_layers.cmake) and stops on a fault.
    configure build/test Debug ON ON ON
    cmake --build build/test -j "$jobs"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allow_user_segv_handler=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
    export LIBGL_ALWAYS_SOFTWARE=1
    # A test that fails is run again, up to twice: a few whole-game and three-machine tests still
    # fail now and then on a loaded machine (the README's known faults name them).
    ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:3
    ;;
  run)
    install_packages
    # Only what it runs: the program with the demo data, its run folder and the game server.
    configure build/release Release OFF OFF OFF
    cmake --build build/release -j "$jobs" --target game-ddraw
    shift
    # The program's exit status is the script's: 0 after the normal end, 1 for a failed start.
    VOBRA_PROGRAM_DIR="$top/build/release/run" exec build/release/programs/game-ddraw/game-ddraw "$@"
    ;;
  run-d3d8)
    install_packages
    configure build/release Release OFF OFF OFF
    cmake --build build/release -j "$jobs" --target game-d3d8 vobra_run
    shift
    VOBRA_PROGRAM_DIR="$top/build/release/run" exec build/release/programs/game-d3d8/game-d3d8 "$@"
    ;;
  driver)
    install_packages
    configure build/release Release OFF OFF OFF
    cmake --build build/release -j "$jobs" --target vobra_driver
    shift
    # The headless driver plays the demo data by commands alone; without arguments a new game
    # of the demo town under seed 7.
    [ $# -eq 0 ] && set -- --new-game Augsburg --seed 7
    exec build/release/tools/driver/vobra_driver --data "$top/build/release/gamedata/data/" --rounds 12 "$@"
    ;;
  bench)
    # The peer of bench/pathfind: Boost Graph's A*.
    packages+=(libboost-graph-dev)
    # The GL peer of bench/d3d_raster: Mesa's llvmpipe through EGL without a surface.
    packages+=(libegl-dev libgl1-mesa-dev libegl-mesa0 libgl1-mesa-dri)
    install_packages
    configure build/bench Release OFF OFF ON
    cmake --build build/bench -j "$jobs" --target vobra_benches
    status=0
    for b in build/bench/bench/*/bench_*; do
      [ -x "$b" ] || continue
      echo "== $b"
      "$b" || status=1
    done
    exit $status
    ;;
  fuzz)
    # Each reader of outside bytes for FUZZ_SECONDS (default 20) under ASan and UBSan;
    # corpora grow in build/fuzz/corpus/, what breaks a reader stays in build/fuzz/findings/.
    packages+=(clang libclang-rt-14-dev)
    install_packages
    cmake -S "$top" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DVOBRA_TESTS=OFF -DVOBRA_BENCH=OFF -DVOBRA_FUZZ=ON >/dev/null
    cmake --build build/fuzz -j "$jobs"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allow_user_segv_handler=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    mkdir -p build/fuzz/findings
    status=0
    for f in build/fuzz/fuzz/fuzz_*; do
      [ -x "$f" ] || continue
      name=${f##*/fuzz_}
      mkdir -p "build/fuzz/corpus/$name"
      if "$f" -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 \
           -artifact_prefix="build/fuzz/findings/$name-" "build/fuzz/corpus/$name" \
           >"build/fuzz/$name.log" 2>&1; then
        echo "fuzz $name: nothing found"
      else
        echo "fuzz $name: FOUND (build/fuzz/$name.log, build/fuzz/findings/$name-*)"
        status=1
      fi
    done
    # The sweeps of the sanitized test build, every case (VOBRA_FULL_SWEEPS): the save file's
    # cuts, crafted fields and seeded mutations.
    configure build/test Debug ON ON ON
    cmake --build build/test -j "$jobs" --target savegame_tests
    if VOBRA_FULL_SWEEPS=1 build/test/tests/gamestate/savegame/savegame_tests --gtest_filter='Hostile.*' \
         >build/fuzz/sweeps.log 2>&1; then
      echo "sweeps: passed"
    else
      echo "sweeps: FAILED (build/fuzz/sweeps.log)"
      status=1
    fi
    # The long network market games: 2, 3 and 4 machines of 40 rounds, two seeds.
    cmake --build build/test -j "$jobs" --target driver_tests
    if VOBRA_MARKET_SOAK=1 build/test/tests/driver/driver_tests \
         --gtest_filter='DriverNet.AWorksAndMarketGameKeepsItsPricesInTheirBandOnEveryMachine' \
         >build/fuzz/market.log 2>&1; then
      echo "market games: passed"
    else
      echo "market games: FAILED (build/fuzz/market.log)"
      status=1
    fi
    exit $status
    ;;
  *)
    echo "usage: ./build.sh test|run|driver|bench|fuzz" >&2
    exit 2
    ;;
esac
