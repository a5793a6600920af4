# The two entry points: `make run` shows a launch, `make test` runs every test.
HOST_PACKAGES := cmake g++ make googletest libgtest-dev openjdk-17-jdk-headless valgrind
# The Windows builds (MinGW-w64, both widths) and the Wine suite: Wine's
# 64-bit loader, its fonts for the message boxes, and an X server without
# a screen.
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 fonts-wine xvfb

.PHONY: run test deps windows-deps host windows

deps:
	sh scripts/install-deps.sh $(HOST_PACKAGES)

windows-deps:
	sh scripts/install-deps.sh $(WINDOWS_PACKAGES)

host: deps
	cmake --preset host
	cmake --build --preset host -j2

# build/win32 (the PE32 product) and build/win64.
windows: windows-deps
	cmake --preset win32
	cmake --build --preset win32 -j2
	cmake --preset win64
	cmake --build --preset win64 -j2

run: host
	sh scripts/run-demo.sh build/host

# The host tree's tests include the checks on the Windows artifacts and the
# end-to-end suite under Wine, so all three trees are built first, and the
# Windows packages are there before the host tree is configured (it looks
# for Wine and Xvfb).
test: windows-deps
	$(MAKE) host windows
	ctest --preset host -j2
