# qUELVo Zintu desktop: build, run and test.
SHELL := /bin/bash
PROFILE ?= local
PORT ?= 8787
BUILD_DIR := build
export PROFILE

.PHONY: run test build setup web native FORCE service bench clean test-native test-web test-e2e-browser test-e2e-native

setup:
	@scripts/setup.sh

build: setup web native

# The web build runs only when an input changed since the last build of this profile, or when the
# last build was made for another profile (dist/ holds one profile at a time).
WEB_INPUTS := $(shell find web -type f -not -name '*.test.ts' -not -name '*.test.tsx') \
  vite.config.ts tsconfig.json package-lock.json profiles/$(PROFILE).json
WEB_STAMP := $(BUILD_DIR)/web-build.profile
WEB_FORCE := $(if $(and $(wildcard dist/index.html),$(filter $(PROFILE),$(shell cat $(WEB_STAMP) 2>/dev/null))),,FORCE)

web: $(WEB_STAMP)

$(WEB_STAMP): $(WEB_INPUTS) $(WEB_FORCE)
	npx vite build
	@mkdir -p $(BUILD_DIR)
	@echo $(PROFILE) >$(WEB_STAMP)

FORCE:

# Only the executable and the tools its build runs; the unit-test programs are built by `make test`.
# The module WebKit loads into the web processes goes beside the executable.
native: web
	cmake -S native -B $(BUILD_DIR)/native -DPROFILE=$(PROFILE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR)/native -j$$(nproc) --target quelvo-desktop
	cp -f $(BUILD_DIR)/native/quelvo-desktop $(BUILD_DIR)/quelvo-desktop
	mkdir -p $(BUILD_DIR)/web-process
	cp -f $(BUILD_DIR)/native/web-process/*.so $(BUILD_DIR)/web-process/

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
