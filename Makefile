# User entry points. Everything builds through the CMake presets.
.PHONY: all deps configure build test test-default test-package test-sanitize test-tsan test-fuzz test-soak test-format soak demo bench package format clean

JOBS ?= $(shell nproc)
# Seconds of each fuzz target's run: a short pass here, a longer one in CI (.ci/run).
FUZZ_SECONDS ?= 10
# Tests at once: twice the jobs, since many of them (the server's above all, one at a time on
# its fixed ports) wait more than they compute.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
# The test builds treat warnings as errors, as CI does; WERROR=OFF builds through them.
WERROR ?= ON
# The C++ sources clang-format keeps: the shared folders and every program of the list in
# CMakeLists.txt (TOOLS_PROGRAMS), so that a new program's folder is in without more.
PROGRAMS := $(shell awk '/^set[(]TOOLS_PROGRAMS/ { f = 1 } f { print } f && /[)]/ { exit }' \
    CMakeLists.txt | sed 's/set[(]TOOLS_PROGRAMS//; s/[)].*//' | tr -s ' \n' '  ')
FORMAT_DIRS := common kelvowire tools tests bench fuzz $(PROGRAMS)
FIND_SOURCES = test -n "$(PROGRAMS)" && find $(FORMAT_DIRS) \( -name '*.cpp' -o -name '*.h' \) -print0

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

test-default: deps
	cmake --preset default -DTOOLS_WERROR=$(WERROR)
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(TEST_JOBS)

test-package: test-default
	tools/package-check.sh build/default

test-sanitize: deps
	cmake --preset sanitize -DTOOLS_WERROR=$(WERROR)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(TEST_JOBS)

# The tests labelled tsan (threaded code) under ThreadSanitizer; the build makes only those.
test-tsan: deps
	cmake --preset tsan -DTOOLS_WERROR=$(WERROR)
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

test-fuzz: deps
	cmake --preset fuzz -DTOOLS_WERROR=$(WERROR)
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# The server's load and fault soak: `make soak` runs the long form (a 30 GB tool output,
# a 5 GiB upload); `make test` runs the short one.
test-soak: test-default
	build/default/tests-bin/kelvoserver_soak

soak: build
	KELVOSERVER_SOAK=long build/default/tests-bin/kelvoserver_soak

# A check, not a rewrite: the files that `make format` would change are named, and the run fails.
test-format: deps
	$(FIND_SOURCES) | xargs -0 -r clang-format --dry-run --Werror

test: test-format test-default test-package test-soak test-sanitize test-tsan test-fuzz

# The build's own output goes to a log so that the demo shows what a user looks at.
demo: deps
	@mkdir -p build
	@echo "Building (log in build/demo-build.log) ..."
	@{ cmake --preset default && cmake --build --preset default -j $(JOBS); } > build/demo-build.log 2>&1 \
	    || { tail -40 build/demo-build.log; exit 1; }
	@examples/demo.sh build/default

package: build
	cd build/default && cpack

bench: build
	@bench/run.sh build/default

format:
	$(FIND_SOURCES) | xargs -0 -r clang-format -i

clean:
	rm -rf build
