# The two entry points: `make run` shows a launch, `make test` runs every test.
HOST_PACKAGES := cmake g++ make googletest libgtest-dev openjdk-17-jdk-headless

.PHONY: run test deps host

deps:
	sh scripts/install-deps.sh $(HOST_PACKAGES)

host: deps
	cmake --preset host
	cmake --build --preset host -j2

run: host
	sh scripts/run-demo.sh build/host

test: host
	ctest --preset host -j2
