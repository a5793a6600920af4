#!/bin/sh
# setup-wine32.sh [DIRECTORY]
#
# Makes 32-bit Windows programs runnable for the Wine suite on a kernel that
# cannot execute 32-bit code itself: Debian's own 32-bit Wine, of the same
# version as the installed wine64, unpacked into DIRECTORY/sysroot, and
# qemu's user-mode i386 emulator, unpacked into DIRECTORY/qemu and
# registered with binfmt_misc for i386 ELF programs. DIRECTORY is
# build/wine32 when not given.
#
# Nothing is installed into the system: both are resolved by apt with
# private configurations under DIRECTORY/apt (their own source lists for the
# mirror the system's sources name, lists, caches and an empty dpkg status),
# fetched with apt-get download and unpacked with dpkg-deb -x. Installing
# wine32:i386 itself would upgrade about a hundred amd64 packages.
#
# Run as root; running it again redoes only what is missing.
# Status: 0 ready, 1 failed, 3 impossible here (not root, no binfmt_misc).
set -eu

directory=$(realpath -m "${1:-build/wine32}")
sysroot="$directory/sysroot"
qemu_root="$directory/qemu"
apt_root="$directory/apt"
interpreter="$qemu_root/usr/bin/qemu-i386"
binfmt=/proc/sys/fs/binfmt_misc
entry_name=wine32-i386

# The i386 packages winex11 and the launcher's message boxes need beyond
# the closure of the two Wine packages.
x_libraries="libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxinerama1 libxcomposite1"
# bookworm's qemu 7.2 puts trap number -1 into signal frames and Wine
# misreads every page fault; the next release's emulator does not.
qemu_suite=trixie

say() {
    echo "setup-wine32: $*" >&2
}

impossible() {
    say "32-bit Wine cannot be set up here: $*"
    exit 3
}

# ---------------------------------------------------------------------------
# binfmt_misc

entry_is_ours() {
    [ -r "$binfmt/$entry_name" ] || return 1
    grep -qx enabled "$binfmt/$entry_name" &&
        grep -qx "interpreter $interpreter" "$binfmt/$entry_name" &&
        grep -q '^flags: .*F' "$binfmt/$entry_name" &&
        grep -q '^flags: .*P' "$binfmt/$entry_name"
}

mount_binfmt() {
    [ -w "$binfmt/register" ] && return 0
    grep -qw binfmt_misc /proc/filesystems ||
        impossible "the kernel has no binfmt_misc (binfmt_misc is not in /proc/filesystems)"
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        impossible "binfmt_misc cannot be mounted on $binfmt"
}

# i386 ELF executables and shared objects (e_type 2 or 3, e_machine 3), any
# OS ABI byte. P keeps argv[0] as Wine set it; F opens the emulator now, so
# it serves every mount namespace and Wine's re-executions alike.
register_entry() {
    case "$interpreter" in
    *:*) say "the emulator's path holds ':', which binfmt_misc cannot take: $interpreter"; exit 1 ;;
    esac
    [ -e "$binfmt/$entry_name" ] && printf '%s' -1 >"$binfmt/$entry_name"
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":$entry_name:M::$magic:$mask:$interpreter:FP" >"$binfmt/register"
    entry_is_ours || { say "binfmt_misc did not take the entry $entry_name"; exit 1; }
}

# ---------------------------------------------------------------------------
# Private apt configurations

