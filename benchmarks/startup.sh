#!/bin/sh
# Startup benchmark: the whole process of launching TrivialApplication
#   (a) through our launcher and the adapter runtime library,
#   (b) with the same JDK's own java launcher,
#   (c) with embed_vm, the smallest embedding of the VM,
# as the median wall time (hyperfine, after a warm-up) and the median peak
# resident memory (/usr/bin/time) of RUNS runs each, and the ratios a/b
# and a/c. Needs a host build (make host).
#
#   benchmarks/startup.sh [BUILD-DIR [JDK]]     RUNS=20 by default
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/host}
jdk=${2:-${JAVA_HOME:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}}
runs=${RUNS:-20}
[ "$runs" -ge 10 ] || runs=10

sh "$root/scripts/install-deps.sh" hyperfine time

work="$build/benchmark"
home="$work/runtime"
mkdir -p "$work"
sh "$root/scripts/lay-out-home.sh" "$build" "$home" "$jdk"
# The JDK's VM library itself, where the home's link leads.
vm=$(readlink -f "$(find -L "$home/lib" "$home/jre" -name libjvm.so 2>/dev/null | head -n 1)")

# All three search the same class path: the one the shipped line gives the
# VM on Linux (its drive-relative entries cannot be written there and are
# left out), so each does the same work apart from the launching itself.
class_path="dontrunthis.zip:$home/lib/rt.jar:$home/lib/i18n.jar:$home/lib/classes.zip:$home/classes"
a="$home/bin/launcher"
b="$jdk/bin/java -cp $class_path TrivialApplication"
c="$build/benchmarks/embed_vm $vm $class_path TrivialApplication"

# Each must really greet before it is timed.
for command in "$a" "$b" "$c"; do
    $command | grep -q "Hello from TrivialApplication" ||
        { echo "no greeting from: $command" >&2; exit 1; }
done

# Rounds of one run of each, so a change in the machine's load falls on all
# three alike. The launcher ends a completed launch with status 1, hence
# --ignore-failure.
: >"$work/wall.txt"
: >"$work/cpu.txt"
round=0
warmup=3
while [ "$round" -lt "$runs" ]; do
    hyperfine --shell=none --ignore-failure --warmup "$warmup" --runs 1 \
        --export-json "$work/round.json" -n a -n b -n c "$a" "$b" "$c" >/dev/null 2>&1
    awk '/"command":/ { split($0, quoted, "\""); name = quoted[4] }
         /"times":/ { inside = 1; next }
         inside && /\]/ { inside = 0 }
         inside { gsub(/[ ,]/, ""); print name, $0 }' "$work/round.json" >>"$work/wall.txt"
    # Processor time, less swayed by other work on the machine.
    awk '/"command":/ { split($0, quoted, "\""); name = quoted[4] }
         /"user":|"system":/ { gsub(/[ ,]/, ""); split($0, field, ":"); cpu[name] += field[2] }
         END { for (name in cpu) print name, cpu[name] }' "$work/round.json" >>"$work/cpu.txt"
    round=$((round + 1))
    warmup=1
done

median() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median peak resident set in KiB of runs runs after one warm-up run. The
# command is split into its words on purpose.
# shellcheck disable=SC2086
peak_memory() {
    $1 >/dev/null 2>&1 || true
    i=0
    : >"$work/rss.txt"
    while [ "$i" -lt "$runs" ]; do
        /usr/bin/time -f %M -a -o "$work/rss.txt" $1 >/dev/null 2>&1 || true
        i=$((i + 1))
    done
    # time also notes the launcher's status 1 in the file; keep the numbers.
    grep -E '^[0-9]+$' "$work/rss.txt" | median
}
mem_a=$(peak_memory "$a")
mem_b=$(peak_memory "$b")
mem_c=$(peak_memory "$c")

wall() {
    awk -v name="$1" '$1 == name { print $2 * 1000 }' "$work/wall.txt" | median |
        awk '{ printf "%.1f", $1 }'
}
cpu() {
    awk -v name="$1" '$1 == name { print $2 * 1000 }' "$work/cpu.txt" | median |
        awk '{ printf "%.1f", $1 }'
}
cpu_a=$(cpu a)
cpu_b=$(cpu b)
cpu_c=$(cpu c)
wall_a=$(wall a)
wall_b=$(wall b)
wall_c=$(wall c)

echo "JDK: $jdk, $runs runs each"
row() { printf '%-34s %14s %16s %14s\n' "$@"; }
row "" "median wall ms" "median peak KiB" "CPU ms"
row "(a) launcher + adapter" "$wall_a" "$mem_a" "$cpu_a"
row "(b) the JDK's java" "$wall_b" "$mem_b" "$cpu_b"
row "(c) minimal embedding (embed_vm)" "$wall_c" "$mem_c" "$cpu_c"
awk -v wa="$wall_a" -v wb="$wall_b" -v wc="$wall_c" \
    -v ma="$mem_a" -v mb="$mem_b" -v mc="$mem_c" \
    -v ca="$cpu_a" -v cb="$cpu_b" -v cc="$cpu_c" 'BEGIN {
    printf "a/b: wall %.3f, memory %.3f (CPU %.3f)\n", wa / wb, ma / mb, ca / cb
    printf "a/c: wall %.3f, memory %.3f (CPU %.3f)\n", wa / wc, ma / mc, ca / cc
}'
