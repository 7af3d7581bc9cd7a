#!/usr/bin/env bash
# ./build.sh test   install what is missing, build with the sanitizers, run every test
# ./build.sh run    build the release configuration and start game-ddraw on the demo data
# ./build.sh run-d3d8  the same with game-d3d8 on the same run folder
# ./build.sh driver build the release configuration and run the headless driver on the demo data
# ./build.sh bench  build the benchmarks in release configuration (build/bench) and run them
# ./build.sh fuzz   build the fuzz targets with clang and run each for a short time, then the
#                   test suite's long sweeps whole (the suite runs a fixed sample of each) and
#                   the long network market games and the demo town's 100-round games
# ./build.sh soak   long network games of the release driver on loopback: 3 machines x 300
#                   rounds x seeds 1, 5 and 9 and 8 machines x 100 rounds, with every option that
#                   turns more of the game on; fails on a differing round checksum or a machine
#                   that does not reach its last round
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
    ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300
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
    # The demo town's long games: 100 rounds on three seeds.
    if VOBRA_LIVING_ROUNDS=100 build/test/tests/driver/driver_tests --gtest_filter='Seeds/DriverLiving.*' \
         >build/fuzz/living.log 2>&1; then
      echo "living towns: passed"
    else
      echo "living towns: FAILED (build/fuzz/living.log)"
      status=1
    fi
    exit $status
    ;;
  soak)
    install_packages
    configure build/release Release OFF OFF OFF
    cmake --build build/release -j "$jobs" --target vobra_driver vobra_statediff
    drv=build/release/tools/driver/vobra_driver
    data="$top/build/release/gamedata/data/"
    out=build/soak
    rm -rf "$out"
    mkdir -p "$out"
    # Every option of the network driver that turns more of the game on (SOAK_ROUNDS3 and
    # SOAK_ROUNDS8 shorten the games).
    everything=(--new-game Augsburg --staff --works --market --he-test --gatherings --feast --broadcast --build 2
      --actions 3 --disaster fire)
    status=0
    # One game: name, machines, rounds, seed, options. Its machines' outputs go to out/name/.
    soak_game() {
      local name=$1 n=$2 rounds=$3 seed=$4
      shift 4
      local dir="$out/$name" m pids=() port="" rc ok=1
      mkdir -p "$dir/dumps"
      local args=(--data "$data" --players "$n" --rounds "$rounds" --seed "$seed" --dump "$dir/dumps" "$@")
      timeout 3600 "$drv" --host --port 0 "${args[@]}" >"$dir/m1.out" 2>"$dir/m1.err" &
      pids+=($!)
      # The host prints its port once it is connected.
      for _ in $(seq 1 600); do
        port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$dir/m1.out" | head -n 1)
        [ -n "$port" ] && break
        kill -0 "${pids[0]}" 2>/dev/null || break
        sleep 0.1
      done
      if [ -z "$port" ]; then
        echo "soak $name: the host did not start ($(tail -n 1 "$dir/m1.err"))"
        wait "${pids[0]}" || true
        status=1
        return
      fi
      for m in $(seq 2 "$n"); do
        timeout 3600 "$drv" --join "127.0.0.1:$port" "${args[@]}" >"$dir/m$m.out" 2>"$dir/m$m.err" &
        pids+=($!)
      done
      for m in $(seq 1 "$n"); do
        rc=0
        wait "${pids[$((m - 1))]}" || rc=$?
        local last
        last=$(sed -n 's/^round \([0-9]*\) checksum .*/\1/p' "$dir/m$m.out" | tail -n 1)
        if [ "$rc" -ne 0 ] || [ "${last:-0}" != "$rounds" ]; then
          echo "soak $name: machine $m ended with status $rc at round ${last:-0}: $(grep vobra_driver "$dir/m$m.err" | tail -n 1)"
          ok=0
        fi
      done
      # The rounds whose checksum is not the same on every machine.
      local differing
      differing=$(cat "$dir"/m*.out | sed -n 's/^round \([0-9]*\) checksum \([0-9A-F]*\)$/\1 \2/p' | sort -u |
        awk '{print $1}' | uniq -d | sort -n | tr '\n' ' ')
      if [ -n "$differing" ]; then
        echo "soak $name: rounds whose checksums differ: $differing"
        local first=${differing%% *} dumps
        dumps=$(ls "$dir/dumps/round-$first-"*.dump 2>/dev/null | head -n 2 | tr '\n' ' ')
        # shellcheck disable=SC2086
        [ "$(echo $dumps | wc -w)" -eq 2 ] && build/release/tools/driver/vobra_statediff $dumps --max 12 | sed 's/^/  /'
        ok=0
      fi
      # The market's figures (ware:stock/demand/price/base): stock and demand not negative, the
      # price finite, from a quarter of its base price up to five times that or 512.
      local market
      market=$(cat "$dir"/m*.out | awk '/^day [0-9]+ [0-9][0-9]:00 market / {
          for (i = 5; i <= NF; ++i) {
            n = split($i, f, /[:\/]/)
            bad = n != 5
            for (k = 2; k <= n; ++k) if (f[k] !~ /^-?[0-9]+(\.[0-9]+)?$/) bad = 1
            if (!bad) {
              hi = f[5] * 5 > 512 ? f[5] * 5 : 512
              bad = f[2] < 0 || f[3] < 0 || f[4] < f[5] * 0.25 * 0.999 || f[4] > hi * 1.001
            }
            if (bad && ++count <= 3) print $1 " " $2 " " $3 " " $i
          }
        } END { if (count > 3) print count " goods outside in all" }')
      if [ -n "$market" ]; then
        echo "soak $name: market figures outside their bounds:"
        echo "$market" | sed 's/^/  /'
        ok=0
      fi
      if [ $ok -eq 1 ]; then echo "soak $name: $n machines ran $rounds rounds alike"; else status=1; fi
    }
    r3=${SOAK_ROUNDS3:-300}
    r8=${SOAK_ROUNDS8:-100}
    soak_game seed1 3 "$r3" 1 "${everything[@]}" --crime-test bands
    soak_game seed5 3 "$r3" 5 "${everything[@]}" --crime-test guards
    soak_game seed9 3 "$r3" 9 "${everything[@]}" --crime-test thieves
    soak_game plain9 3 "$r3" 9 --new-game Augsburg
    soak_game eight 8 "$r8" 1 "${everything[@]}" --crime-test court
    soak_game eight-plain 8 "$r8" 5 --new-game Augsburg
    exit $status
    ;;
  *)
    echo "usage: ./build.sh test|run|driver|bench|fuzz|soak" >&2
    exit 2
    ;;
esac
