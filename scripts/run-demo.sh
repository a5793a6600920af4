#!/bin/sh
# Runs the shipped command line on a real JVM: lays out a runtime home for
# the built launcher, linked to an installed JDK (JAVA_HOME, else the JDK of
# the javac on PATH), and starts the launcher from the home's bin directory.
# It finds the runtime from its own location and TrivialApplication greets.
set -eu

build=${1:-build/host}
jdk=${JAVA_HOME:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}
home="$build/demo/runtime"
sh "$(dirname "$0")/lay-out-home.sh" "$build" "$home" "$jdk"

echo "Running $home/bin/launcher on the VM of $jdk:"
status=0
"$home/bin/launcher" || status=$?
echo "The launcher ended with status $status (a completed launch ends with 1)."
