#!/bin/sh
# Runs one section of bench_goals on the first 4, 8 and 16 processors (those the machine has),
# each under taskset, and prints its goal lines with the processor count:
#   bench/goal-on-cores.sh [BUILD_DIR [SECTION [TURNS]]]   (defaults: build, open, 15)
build=${1:-build}
section=${2:-open}
turns=${3:-15}
cpus=$(nproc --all)
for n in 4 8 16; do
  [ "$n" -le "$cpus" ] || continue
  taskset -c 0-$((n - 1)) "$build/bench/bench_goals" --turns "$turns" "$section" |
    sed -n "s/^  \(.*\)$/  $n CPUs: \1/p; s/^goal /$n CPUs: goal /p"
done
