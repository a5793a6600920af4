#!/bin/sh
# Startup benchmark: the whole process of launching TrivialApplication
#   (a) through our launcher and the adapter runtime library,
#   (b) with the same JDK's own java launcher,
#   (c) with embed_vm, the smallest embedding of the VM,
#   (d) through our launcher from a folder without a runtime, the adapter
#       finding the same JDK by its search (JAVA_HOME),
# as the median wall time (hyperfine, after a warm-up) and the median peak
# resident memory (/usr/bin/time) of RUNS runs each, and the ratios a/b
# and a/c, and d/a with what the search adds in milliseconds. Needs a host
# build (make host).
#
# Then the same for real applications (javac on one small file, Maven's
# --version), each started five ways: (1) our launcher with the class-data
# cache made, (2) plain java, (3) java with that same cache given by hand,
# (4) our launcher without the cache, (5) our launcher's first, training
# start (the cache removed before each run), (6) the same until the cache
# is in place (an AOT cache is assembled after the start has ended).
# Printed: medians with the quartiles of wall and processor time, the
# ratios 1/2, 1/3, 4/2, 5/2 and 6/2, peak memory and the cache's size on
# disk. APPS="javac maven" by default; APPS= skips them.
#
# Then the single file (bundle --single-file) against the same application
# as the small folder (bundle --java-min), for applications of each size in
# SINGLE_FILE_SIZES (MB; "5 50" by default, empty skips them): the
# TrivialApplication class and a jar of random bytes, both on the class
# path, the runtime found through JAVA_HOME and the class-data cache off in
# both, so that only the launch differs. Timed in interleaved rounds: the
# folder, the single file's later start (its files written already) and
# its first start (its folder removed before each run), all through env.
# The trace starts in the adapter, after the files are written and
# checked, so what the single file adds before the VM is created is read
# from wall times: the same pair with the recording runtime (a stand-in
# that returns at once) as the adapter, 10 runs of each a round, and the
# difference of the medians.
#
# Then the single file's first start with FIRST_START_SIZE MB (50 by
# default) against the folder, and against another build's launcher when
# BASELINE names that build tree (see bench_first_start).
# Then a folder shipped with its cache (bundle --train) against one without
# and the runtime's java, first starts of fresh copies (SHIPPED=javac by
# default, empty skips it); its own section below says how.
#
#   benchmarks/startup.sh [BUILD-DIR [JDK]]     RUNS=20 by default
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/host}" && pwd)
jdk=${2:-${JAVA_HOME:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}}
runs=${RUNS:-20}
[ "$runs" -ge 10 ] || runs=10

sh "$root/scripts/install-deps.sh" hyperfine time maven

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
# The small download: the same launcher and adapter, no runtime beside them.
small="$work/small"
rm -rf "$small"
mkdir -p "$small/bin"
cp "$home/bin/launcher" "$home/bin/libjavai.so" "$small/bin/"
cp -R "$home/classes" "$small/classes"
d="$small/bin/launcher"
# Every command sees it; only d's adapter searches.
JAVA_HOME=$jdk
export JAVA_HOME

# Each must really greet before it is timed.
for command in "$a" "$b" "$c" "$d"; do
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
        --export-json "$work/round.json" -n a -n b -n c -n d "$a" "$b" "$c" "$d" \
        >/dev/null 2>&1
    awk -v round="$round" '/"command":/ { split($0, quoted, "\""); name = quoted[4] }
         /"times":/ { inside = 1; next }
         inside && /\]/ { inside = 0 }
         inside { gsub(/[ ,]/, ""); print round, name, $0 }' "$work/round.json" >>"$work/wall.txt"
    # Processor time, less swayed by other work on the machine.
    awk -v round="$round" '/"command":/ { split($0, quoted, "\""); name = quoted[4] }
         /"user":|"system":/ { gsub(/[ ,]/, ""); split($0, field, ":"); cpu[name] += field[2] }
         END { for (name in cpu) print round, name, cpu[name] }' "$work/round.json" \
        >>"$work/cpu.txt"
    round=$((round + 1))
    warmup=1
done

median() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The ratio (or with "difference", the difference) of two commands'
# times within each round of FILE (lines "ROUND NAME VALUE"), as "median
# (min MIN, max MAX)": each ratio sets a command against its peer timed
# beside it, so a change in the machine's load falls on both alike.
round_ratios() {
    awk -v num="$2" -v den="$3" -v how="${4:-ratio}" '
        $2 == num { a[$1] = $3 } $2 == den { b[$1] = $3 }
        END { for (r in a) if (r in b && b[r] > 0) print how == "ratio" ? a[r] / b[r] : a[r] - b[r] }' \
        "$1" | sort -n | awk -v how="${4:-ratio}" '{ v[NR] = $1 } END {
        if (NR == 0) { print "-"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        f = how == "ratio" ? "%.3f (min %.3f, max %.3f)" : "%+.1f ms (min %+.1f, max %+.1f)"
        printf f, m, v[1], v[NR] }'
}

round_differences() {
    round_ratios "$1" "$2" "$3" difference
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
mem_d=$(peak_memory "$d")

wall() {
    awk -v name="$1" '$2 == name { print $3 * 1000 }' "$work/wall.txt" | median |
        awk '{ printf "%.1f", $1 }'
}
cpu() {
    awk -v name="$1" '$2 == name { print $3 * 1000 }' "$work/cpu.txt" | median |
        awk '{ printf "%.1f", $1 }'
}
cpu_a=$(cpu a)
cpu_b=$(cpu b)
cpu_c=$(cpu c)
cpu_d=$(cpu d)
wall_a=$(wall a)
wall_b=$(wall b)
wall_c=$(wall c)
wall_d=$(wall d)

echo "JDK: $jdk, $runs runs each"
row() { printf '%-34s %14s %16s %14s\n' "$@"; }
row "" "median wall ms" "median peak KiB" "CPU ms"
row "(a) launcher + adapter" "$wall_a" "$mem_a" "$cpu_a"
row "(b) the JDK's java" "$wall_b" "$mem_b" "$cpu_b"
row "(c) minimal embedding (embed_vm)" "$wall_c" "$mem_c" "$cpu_c"
row "(d) launcher, runtime searched" "$wall_d" "$mem_d" "$cpu_d"
awk -v ma="$mem_a" -v mb="$mem_b" -v mc="$mem_c" 'BEGIN {
    printf "memory a/b %.3f, a/c %.3f\n", ma / mb, ma / mc
}'
awk '{ print $1, $2, $3 * 1000 }' "$work/wall.txt" >"$work/wall-ms.txt"
awk '{ print $1, $2, $3 * 1000 }' "$work/cpu.txt" >"$work/cpu-ms.txt"
echo "per-round ratios, median (min, max):"
echo "  a/b: wall $(round_ratios "$work/wall-ms.txt" a b), CPU $(round_ratios "$work/cpu-ms.txt" a b)"
echo "  a/c: wall $(round_ratios "$work/wall-ms.txt" a c), CPU $(round_ratios "$work/cpu-ms.txt" a c)"
echo "  d/a: wall $(round_ratios "$work/wall-ms.txt" d a), CPU $(round_ratios "$work/cpu-ms.txt" d a)"
echo "  d-a: wall $(round_differences "$work/wall-ms.txt" d a)"
# The launcher and the adapter before the VM, against the smallest
# embedding: both create the same VM with the same class path and run the
# same class, so the difference is what ours does on the way.
echo "  launcher and adapter before the VM, a-c: wall $(round_differences "$work/wall-ms.txt" a c)," \
    "CPU $(round_differences "$work/cpu-ms.txt" a c) (aim: at most +1 ms)"

# ---- The single file -------------------------------------------------------
launchline="$build/tools/launchline/launchline"
standin="$build/tests/standins/recording_runtime/librecording_runtime.so"
# bundle_pair PLACE ADAPTER SUFFIX: PLACE/folderSUFFIX and PLACE/singleSUFFIX,
# of PLACE/trivial.jar and PLACE/random.jar, or of the words in
# bundle_apps when set.
bundle_pair() {
    for kind in folder single; do
        case $kind in
        folder) words="--java-min 17" ;;
        single) words="--single-file --java-min 17" ;;
        esac
        # shellcheck disable=SC2086
        "$launchline" bundle $words --no-cache --name trivial --main TrivialApplication \
            --output "$1/$kind$3" --launcher "$build/launcher/launcher" --adapter "$2" \
            ${bundle_apps:-"$1/trivial.jar" "$1/random.jar"} >/dev/null
    done
}
# Appends "ROUND NAME MILLISECONDS" for each run in hyperfine's JSON to
# the file.
collect_times() {
    awk -v round="$3" '/"command":/ { split($0, quoted, "\""); name = quoted[4] }
         /"times":/ { inside = 1; next }
         inside && /\]/ { inside = 0 }
         inside { gsub(/[ ,]/, ""); print round, name, $0 * 1000 }' "$1" >>"$2"
}
# lay_out_application PLACE MB: PLACE anew with the folder and the single
# file of TrivialApplication and a jar of MB megabytes of random bytes.
lay_out_application() {
    rm -rf "$1"
    mkdir -p "$1/content"
    head -c $(($2 * 1024 * 1024)) /dev/urandom >"$1/content/blob.bin"
    "$jdk/bin/jar" --create --no-compress --file "$1/random.jar" -C "$1/content" blob.bin
    "$jdk/bin/jar" --create --file "$1/trivial.jar" -C "$home/classes" .
    rm -rf "$1/content"
    bundle_pair "$1" "$build/adapter/libjavai.so" ""
}
bench_single_file() {
    size=$1
    place="$work/single-$size"
    lay_out_application "$place" "$size"
    # Every command goes through env, which costs a few milliseconds itself.
    folder="env XDG_CACHE_HOME=$place/later-cache $place/folder/bin/trivial"
    later="env XDG_CACHE_HOME=$place/later-cache $place/single"
    first="env XDG_CACHE_HOME=$place/first-cache $place/single"
    for command in "$folder" "$later" "$first"; do
        $command | grep -q "Hello from TrivialApplication" ||
            { echo "no greeting from: $command" >&2; exit 1; }
    done
    # The same pair with the recording runtime as the adapter: it returns
    # at once, so the wall times are the launcher's own work up to the VM.
    standins=""
    if [ -f "$standin" ]; then
        bundle_pair "$place" "$standin" "-standin"
        standin_folder="env XDG_CACHE_HOME=$place/standin-cache $place/folder-standin/bin/trivial"
        standin_later="env XDG_CACHE_HOME=$place/standin-cache $place/single-standin"
        $standin_later >/dev/null 2>&1 || true
        standins=yes
    fi
    : >"$work/single-wall.txt"
    : >"$work/standin-wall.txt"
    round=-1
    while [ "$round" -lt "$runs" ]; do
        hyperfine --shell=none --ignore-failure --runs 1 --export-json "$work/single-round.json" \
            -n folder -n later -n first \
            --prepare true --prepare true --prepare "rm -rf $place/first-cache" \
            "$folder" "$later" "$first" >/dev/null 2>&1
        if [ -n "$standins" ]; then
            hyperfine --shell=none --ignore-failure --runs 10 \
                --export-json "$work/standin-round.json" -n folder -n later \
                "$standin_folder" "$standin_later" >/dev/null 2>&1
        fi
        # The first round warms the file cache and is not counted.
        if [ "$round" -ge 0 ]; then
            collect_times "$work/single-round.json" "$work/single-wall.txt" "$round"
            [ -z "$standins" ] ||
                collect_times "$work/standin-round.json" "$work/standin-wall.txt" "$round"
        fi
        round=$((round + 1))
    done
    single_wall() {
        awk -v name="$1" '$2 == name { print $3 }' "$work/${2:-single}-wall.txt" | median
    }
    echo
    echo "single file, ${size} MB application on $jdk: $runs interleaved runs each, median wall ms"
    awk -v f="$(single_wall folder)" -v l="$(single_wall later)" -v s="$(single_wall first)" \
        -v bytes="$(wc -c <"$place/single")" 'BEGIN {
        printf "  %-48s %8.1f\n", "small folder (bundle --java-min)", f
        printf "  %-48s %8.1f\n", "single file, a later start", l
        printf "  %-48s %8.1f\n", "single file, the first start (writes the files)", s
        printf "  the first start adds %+.1f ms to a later one, for %.1f MB\n", s - l,
            bytes / 1048576
    }'
    echo "  later/folder wall $(round_ratios "$work/single-wall.txt" later folder)," \
        "$(round_differences "$work/single-wall.txt" later folder)"
    if [ -n "$standins" ]; then
        awk -v f="$(single_wall folder standin)" -v l="$(single_wall later standin)" \
            -v n="$((runs * 10))" 'BEGIN {
            printf "  up to the VM (stand-in runtime, %d runs each): folder %.2f, single %.2f:",
                n, f, l
            printf " %+.2f ms (aim: at most +3)\n", l - f
        }'
    fi
    rm -rf "$place"
}
for size in ${SINGLE_FILE_SIZES-5 50}; do
    bench_single_file "$size"
