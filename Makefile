# kovrast: set-up, build, tests and demonstration.
#
#   make demo       install what is missing, build, decode the bundled example
#   make test       install what is missing, build, run every test (plain and sanitized)
#                   and a one-minute fuzz run over the committed inputs
#   make install    install kovrast and its man page (PREFIX=... to choose where)
#   make bench      install what is missing, build optimised in build-bench/, run bench/run.sh

SHELL := /bin/bash
MAKEFLAGS += --no-print-directory
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

BUILD      := build
ASAN_BUILD := build-asan
BENCH_BUILD := build-bench
DEMO_OUT   := $(BUILD)/demo

.PHONY: all setup build demo test test-unit test-asan fuzz-smoke install bench clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)/bin/kovrast $(DEMO_OUT)

test: test-unit test-asan fuzz-smoke

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -DKOVRAST_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# A bounded fuzz run (clang 14, libFuzzer) from the committed seeds, corpus and
# kept crashers; fails on any crash, leak, hang or sanitizer report.
fuzz-smoke: setup
	bash fuzz/run.sh smoke 60

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Timings, memory and instruction counts of the tool against the floor that its
# image output imposes (see README, Performance).
bench: setup
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRAST_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kovrast kovrast-batch bench_gen bench_floor
	bash bench/run.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) build-fuzz
