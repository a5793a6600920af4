#!/bin/sh
# Lays out a runtime home for the launcher: bin/ holds the launcher and the
# adapter runtime library, classes/ holds TrivialApplication compiled by the
# JDK, and the home's VM library directory is a link into the JDK, so the
# adapter finds the JDK's VM there and the VM finds its own home.
#
#   lay-out-home.sh BUILD-DIR HOME JDK
set -eu

build=$1
home=$2
jdk=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)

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

rm -rf "$home"
mkdir -p "$home/bin" "$home/classes" "$home/$(dirname "$vm_place")"
cp "$build/launcher/launcher" "$home/bin/launcher"
cp "$build/adapter/libjavai.so" "$home/bin/libjavai.so"
ln -s "$jdk/$vm_place" "$home/$vm_place"
"$jdk/bin/javac" --release 8 -Xlint:-options -d "$home/classes" \
    "$source_dir/examples/TrivialApplication.java"