done

# ---- The single file's first start -----------------------------------------
# The first start of a single file carrying FIRST_START_SIZE MB (50 by
# default, empty skips it; a jar of random bytes, carried as it is) against
# the small folder, in interleaved rounds, and, with BASELINE naming the
# build tree of another version, against the first start of the same
# single file made with that tree's launcher (the peer, in the same
# rounds). Printed: median, least and most wall ms of each, what the first
# start adds over the folder, the ratio to the baseline's, and the hash
# alone (benchmarks/sha256_speed: the system's against the portable one).
bench_first_start() {
    size=$1
    place="$work/first-start-$size"
    lay_out_application "$place" "$size"
    folder="env XDG_CACHE_HOME=$place/folder-cache $place/folder/bin/trivial"
    first="env XDG_CACHE_HOME=$place/first-cache $place/single"
    names="-n folder -n first"
    set -- "$folder" "$first"
    if [ -n "${BASELINE-}" ]; then
        "$launchline" bundle --single-file --java-min 17 --no-cache --name trivial \
            --main TrivialApplication --output "$place/single-baseline" \
            --launcher "$BASELINE/launcher/launcher" --adapter "$build/adapter/libjavai.so" \
            "$place/trivial.jar" "$place/random.jar" >/dev/null
        set -- "$@" "env XDG_CACHE_HOME=$place/baseline-cache $place/single-baseline"
        names="$names -n baseline"
    fi
    for command in "$@"; do
        $command | grep -q "Hello from TrivialApplication" ||
            { echo "no greeting from: $command" >&2; exit 1; }
    done
    : >"$work/first-wall.txt"
    round=-1
    while [ "$round" -lt "$runs" ]; do
        # One preparation a command: the first starts lose their folders.
        if [ -n "${BASELINE-}" ]; then
            # shellcheck disable=SC2086
            hyperfine --shell=none --ignore-failure --runs 1 \
                --export-json "$work/first-round.json" $names --prepare true \
                --prepare "rm -rf $place/first-cache" --prepare "rm -rf $place/baseline-cache" \
                "$@" >/dev/null 2>&1
        else
            # shellcheck disable=SC2086
            hyperfine --shell=none --ignore-failure --runs 1 \
                --export-json "$work/first-round.json" $names --prepare true \
                --prepare "rm -rf $place/first-cache" "$@" >/dev/null 2>&1
        fi
        # The first round warms the file cache and is not counted.
        [ "$round" -lt 0 ] || collect_times "$work/first-round.json" "$work/first-wall.txt"
        round=$((round + 1))
    done
    spread() {
        awk -v name="$1" '$1 == name { print $2 }' "$work/first-wall.txt" | sort -n |
            awk '{ v[NR] = $1 } END {
                m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                printf "%.1f %.1f %.1f", m, v[1], v[NR] }'
    }
    echo
    echo "single file's first start, ${size} MB on $jdk: $runs interleaved runs each, wall ms"
    awk -v f="$(spread folder)" -v s="$(spread first)" \
        -v b="$( [ -z "${BASELINE-}" ] || spread baseline)" 'BEGIN {
        split(f, F, " "); split(s, S, " "); split(b, B, " ")
        printf "  %-44s median %7.1f  min %7.1f  max %7.1f\n", "small folder", F[1], F[2], F[3]
        printf "  %-44s median %7.1f  min %7.1f  max %7.1f\n", "first start", S[1], S[2], S[3]
        printf "  the first start adds %+.1f ms over the folder (aim: at most +80)\n", S[1] - F[1]
        if (b != "") {
            printf "  %-44s median %7.1f  min %7.1f  max %7.1f\n", "first start, baseline launcher",
                B[1], B[2], B[3]
            printf "  baseline adds %+.1f ms over the folder; first/baseline %.3f\n",
                B[1] - F[1], S[1] / B[1]
        }
    }'
    "$build/benchmarks/sha256_speed" "$size" 9 | sed 's/^/  /'
    rm -rf "$place"
}
for size in ${FIRST_START_SIZE-50}; do
    bench_first_start "$size"
