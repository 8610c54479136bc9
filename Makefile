# qUELVo Zintu desktop: build, run and test.
SHELL := /bin/bash
PROFILE ?= local
PORT ?= 8787
BUILD_DIR := build
export PROFILE

.PHONY: run test build setup web native service bench clean test-native test-web test-e2e-browser test-e2e-native

setup:
	@scripts/setup.sh

build: setup web native

web:
	npx vite build

native: web
	cmake -S native -B $(BUILD_DIR)/native -DPROFILE=$(PROFILE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR)/native -j$$(nproc)
	cp -f $(BUILD_DIR)/native/quelvo-desktop $(BUILD_DIR)/quelvo-desktop

service: setup
	@PORT=$(PORT) npx tsx local-service/src/main.ts

run: build
	@scripts/run.sh

test: build
	@scripts/test.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf $(BUILD_DIR) dist
