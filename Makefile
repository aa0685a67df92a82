# Thin wrapper over CMake. Every target installs what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVOLTARO_WERROR=ON
endif

.PHONY: setup configure build run backend test bench clean

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/host/voltaro

# The AI backend on 127.0.0.1:8787, offline unless VOLTARO_LLM_URL names a model server.
backend: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target voltaro-backend
	$(BUILD_DIR)/src/backend/voltaro-backend $(BACKEND_ARGS)

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD_DIR)
