# The two entry points: `make run` shows a launch, `make test` runs every test.
# What a Swing window of the bundle test needs of X and fonts (Xvfb comes
# with the Windows packages).
SWING_PACKAGES := libxext6 libxi6 libxrender1 libxtst6 fontconfig fonts-dejavu-core
# launchline installer's wixl, and msitools to read its packages back.
INSTALLER_PACKAGES := wixl msitools
# Maven, which the real-JVM suite bundles as a folder and runs beside its own mvn.
MAVEN_PACKAGES := maven
# zlib, which packs and unpacks a single file's embedded files.
HOST_PACKAGES := cmake g++ make googletest libgtest-dev openjdk-17-jdk-headless valgrind \
  zlib1g-dev $(SWING_PACKAGES) $(INSTALLER_PACKAGES) $(MAVEN_PACKAGES)
# The Windows builds (MinGW-w64, both widths) and the Wine suite: Wine's
# 64-bit loader, its fonts for the message boxes, and an X server without
# a screen; zlib for both MinGW widths.
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 fonts-wine \
  xvfb
# The sanitizer tree and the fuzz targets: clang, its sanitizer and libFuzzer
# runtimes, llvm-symbolizer for readable reports, and clang-tidy for the
# dialect's checks.
SANITIZE_PACKAGES := clang libclang-rt-dev llvm clang-tidy
# The release archive and its checks, and the signing flow's test.
DIST_PACKAGES := zip unzip openssl osslsigncode
# How long `make fuzz` runs each fuzz target; `make test` gives each 60 s.
FUZZ_SECONDS ?= 600

.PHONY: run test fuzz fuzz-coverage deps windows-deps wine32 sanitize-deps dist-deps host windows \
  sanitize dist

deps:
	sh scripts/install-deps.sh $(HOST_PACKAGES)

windows-deps:
	sh scripts/install-deps.sh $(WINDOWS_PACKAGES)

# 32-bit Wine for the Wine suites' runs of the 32-bit build, unpacked into
# build/wine32 and run under qemu's i386 emulator (scripts/setup-wine32.sh).
# Status 3 says it cannot be had here (not root, no binfmt_misc): the suites
# then skip those runs and say why.
wine32: windows-deps
	sh scripts/setup-wine32.sh build/wine32 || [ $$? -eq 3 ]

sanitize-deps:
	sh scripts/install-deps.sh $(SANITIZE_PACKAGES)

dist-deps:
	sh scripts/install-deps.sh $(DIST_PACKAGES)

host: deps
	cmake --preset host
	cmake --build --preset host -j2

# build/win32 (the PE32 product) and build/win64.
windows: windows-deps
	cmake --preset win32
	cmake --build --preset win32 -j2
	cmake --preset win64
	cmake --build --preset win64 -j2

# build/sanitize: the host tree again, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets.
sanitize: deps sanitize-deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j2

# build/dist/javalaunch.zip: stripped Release programs of both Windows
# widths and of this host, with dist/USAGE.txt.
dist: deps windows-deps dist-deps
	sh scripts/make-dist.sh

run: host
	sh scripts/run-demo.sh build/host

# The host tree's tests include the checks on the Windows artifacts and the
# end-to-end suite under Wine, so the Windows trees are built first, and the
# Windows packages are there before the host tree is configured (it looks
# for Wine and Xvfb), as is 32-bit Wine for the 32-bit build's runs. The
# sanitizer tree then runs the host tests again and each fuzz target for a
# minute. The archive is made before the host tests, which check it.
test: windows-deps wine32 sanitize-deps dist-deps
	$(MAKE) host windows sanitize dist
	ctest --preset host -j2
	ctest --preset sanitize -j2

# Each fuzz target for FUZZ_SECONDS, from its seeds and what earlier runs
# kept in build/sanitize/tests/fuzz/work.
fuzz: sanitize
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset sanitize -L fuzz -j2 \
	  --timeout $$(($(FUZZ_SECONDS) + 300))

# The source lines each fuzz target's corpus reaches (after `make fuzz`,
# the corpora it grew are included).
fuzz-coverage: deps sanitize-deps
	sh scripts/fuzz-coverage.sh
