# Thin wrapper over CMake. Every target installs what is missing first: `make run` and
# `make package` only what building and running need, `make test` and `make bench` the rest.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVOLTARO_WERROR=ON
endif
# The window and the programs alone, or with every test and benchmark.
APP_FLAGS = -DVOLTARO_BUILD_TESTS=OFF -DVOLTARO_BUILD_BENCH=OFF
TEST_FLAGS = -DVOLTARO_BUILD_TESTS=ON -DVOLTARO_BUILD_BENCH=ON

.PHONY: setup setup-test configure configure-test build build-test run backend test bench \
        package clean

setup:
	@scripts/setup

setup-test:
	@scripts/setup test

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(APP_FLAGS) $(CMAKE_FLAGS) >/dev/null

configure-test: setup-test
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(TEST_FLAGS) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-test: configure-test
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/host/voltaro

# The AI backend on 127.0.0.1:8787, offline unless VOLTARO_LLM_URL names a model server.
backend: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target voltaro-backend
	$(BUILD_DIR)/src/backend/voltaro-backend $(BACKEND_ARGS)

test: build-test
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build-test
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# A .deb of the programs, their desktop entry, icons, manual pages and examples.
package: build
	@cmake --build $(BUILD_DIR) --target package

clean:
	rm -rf $(BUILD_DIR)
