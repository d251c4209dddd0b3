# kovrast: set-up, build, tests and demonstration.
#
#   make demo       install what is missing, build, decode the bundled example
#   make test       install what is missing, build, run every test (plain and sanitized)
#                   and a one-minute fuzz run over the committed inputs
#   make install    install kovrast and its man page (PREFIX=... to choose where)

SHELL := /bin/bash
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

BUILD      := build
ASAN_BUILD := build-asan
DEMO_OUT   := $(BUILD)/demo

.PHONY: all setup build demo test test-unit test-asan fuzz-smoke install clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)/kovrast $(DEMO_OUT)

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
