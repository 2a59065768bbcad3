# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
DEMO_SCREENSHOT ?=

.PHONY: all deps configure build test demo demo-tls clean bench

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/run-tests $(BUILD)

demo: build
	@DEMO_SCREENSHOT="$(DEMO_SCREENSHOT)" bash scripts/demo $(BUILD)

# The demo with the application server over TLS, its certificate checked against a throw-away CA.
demo-tls: build
	@DEMO_TLS=1 DEMO_SCREENSHOT="$(DEMO_SCREENSHOT)" bash scripts/demo $(BUILD)

bench: build
	@bash scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD)
