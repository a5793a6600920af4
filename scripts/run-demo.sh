#!/bin/sh
# Lays out a runtime home whose bin directory holds the launcher and the
# adapter runtime library and whose classes directory holds
# TrivialApplication, links the home's VM library directory to an installed
# JDK (JAVA_HOME, else the JDK of the javac on PATH), and runs the shipped
# command line from there: the launcher finds the runtime from its own
# location and TrivialApplication greets from a real JVM.
set -eu

build=${1:-build/host}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
jdk=${JAVA_HOME:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}

vm_place=""
for place in lib/server lib/client lib/amd64/server jre/lib/server jre/lib/amd64/server; do
    if [ -f "$jdk/$place/libjvm.so" ]; then
        vm_place=$place
        break
    fi
done
if [ -z "$vm_place" ]; then
    echo "no Java VM library found under $jdk" >&2
    exit 1
fi

home="$build/demo/runtime"
rm -rf "$home"
mkdir -p "$home/bin" "$home/classes" "$home/$(dirname "$vm_place")"
cp "$build/launcher/launcher" "$home/bin/launcher"
cp "$build/runtimes/adapter/libjavai.so" "$home/bin/libjavai.so"
ln -s "$jdk/$vm_place" "$home/$vm_place"
"$jdk/bin/javac" --release 8 -Xlint:-options -d "$home/classes" \
    "$source_dir/examples/TrivialApplication.java"

echo "Running $home/bin/launcher on the VM of $jdk:"
status=0
"$home/bin/launcher" || status=$?
echo "The launcher ended with status $status (a completed launch ends with 1)."