done
# ---- A folder shipped with its cache (bundle --train) ----------------------
# javac as a folder of its own: a jlink image with jdk.compiler (and the
# base archive the archives before 25 extend), a jar as the application,
# com.sun.tools.javac.Main compiling one small file. Bundled twice, with
# --train doing that compile and without. Timed in interleaved rounds,
# each run on a fresh copy of its folder (new paths and file times, as an
# unzip or an installation gives) and an empty user cache: (s) the trained
# folder's first start, (u) the untrained folder's first start, which
# trains the user's cache (its assembly is waited for outside the timing),
# and (j) the image's own java with the same class path and arguments.
# Printed: median, min and max of wall and processor time, and the ratios
# s/j and u/j of the medians. SHIPPED=javac by default; SHIPPED= skips it.
# Appends "NAME MILLISECONDS" of processor time (user and system) for each
# command in hyperfine's JSON to the file.
collect_cpu_times() {
    awk '/"command":/ { split($0, quoted, "\""); name = quoted[4] }
         /"user":|"system":/ { gsub(/[ ,]/, ""); split($0, f, ":"); cpu[name] += f[2] }
         END { for (name in cpu) print name, cpu[name] * 1000 }' "$1" >>"$2"
}
bench_shipped() {
    shipped="$work/shipped"
    rm -rf "$shipped"
    mkdir -p "$shipped/src" "$shipped/out" "$shipped/jar"
    printf 'public class Small { public static void main(String[] a) { } }\n' \
        >"$shipped/src/Small.java"
    printf 'the application\n' >"$shipped/jar/readme.txt"
    "$jdk/bin/jar" cf "$shipped/app.jar" -C "$shipped/jar" .
    "$jdk/bin/jlink" --add-modules jdk.compiler --generate-cds-archive \
        --output "$shipped/image" >/dev/null
    compile="-d $shipped/out $shipped/src/Small.java"
    for kind in trained untrained; do
        train=""
        [ "$kind" = untrained ] || train="--train"
        # shellcheck disable=SC2086
        "$launchline" bundle --runtime "$shipped/image" --main com.sun.tools.javac.Main \
            --name compiler --output "$shipped/$kind" --console \
            --launcher "$build/launcher/launcher-console" --adapter "$build/adapter/libjavai.so" \
            ${train:+"$train"} ${train:+"$compile"} "$shipped/app.jar"
    done
    ls "$shipped/trained/bin/"*.aot >/dev/null 2>&1 ||
        echo "  (no cache shipped for this runtime: (s) trains like (u))"
    # A fresh copy and an empty user cache before each first start; for (u)
    # the assembly that follows it is waited for by the next preparation.
    fresh() {
        echo "sh -c 'while ls $shipped/user-$1/javalaunch/*.tmp >/dev/null 2>&1; do sleep 0.02; \
done; rm -rf $shipped/copy-$1 $shipped/user-$1 $shipped/out/*; cp -R $shipped/$1 $shipped/copy-$1'"
    }
    s_run="env XDG_CACHE_HOME=$shipped/user-trained $shipped/copy-trained/bin/compiler $compile"
    u_run="env XDG_CACHE_HOME=$shipped/user-untrained $shipped/copy-untrained/bin/compiler $compile"
    j_run="$shipped/image/bin/java -cp $shipped/app.jar com.sun.tools.javac.Main $compile"
    # No assembly of (u)'s runs beside (j)'s.
    j_prepare="sh -c 'while ls $shipped/user-untrained/javalaunch/*.tmp >/dev/null 2>&1; do \
sleep 0.02; done; rm -rf $shipped/out/*'"
    : >"$work/shipped-wall.txt"
    : >"$work/shipped-cpu.txt"
    round=-1
    while [ "$round" -lt "$runs" ]; do
        hyperfine --shell=none --runs 1 --export-json "$work/shipped-round.json" \
            -n s -n u -n j --prepare "$(fresh trained)" --prepare "$(fresh untrained)" \
            --prepare "$j_prepare" "$s_run" "$u_run" "$j_run" >/dev/null 2>&1
        if [ "$round" -ge 0 ]; then
            collect_times "$work/shipped-round.json" "$work/shipped-wall.txt"
            collect_cpu_times "$work/shipped-round.json" "$work/shipped-cpu.txt"
        fi
        round=$((round + 1))
    done
    # "median min max" of one command's times.
    spread() {
        awk -v name="$1" '$1 == name { print $2 }' "$work/shipped-$2.txt" | sort -n |
            awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
    }
    echo
    echo "javac as a folder, first starts on $jdk: $runs interleaved runs each"
    printf '  %-40s %26s %26s\n' "" "wall ms median [min-max]" "CPU ms median [min-max]"
    for name in s u j; do
        case $name in
        s) label="(s) shipped with --train, first start" ;;
        u) label="(u) untrained, first start" ;;
        j) label="(j) the image's java" ;;
        esac
        # shellcheck disable=SC2046
        set -- $(spread "$name" wall) $(spread "$name" cpu)
        printf '  %-40s %8s [%s-%s] %8s [%s-%s]\n' "$label" "$1" "$2" "$3" "$4" "$5" "$6"
    done
    awk -v s="$(spread s wall | cut -d ' ' -f 1)" -v u="$(spread u wall | cut -d ' ' -f 1)" \
        -v j="$(spread j wall | cut -d ' ' -f 1)" -v cs="$(spread s cpu | cut -d ' ' -f 1)" \
        -v cu="$(spread u cpu | cut -d ' ' -f 1)" -v cj="$(spread j cpu | cut -d ' ' -f 1)" 'BEGIN {
        printf "  s/j wall %.3f CPU %.3f\n", s / j, cs / cj
        printf "  u/j wall %.3f CPU %.3f\n", u / j, cu / cj
    }'
}
if [ -n "${SHIPPED-javac}" ]; then
    bench_shipped