# "URI SUITE SIGNED-BY" for every deb source of the system that carries the
# main component; SIGNED-BY is "-" when the source names no key file.
system_sources() {
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$list" ] || continue
        awk '$1 == "deb" {
            key = "-"; i = 2
            if ($2 ~ /^\[/) {
                for (; i <= NF; i++) {
                    if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
                    if ($i ~ /\]$/) { i++; break }
                }
            }
            uri = $i; suite = $(i + 1)
            for (j = i + 2; j <= NF; j++) if ($j == "main") print uri, suite, key
        }' "$list"
    done
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -r "$list" ] || continue
        awk 'function flush(   u, s, n, m, k, i, j) {
                if (types ~ /(^| )deb( |$)/ && components ~ /(^| )main( |$)/ && enabled != "no") {
                    n = split(uris, u, " "); m = split(suites, s, " ")
                    k = key ~ /^\// ? key : "-"
                    for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], k
                }
                types = uris = suites = components = key = enabled = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^[ \t]/ { next }
            {
                field = tolower($1); sub(/:$/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types") types = value
                else if (field == "uris") uris = value
                else if (field == "suites") suites = value
                else if (field == "components") components = value
                else if (field == "signed-by") key = value
                else if (field == "enabled") enabled = tolower(value)
            }
            END { flush() }' "$list"
    done
}

# Writes an apt configuration under $1 for the sources in the file $2
# ("URI SUITE SIGNED-BY" lines) and the architectures $3.
write_apt_config() {
    config="$1"
    mkdir -p "$config/lists/partial" "$config/cache/archives/partial" "$config/debs"
    # apt downloads as its own unprivileged user where it can write.
    if id _apt >/dev/null 2>&1; then chown _apt "$config/debs"; fi
    : >"$config/status"
    : >"$config/sources.list"
    while read -r uri suite key; do
        options="arch=$3"
        [ "$key" = "-" ] || options="$options signed-by=$key"
        echo "deb [$options] $uri $suite main" >>"$config/sources.list"
    done <"$2"
    cat >"$config/apt.conf" <<EOF
Dir::Etc::SourceList "$config/sources.list";
Dir::Etc::SourceParts "$config/no-parts";
Dir::State::Lists "$config/lists";
Dir::State::Status "$config/status";
Dir::Cache "$config/cache";
APT::Architecture "amd64";
APT::Architectures { "amd64"; "i386"; };
APT::Get::List-Cleanup "false";
EOF
    mkdir -p "$config/no-parts"
}

private_apt() {
    config="$1"
    shift
    APT_CONFIG="$config/apt.conf" apt-get -q -o Debug::NoLocking=1 "$@"
}

codename() {
    # shellcheck source=/dev/null
    . /etc/os-release
    echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}"
}

# ---------------------------------------------------------------------------
# The sysroot

# Packages (NAME:ARCH=VERSION) an install of $@ would bring onto an empty
# system: the closure, as apt resolves it.
closure() {
    private_apt "$apt_root/wine" install --simulate --no-install-recommends "$@" |
        awk '$1 == "Inst" && match($0, /\[[a-z0-9]+\]\)/) {
            n = $2; sub(/:.*/, "", n); v = $3; sub(/^\(/, "", v)
            print n ":" substr($0, RSTART + 1, RLENGTH - 3) "=" v
        }'
}

# Downloads the packages named on stdin (NAME:ARCH=VERSION) into $1/debs and
# unpacks those of the architectures $3 (a "|" list) into $2.
fetch_and_unpack() {
    config="$1"
    target="$2"
    architectures="|$3|"
    packages=$(cat)
    # shellcheck disable=SC2086
    (cd "$config/debs" && private_apt "$config" download $packages >&2)
    for package in $packages; do
        name=${package%%:*}
        rest=${package#*:}
        arch=${rest%%=*}
        version=${rest#*=}
        case "$architectures" in *"|$arch|"*) ;; *) continue ;; esac
        # apt-get download names files NAME_VERSION_ARCH.deb, the epoch's
        # colon written %3a.
        file="$config/debs/${name}_$(echo "$version" | sed 's/:/%3a/')_$arch.deb"
        [ -f "$file" ] || { say "apt-get download left no $file"; exit 1; }
        dpkg-deb -x "$file" "$target"
    done
}

