# kovrast: set-up, build, tests and demonstration.
#
#   make demo       install what the commands need, build them, run the demonstration
#   make test       install what the tests need too, build, run every test (plain and
#                   sanitized) and a short fuzz run of each target over its committed inputs
#   make install    an optimised build in build-release/, installed stripped with the man
#                   pages (PREFIX=... to choose where)
#   make bench      install what the benchmarks need, build optimised in build-bench/, run
#                   bench/run.sh
#   make deb        the Debian package kovrast_VERSION_ARCH.deb (commands, man pages, the
#                   library and its headers, pkg-config and CMake files), built in build-deb/
#   make test-deb   as root on a Debian 12 machine: make deb, install the package with apt-get,
#                   and use it as a user would (tests/package/deb_test.sh)

SHELL := /bin/bash
MAKEFLAGS += --no-print-directory
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

BUILD      := build
ASAN_BUILD := build-asan
BENCH_BUILD := build-bench
RELEASE_BUILD := build-release
DEB_BUILD  := build-deb
DEMO_OUT   := $(BUILD)/demo

# What the demonstration runs: the commands and the program that edits frames.
DEMO_TARGETS := kovrast kovrast-batch kovrast-pack kovrast_edit_frames kovrast_make_example

.PHONY: all setup setup-test setup-bench build build-demo demo test test-unit test-asan fuzz-smoke \
        install bench deb test-deb clean

all: build

setup:
	@bash scripts/setup.sh tool

setup-test:
	@bash scripts/setup.sh test

setup-bench:
	@bash scripts/setup.sh bench

# Everything, tests included when GoogleTest is there.
build: setup
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

build-demo: setup
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)

demo: build-demo
	@bash scripts/demo.sh $(BUILD)/bin/kovrast $(DEMO_OUT)

test: test-unit test-asan fuzz-smoke

test-unit: setup-test
	cmake -S . -B $(BUILD) -DKOVRAST_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: setup-test
	cmake -S . -B $(ASAN_BUILD) -DKOVRAST_SANITIZE=ON -DKOVRAST_TESTS=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The fuzz targets built by CMake with clang 14 and libFuzzer (build-fuzz/), then a
# bounded run of each from its committed seeds, corpus and kept inputs; fails on
# any crash, leak, hang or sanitizer report.
fuzz-smoke: setup-test
	bash fuzz/run.sh build
	bash fuzz/run.sh smoke 60

install: setup
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKOVRAST_TESTS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	cmake --install $(RELEASE_BUILD) --strip $(if $(PREFIX),--prefix $(PREFIX))

# The package is built for /usr, so that the library lands in Debian's multiarch folder.
deb:
	@bash scripts/setup.sh deb
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DKOVRAST_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	cp $(DEB_BUILD)/kovrast_*.deb .

test-deb: deb
	bash tests/package/deb_test.sh kovrast_*.deb

# Timings, memory and instruction counts of the tool against the floor that its
# image output imposes (see bench/README.md).
bench: setup-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRAST_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kovrast kovrast-batch kovrast-pack kovrast_edit_frames bench_gen bench_floor
	bash bench/run.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD) $(DEB_BUILD) build-fuzz
