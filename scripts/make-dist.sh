#!/bin/sh
# Builds the three release trees (stripped Release programs) and packs
# them with dist/USAGE.txt into build/dist/javalaunch.zip:
#   javalaunch/USAGE.txt
#   javalaunch/win32/   launcher.exe launcher-console.exe launcher-service.exe javai.dll
#                       [launchline.exe]
#   javalaunch/win64/   the same, 64-bit
#   javalaunch/linux-ARCH/ launcher launcher-console libjavai.so launchline
set -eu
cd "$(dirname "$0")/.."

for preset in release-host release-win32 release-win64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j2
done

output=build/dist
staging="$output/javalaunch"
rm -rf "$output"
mkdir -p "$staging"
cp dist/USAGE.txt "$staging/"
for tree in win32 win64 "linux-$(uname -m)"; do
    case "$tree" in
    linux-*) release=build/release-host/release ;;
    *) release="build/release-$tree/release" ;;
    esac
    mkdir "$staging/$tree"
    cp -p "$release"/* "$staging/$tree/"
done

# -D: no directory entries, -X: no owner ids or extra times.
(cd "$output" && zip -q -r -D -X javalaunch.zip javalaunch)
echo "build/dist/javalaunch.zip:"
(cd "$staging" && find . -type f | sort | xargs ls -l | awk '{ print "  " $5 "  " $9 }')
ls -l "$output/javalaunch.zip" | awk '{ print "archive: " $5 " bytes" }'
