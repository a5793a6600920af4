#!/bin/sh
# The source lines the fuzz corpora reach: each target runs once over its
# seeds and over what fuzz runs kept in build/sanitize/tests/fuzz/work,
# built with source coverage, and llvm-cov reports the code it drives.
set -eu
cd "$(dirname "$0")/.."

tree=build/fuzz-coverage
profiles=$tree/profiles
cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage -j2 --target fuzz_command_line fuzz_option_values \
    fuzz_version fuzz_discovery fuzz_adapter_options fuzz_launchline_reader >/dev/null
rm -rf "$profiles"
mkdir -p "$profiles"

# target, then the sources it is there to exercise (files it only touches
# in part, such as the option table for the values target, show partial
# figures by nature)
report() {
    target=$1
    shift
    corpora="tests/fuzz/corpus/$target"
    [ -d "build/sanitize/tests/fuzz/work/$target/corpus" ] &&
        corpora="$corpora build/sanitize/tests/fuzz/work/$target/corpus"
    # shellcheck disable=SC2086
    LLVM_PROFILE_FILE="$profiles/$target.profraw" ASAN_OPTIONS=detect_leaks=0 \
        "$tree/tests/fuzz/$target" -runs=0 -close_fd_mask=3 $corpora 2>"$profiles/$target.log" ||
        { cat "$profiles/$target.log" >&2; exit 1; }
    inputs=$(sed -n 's/.*INITED.* corp: \([0-9]*\)\/.*/\1/p' "$profiles/$target.log")
    llvm-profdata merge -o "$profiles/$target.profdata" "$profiles/$target.profraw"
    echo "== $target (${inputs:-?} corpus inputs)"
    llvm-cov report "$tree/tests/fuzz/$target" -instr-profile="$profiles/$target.profdata" "$@"
}

report fuzz_command_line cmdline/split.cpp cmdline/options.cpp cmdline/properties.cpp
report fuzz_option_values cmdline/options.cpp
report fuzz_version discovery/version.cpp
report fuzz_discovery discovery/registry.cpp discovery/ownpath.cpp discovery/version.cpp \
    discovery/paths.cpp os/host/registry.cpp
report fuzz_adapter_options adapter/vm_options.cpp
report fuzz_launchline_reader tools/launchline/line/field.cpp tools/launchline/line/field_image.cpp \
    tools/launchline/image/pe.cpp tools/launchline/line/explain.cpp