fi

# ---- Real applications ---------------------------------------------------
apps=${APPS-javac maven}

java="$jdk/bin/java"
app="$work/app"
use_cache="$work/use-cache"
train_cache="$work/train-cache"
rm -rf "$app" "$use_cache" "$train_cache"
mkdir -p "$app/out" "$app/classes"
printf 'public class Small { public static void main(String[] a) { System.out.println(a.length); } }\n' \
    >"$app/Small.java"
maven_home=/usr/share/maven
classworlds=$(echo "$maven_home"/boot/plexus-classworlds-*.jar)

# Quartiles of the numbers on standard input: "median q1 q3".
quartiles() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "- - -"; exit }
        printf "%.1f %.1f %.1f\n", q(0.5), q(0.25), q(0.75) }
        function q(p,   i, f) { i = 1 + (NR - 1) * p; f = int(i)
            return f >= NR ? v[NR] : v[f] + (i - f) * (v[f + 1] - v[f]) }'
}

# Sets app_options (the launch options, as java takes them too), app_main
# (class and arguments), app_path (java's class path) and app_check (what
# a correct run prints or leaves) for one application.
describe_app() {
    case "$1" in
    javac)
        # javac comes from the runtime's modules; its class path is an empty
        # folder, since a folder with classes in it keeps an AOT cache off.
        app_options=""
        app_path=$app/classes
        app_main="com.sun.tools.javac.Main -d $app/out $app/Small.java"
        app_check="test -s $app/out/Small.class" ;;
    maven)
        # As Maven's own start script runs it.
        app_options="-Dclassworlds.conf=$maven_home/bin/m2.conf -Dmaven.home=$maven_home"
        app_options="$app_options -Dlibrary.jansi.path=$maven_home/lib/jansi-native"
        app_options="$app_options -Dmaven.multiModuleProjectDirectory=$app"
        app_path=$classworlds
        app_main="org.codehaus.plexus.classworlds.launcher.Launcher --version"
        app_check="" ;;
    *) echo "unknown application: $1" >&2; exit 2 ;;
    esac
}

