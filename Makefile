# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
DEMO_SCREENSHOT ?=

.PHONY: all deps configure build test demo demo-build demo-tls clean bench fuzz test-asan package

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/run-tests $(BUILD)

# The demo builds only what it runs; `make test` builds the rest.
demo-build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target demo_programs

demo: demo-build
	@DEMO_SCREENSHOT="$(DEMO_SCREENSHOT)" DEMO_MODULE="$(DEMO_MODULE)" bash scripts/demo $(BUILD)

# The demo with the application server over TLS, its certificate checked against a throw-away CA.
demo-tls: demo-build
	@DEMO_TLS=1 DEMO_SCREENSHOT="$(DEMO_SCREENSHOT)" bash scripts/demo $(BUILD)

bench: build
	@bash scripts/run-benchmarks $(BUILD)

# Sanitizer runs, apart from the normal build: each target for FUZZ_SECONDS under libFuzzer, and
# the whole suite built with address and undefined-behaviour sanitizers.
FUZZ_SECONDS ?= 60
fuzz: deps
	@bash scripts/sanitize fuzz $(FUZZ_SECONDS)

test-asan: deps
	@bash scripts/sanitize test

clean:
	rm -rf $(BUILD)

# The Debian packages (brivel-appserver, brivel-desktop, brivel-tools, brivel-common) in $(BUILD)/.
package: build
	@cmake --build $(BUILD) --target package
