#!/bin/sh
# Lays out a runtime home with the launcher and the recording runtime in its
# bin directory, runs the launcher from there (it finds the runtime from its
# own location) and shows what the runtime received.
set -eu

build=${1:-build/host}
home="$build/demo/runtime"
rm -rf "$home"
mkdir -p "$home/bin" "$home/lib" "$home/classes"
cp "$build/launcher/launcher" "$home/bin/launcher"
cp "$build/runtimes/recording/librecording_runtime.so" "$home/bin/libjavai.so"
report="$build/demo/report.txt"
rm -f "$report"

status=0
RECORDING_RUNTIME_REPORT="$report" "$home/bin/launcher" || status=$?
echo "What the runtime received:"
sed 's/^/  /' "$report"
echo "The launcher ended with status $status (a completed launch ends with 1)."