# The VM options java needs to use the cache file by hand, as our launcher
# passes them.
by_hand_options() {
    case "$1" in
    *.aot) echo "-XX:AOTCache=$1 -Xlog:cds*=off,aot*=off" ;;
    *) echo "-XX:SharedArchiveFile=$1 -Xshare:auto -Xlog:cds*=off" ;;
    esac
}

# "median q1 q3" of one command's wall (or, with cpu, processor) times, and
# the median alone.
app_quartiles() {
    awk -v name="$1" '$2 == name { print $3 }' "$work/app-${2:-wall}.txt" | quartiles
}
app_wall() {
    app_quartiles "$1" "${2:-wall}" | cut -d ' ' -f 1
}
app_row() {
    # shellcheck disable=SC2046
    set -- "$1" "$3" $(app_quartiles "$2") $(app_quartiles "$2" cpu)
    printf '  %-38s %8s [%s-%s] %8s [%s-%s] %8s\n' "$1" "$3" "$4" "$5" "$6" "$7" "$8" "$2"
}

# Appends "ROUND NAME MILLISECONDS" of each command's processor time in
# hyperfine's JSON (one run each) to the file.
collect_cpu() {
    awk -v round="$3" '/"command":/ { split($0, quoted, "\""); name = quoted[4] }
         /"user":|"system":/ { gsub(/[ ,]/, ""); split($0, f, ":"); cpu[name] += f[2] }
         END { for (name in cpu) print round, name, cpu[name] * 1000 }' "$1" >>"$2"
}

# Rounds of one run of each command (hyperfine's -n NAME ... COMMAND ...
# words), the first round not counted; "ROUND NAME MILLISECONDS" lines of
# wall and processor time go to PREFIX-wall.txt and PREFIX-cpu.txt.
timed_rounds() {
    prefix=$1
    shift
    : >"$prefix-wall.txt"
    : >"$prefix-cpu.txt"
    round=-1
    while [ "$round" -lt "$runs" ]; do
        hyperfine --shell=none --ignore-failure --runs 1 --export-json "$prefix-round.json" \
            "$@" >/dev/null 2>&1
        if [ "$round" -ge 0 ]; then
            collect_times "$prefix-round.json" "$prefix-wall.txt" "$round"
            collect_cpu "$prefix-round.json" "$prefix-cpu.txt" "$round"
        fi
        round=$((round + 1))
    done
}

# The cache file a start made in FOLDER, named by its kind (a "-source"
# note or anything else there is no cache); empty when none is there yet.
made_cache_file() {
    find "$1" -type f \( -name '*.jsa' -o -name '*.aot' \) 2>/dev/null | sort | head -n 1
}