build_sysroot() {
    wine_version="$1"
    system_sources | awk -v c="$(codename)" '$2 == c || $2 == c "-updates" || $2 == c "-security"' |
        sort -u >"$directory/sources.wine"
    [ -s "$directory/sources.wine" ] ||
        { say "no Debian $(codename) source with main in the system's apt sources"; exit 1; }
    write_apt_config "$apt_root/wine" "$directory/sources.wine" amd64,i386
    private_apt "$apt_root/wine" update >&2

    staging="$directory/sysroot.new"
    rm -rf "$staging"
    mkdir -p "$staging"
    wanted="wine32:i386=$wine_version wine32-preloader:i386=$wine_version"
    for library in $x_libraries; do wanted="$wanted $library:i386"; done
    # shellcheck disable=SC2086
    closure $wanted >"$directory/closure"
    grep -q "^wine32:i386=" "$directory/closure" ||
        { say "apt resolved no wine32:i386 $wine_version"; exit 1; }
    # amd64 members of the closure serve the host, not the i386 loader.
    fetch_and_unpack "$apt_root/wine" "$staging" "i386|all" <"$directory/closure"

    # The i386 loader must find the sysroot's libraries, not the host's
    # /lib32 ones.
    mkdir -p "$staging/etc"
    printf '%s\n' /lib/i386-linux-gnu /usr/lib/i386-linux-gnu >"$staging/etc/ld.so.conf"
    ldconfig -r "$staging"
    # Debian's 32-bit user32.dll imports zlib1.dll, which Wine looks for
    # among its own DLLs.
    cp "$staging/usr/i686-w64-mingw32/lib/zlib1.dll" \
        "$staging/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"

    echo "$wine_version" >"$staging/.wine-version"
    rm -rf "$sysroot" "$apt_root/wine/debs"
    mv "$staging" "$sysroot"
}

fetch_emulator() {
    mirror=$(awk -v c="$(codename)" '$2 == c { print $1, "'$qemu_suite'", $3; exit }' \
        "$directory/sources.wine")
    [ -n "$mirror" ] || { say "no Debian $(codename) source to take the $qemu_suite suite from"; exit 1; }
    echo "$mirror" >"$directory/sources.qemu"
    write_apt_config "$apt_root/qemu" "$directory/sources.qemu" amd64
    private_apt "$apt_root/qemu" update >&2
    version=$(private_apt "$apt_root/qemu" install --simulate qemu-user 2>/dev/null |
        awk '$1 == "Inst" && $2 == "qemu-user" { v = $3; sub(/^\(/, "", v); print v }')
    [ -n "$version" ] || { say "no qemu-user in $qemu_suite"; exit 1; }
    unpacked="$directory/qemu.new"
    rm -rf "$qemu_root" "$unpacked"
    mkdir -p "$unpacked"
    # The emulator is linked statically: the package alone serves, and of
    # its emulators only the i386 one is kept.
    echo "qemu-user:amd64=$version" | fetch_and_unpack "$apt_root/qemu" "$unpacked" amd64
    [ -x "$unpacked/usr/bin/qemu-i386" ] ||
        { say "the qemu-user package holds no usr/bin/qemu-i386"; exit 1; }
    mkdir -p "$(dirname "$interpreter")"
    mv "$unpacked/usr/bin/qemu-i386" "$interpreter"
    rm -rf "$unpacked" "$apt_root/qemu/debs"
}

# ---------------------------------------------------------------------------

[ "$(id -u)" -eq 0 ] || impossible "it needs root (binfmt_misc registration); run as root: sh scripts/setup-wine32.sh"

wine_version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) ||
    { say "wine64 is not installed (make windows-deps installs it)"; exit 1; }

mount_binfmt
mkdir -p "$directory"
if [ "$(cat "$sysroot/.wine-version" 2>/dev/null)" != "$wine_version" ]; then
    say "unpacking 32-bit Wine $wine_version into $sysroot"
    build_sysroot "$wine_version"
fi
if [ ! -x "$interpreter" ]; then
    say "unpacking qemu-user from $qemu_suite into $qemu_root"
    [ -s "$directory/sources.wine" ] ||
        system_sources | awk -v c="$(codename)" '$2 == c' | sort -u >"$directory/sources.wine"
    fetch_emulator
    # The entry holds the emulator it was given open: give it the new one.
    register_entry
fi
entry_is_ours || register_entry
say "ready: $sysroot, i386 programs through $interpreter"
