#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is
# missing. Installing needs root; without it the missing names are listed.
#
# Another apt-get or dpkg may be running (an unattended upgrade, a second
# install step): the script waits for it, at most INSTALL_LOCK_WAIT seconds
# (600), saying once what holds the lock, and then gives up naming it.
# INSTALL_LOCK_FILES replaces the list of lock files watched (for tests).
set -eu

packages="$*"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$missing (run as root to install them)" >&2
    exit 1
fi

lock_files=${INSTALL_LOCK_FILES:-"/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock"}
lock_wait=${INSTALL_LOCK_WAIT:-600}

# Prints "NAME (process PID)" for the first process other than this one
# that has one of the lock files open; apt and dpkg keep them open only
# while they hold them. Prints nothing when none does.
lock_holder() {
    for lock in $lock_files; do
        fd=$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$lock" ! -path "/proc/$$/*" -print -quit 2>/dev/null) || true
        [ -n "$fd" ] || continue
        pid=${fd#/proc/}
        pid=${pid%%/*}
        echo "$(cat "/proc/$pid/comm" 2>/dev/null || echo unknown) (process $pid)"
        return 0
    done
}

# Returns once no process holds a lock, or fails after $lock_wait seconds.
wait_for_package_locks() {
    waited=0
    said=""
    while holder=$(lock_holder) && [ -n "$holder" ]; do
        if [ "$waited" -ge "$lock_wait" ]; then
            echo "the package manager is still locked by $holder after ${lock_wait} s; install$missing when it is done" >&2
            return 1
        fi
        [ -n "$said" ] || echo "waiting for $holder to release the package manager's lock (at most ${lock_wait} s)" >&2
        said=yes
        sleep 1
        waited=$((waited + 1))
    done
}

export DEBIAN_FRONTEND=noninteractive
wait_for_package_locks
# A holder that starts between the check and apt-get: apt waits for the
# dpkg lock itself, for the same bound.
apt-get -o DPkg::Lock::Timeout="$lock_wait" update -q
wait_for_package_locks
# shellcheck disable=SC2086
apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y -q --no-install-recommends $missing