bench_app() {
    describe_app "$1"
    classpath_option="-classpath $app_path"
    cp "$home/bin/launcher" "$home/bin/app-cache"
    cp "$home/bin/launcher" "$home/bin/app-plain"
    "$build/tools/launchline/launchline" set "$home/bin/app-cache" \
        "$classpath_option $app_options -Djavalaunch.cache=on $app_main" >/dev/null
    "$build/tools/launchline/launchline" set "$home/bin/app-plain" \
        "$classpath_option $app_options $app_main" >/dev/null
    rm -rf "$use_cache"
    cached="env XDG_CACHE_HOME=$use_cache $home/bin/app-cache"
    plain="env XDG_CACHE_HOME=$use_cache $java -cp $app_path $app_options $app_main"
    without="env XDG_CACHE_HOME=$use_cache $home/bin/app-plain"
    training="env XDG_CACHE_HOME=$train_cache $home/bin/app-cache"
    # The AOT cache is assembled after the training start has ended: this
    # waits until it is in place (and is the next round's first preparation,
    # so that no assembly runs beside a timed run).
    made="sh -c 'while ls $train_cache/javalaunch/*.tmp >/dev/null 2>&1; do sleep 0.02; done'"
    made_and_removed="sh -c 'while ls $train_cache/javalaunch/*.tmp >/dev/null 2>&1; \
do sleep 0.02; done; rm -rf $train_cache'"
    full_training="sh -c 'XDG_CACHE_HOME=$train_cache $home/bin/app-cache >/dev/null 2>&1; \
while ls $train_cache/javalaunch/*.tmp >/dev/null 2>&1; do sleep 0.02; done'"
    # The first start makes the cache that (1) and (3) use.
    $cached >/dev/null 2>&1 || true
    while ls "$use_cache"/javalaunch/*.tmp >/dev/null 2>&1; do sleep 0.1; done
    cache_file=$(made_cache_file "$use_cache/javalaunch")
    [ -n "$cache_file" ] || { echo "$1: no cache was made" >&2; return 1; }
    by_hand="env XDG_CACHE_HOME=$use_cache $java $(by_hand_options "$cache_file") -cp $app_path"
    by_hand="$by_hand $app_options $app_main"
    for command in "$cached" "$plain" "$by_hand" "$without"; do
        rm -rf "$app/out"/*
        output=$($command 2>&1) || true
        if [ -n "$app_check" ] && ! $app_check; then
            echo "$1 did not run: $command" >&2
            return 1
        fi
        case "$1:$output" in
        maven:*"Apache Maven"*|javac:) ;;
        *) echo "$1 said: $output ($command)" >&2; return 1 ;;
        esac
    done

    timed_rounds "$work/app" -n cached -n plain -n by_hand -n without -n training \
        -n full_training --prepare "$made" --prepare true --prepare true --prepare true \
        --prepare "rm -rf $train_cache" --prepare "$made_and_removed" \
        "$cached" "$plain" "$by_hand" "$without" "$training" "$full_training"

    mem_cached=$(peak_memory "$cached")
    mem_plain=$(peak_memory "$plain")
    mem_by_hand=$(peak_memory "$by_hand")
    mem_without=$(peak_memory "$without")
    echo
    echo "$1 on $jdk: $runs interleaved runs each, median [quartiles]"
    printf '  %-38s %25s %25s %8s\n' "" "wall ms" "CPU ms" "peak KiB"
    app_row "(1) ours with the cache" cached "$mem_cached"
    app_row "(2) plain java" plain "$mem_plain"
    app_row "(3) java with the same cache" by_hand "$mem_by_hand"
    app_row "(4) ours without the cache" without "$mem_without"
    app_row "(5) ours, first (training) start" training ""
    app_row "(6) first start until the cache is made" full_training ""
    echo "  per-round ratios, median (min, max):"
    for pair in 1/2:cached:plain 1/3:cached:by_hand 4/2:without:plain 5/2:training:plain \
        6/2:full_training:plain; do
        label=${pair%%:*}
        peers=${pair#*:}
        echo "  $label wall $(round_ratios "$work/app-wall.txt" "${peers%%:*}" "${peers#*:}")," \
            "CPU $(round_ratios "$work/app-cpu.txt" "${peers%%:*}" "${peers#*:}")"
    done
    awk -v mc="$mem_cached" -v mp="$mem_plain" -v mh="$mem_by_hand" -v mw="$mem_without" 'BEGIN {
        printf "  memory 1/2 %.3f, 1/3 %.3f, 4/2 %.3f\n", mc / mp, mc / mh, mw / mp
    }'
    echo "  cache on disk: $(du -k "$cache_file" | cut -f 1) KiB ($(basename "$cache_file"))"
}

for name in $apps; do
    bench_app "$name"
done

# ---- Per-jar and per-file work ---------------------------------------------
# The calls of the stat family and the folder reads one run of the
# command makes, its children included: "N stat, M getdents".
count_calls() {
    if ! command -v strace >/dev/null 2>&1; then
        echo "strace missing"
        return
    fi
    # shellcheck disable=SC2086
    strace -f -c -o "$work/strace.txt" $1 >/dev/null 2>&1 || true
    awk '$NF ~ /^(stat|lstat|fstat|newfstatat|statx|stat64|lstat64|fstatat64)$/ { s += $4 }
         $NF ~ /^getdents/ { d += $4 }
         END { printf "%d stat, %d getdents", s, d }' "$work/strace.txt"
}

# A class path lib/* of COUNT jars (JAR_COUNT, 5000 by default; empty
# skips it): our launcher against java with the same runtime, class path
# and options, the class-data cache off (against plain java) and on
# (against java given the same cache file by hand). The class is in a jar
# of its own in front of lib/*, whose jars hold only a manifest: java
# lists a folder in the system's order, the adapter sorts it, so with the
# class among them each would open a different number of jars before it.
bench_wildcard_jars() {
    count=$1
    place="$work/jars-$count"
    rm -rf "$place"
    mkdir -p "$place/lib" "$place/empty"
    "$jdk/bin/jar" --create --file "$place/trivial.jar" -C "$home/classes" .
    "$jdk/bin/jar" --create --file "$place/filler.jar" -C "$place/empty" .
    i=1
    while [ "$i" -le "$count" ]; do
        cp "$place/filler.jar" "$place/lib/filler-$i.jar"
        i=$((i + 1))
    done
    cp "$home/bin/launcher" "$home/bin/jars-plain"
    cp "$home/bin/launcher" "$home/bin/jars-cache"
    "$launchline" set "$home/bin/jars-plain" \
        "-classpath $place/trivial.jar;$place/lib/* TrivialApplication" >/dev/null
    "$launchline" set "$home/bin/jars-cache" \
        "-classpath $place/trivial.jar;$place/lib/* -Djavalaunch.cache=on TrivialApplication" \
        >/dev/null
    cache="$place/cache"
    ours_on="env XDG_CACHE_HOME=$cache $home/bin/jars-cache"
    $ours_on >/dev/null 2>&1 || true
    while ls "$cache"/javalaunch/*.tmp >/dev/null 2>&1; do sleep 0.1; done
    cache_file=$(made_cache_file "$cache/javalaunch")
    # The commands' "*" is for the class path, never the shell's.
    set -f
    class_path="$place/trivial.jar:$place/lib/*"
    set -- ours_off "env XDG_CACHE_HOME=$cache $home/bin/jars-plain" \
        java_off "env XDG_CACHE_HOME=$cache $java -cp $class_path TrivialApplication"
    if [ -n "$cache_file" ]; then
        set -- "$@" ours_on "$ours_on" java_on \
            "env XDG_CACHE_HOME=$cache $java $(by_hand_options "$cache_file") -cp $class_path \
TrivialApplication"
    else
        echo "lib/* of $count jars on $jdk: no cache was made, so no row with it" >&2
    fi
    names=""
    commands=""
    while [ "$#" -gt 0 ]; do
        $2 2>&1 | grep -q "Hello from TrivialApplication" ||
            { echo "no greeting from: $2" >&2; set +f; return 1; }
        names="$names $1"
        commands="$commands
$2"
        shift 2
    done
    echo
    echo "lib/* of $count jars on $jdk: $runs interleaved runs each, median [quartiles]"
    # One command a line, each run as its words.
    old_ifs=$IFS
    IFS='
'
    # shellcheck disable=SC2046,SC2086
    timed_rounds "$work/jars" $(for name in $names; do printf -- '-n\n%s\n' "$name"; done) \
        $commands
    IFS=$old_ifs
    printf '  %-38s %25s %25s\n' "" "wall ms" "CPU ms"
    for name in $names; do
        # shellcheck disable=SC2046
        set -- $(awk -v n="$name" '$2 == n { print $3 }' "$work/jars-wall.txt" | quartiles) \
            $(awk -v n="$name" '$2 == n { print $3 }' "$work/jars-cpu.txt" | quartiles)
        printf '  %-38s %8s [%s-%s] %8s [%s-%s]\n' "$name" "$@"
    done
    echo "  per-round ratios, median (min, max); aim: at most 1.03"
    echo "  cache off, ours/java: wall $(round_ratios "$work/jars-wall.txt" ours_off java_off)," \
        "CPU $(round_ratios "$work/jars-cpu.txt" ours_off java_off)"
    echo "  system calls of one run: ours $(count_calls "$home/bin/jars-plain"); java" \
        "$(count_calls "$java -cp $class_path TrivialApplication")"
    if [ -n "$cache_file" ]; then
        echo "  cache on, ours/java with it: wall" \
            "$(round_ratios "$work/jars-wall.txt" ours_on java_on)," \
            "CPU $(round_ratios "$work/jars-cpu.txt" ours_on java_on)"
    fi
    set +f
    rm -rf "$place" "$home/bin/jars-plain" "$home/bin/jars-cache"
}

# The single file's later start with COUNT embedded files (EMBEDDED_COUNT,
# 1000 by default; empty skips it), carried as one --data folder beside
# the class, against the small folder of the same files: the later start
# checks its files' record before the VM is created.
bench_embedded_files() {
    count=$1
    place="$work/embedded-$count"
    rm -rf "$place"
    mkdir -p "$place/data"
    i=1
    while [ "$i" -le "$count" ]; do
        echo "$i" >"$place/data/file-$i.txt"
        i=$((i + 1))
    done
    "$jdk/bin/jar" --create --file "$place/trivial.jar" -C "$home/classes" .
    bundle_apps="--data $place/data $place/trivial.jar"
    bundle_pair "$place" "$build/adapter/libjavai.so" ""
    bundle_apps=""
    folder="env XDG_CACHE_HOME=$place/cache $place/folder/bin/trivial"
    later="env XDG_CACHE_HOME=$place/cache $place/single"
    for command in "$folder" "$later"; do
        $command | grep -q "Hello from TrivialApplication" ||
            { echo "no greeting from: $command" >&2; return 1; }
    done
    timed_rounds "$work/embedded" -n folder -n later "$folder" "$later"
    echo
    echo "single file with $count embedded files on $jdk: $runs interleaved runs each"
    echo "  median wall ms: folder $(awk '$2 == "folder" { print $3 }' "$work/embedded-wall.txt" |
        median), later start $(awk '$2 == "later" { print $3 }' "$work/embedded-wall.txt" | median)"
    echo "  later/folder wall $(round_ratios "$work/embedded-wall.txt" later folder)," \
        "$(round_differences "$work/embedded-wall.txt" later folder)"
    echo "  system calls of one later start: $(count_calls "$later"); folder $(count_calls "$folder")"
    rm -rf "$place"
}

for count in ${JAR_COUNT-5000}; do
    bench_wildcard_jars "$count"
done
for count in ${EMBEDDED_COUNT-1000}; do
    bench_embedded_files "$count"
done
