#!/usr/bin/env bash
# The runner's bunnymark against LÖVE 11.4's (Debian package love) on this machine: at 5,000 and
# 20,000 sprites, RUNS runs of each program in alternation (LÖVE first in even runs, last in odd
# ones), so that a change in the machine's load falls on both alike. LÖVE prints its mean ms per
# frame over 300 frames drawn one after the other; bench_sprites' Sustained times the runner's
# frames the same way (runs of 30 frames without a wait between them, linear sampling, with the
# copy to the back buffer) and gives its median ms per frame over ten runs, and beside it the
# straight OpenGL loop's, drawing into the window, and the straight loop's drawing into a texture
# it then copies into the window, as the runner's frame does. Prints each run, the medians,
# love_over_runner, the ratio of frame times (1.0 or more: the runner at least as fast), and
# love_over_straight and love_over_copied, the same ratio for the two straight loops.
#   bench/bunnymark_against_love.sh [ANCHOR_DIR]
# ANCHOR_DIR holds the LÖVE script (main.lua, conf.lua; default ../shared/anchors/bunnymark from the
# top of the tree). BENCH_SPRITES names the benchmark program (default
# build/default/bench/bench_sprites), RUNS the runs per program and count (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
anchor=${1:-../shared/anchors/bunnymark}
bench=${BENCH_SPRITES:-build/default/bench/bench_sprites}
runs=${RUNS:-3}

if ! command -v love >/dev/null; then
    echo "love is not installed (Debian package love): no comparison made"
    exit 0
fi
[[ -f $anchor/main.lua ]] || { echo "no bunnymark script at $anchor/main.lua" >&2; exit 1; }
[[ -x $bench ]] || { echo "no $bench: build it with cmake --build --preset default --target bench_sprites" >&2; exit 1; }
export SDL_VIDEODRIVER=offscreen

love_ms() {
    local out
    out=$(BUNNIES=$1 love "$anchor" 2>/dev/null)
    sed -n 's|.*ms/frame=\([0-9.]*\).*|\1|p' <<<"$out"
}

# The runner's, the straight loop's and the copying straight loop's median ms per frame, on one line. The figures go through a
# file: the program's own output has lines of the runner's start-up log among them.
runner_ms() {
    local out
    out=$(mktemp)
    "$bench" --benchmark_filter="^Sustained/sprites:$1/" --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1 || true
    python3 -c 'import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print("%.2f %.2f %.2f" % (b["runner_ms"], b["straight_ms"], b["straight_copied_ms"]))' "$out" 2>/dev/null || true
    rm -f "$out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in 5000 20000; do
    loves=() runners=() straights=() copies=()
    for ((run = 0; run < runs; ++run)); do
        if ((run % 2 == 0)); then
            l=$(love_ms "$n"); read -r r s c < <(runner_ms "$n")
        else
            read -r r s c < <(runner_ms "$n"); l=$(love_ms "$n")
        fi
        [[ -n $l && -n $r ]] || { echo "run $run at $n sprites gave no figure" >&2; exit 1; }
        loves+=("$l") runners+=("$r") straights+=("$s") copies+=("$c")
        echo "sprites=$n run=$run love_ms=$l runner_ms=$r straight_ms=$s straight_copied_ms=$c"
    done
    l=$(median "${loves[@]}") r=$(median "${runners[@]}") s=$(median "${straights[@]}") c=$(median "${copies[@]}")
    echo "sprites=$n median love_ms=$l runner_ms=$r straight_ms=$s straight_copied_ms=$c" \
        "love_over_runner=$(ratio "$l" "$r") love_over_straight=$(ratio "$l" "$s") love_over_copied=$(ratio "$l" "$c")"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
