# Entry points for people and CI. Each target installs what it is missing, configures and builds.

BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
BENCH_DIR    ?= build-bench
WINDOWS_DIR  ?= build-windows
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_FLAGS  ?= --output-on-failure -j $(JOBS)

.PHONY: all deps build test test-sanitize demo bench package clean

all: build

deps:
	@bash scripts/install-deps.sh build

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest $(CTEST_FLAGS)

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DGYRACAL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest $(CTEST_FLAGS)

# gyracal.dll and its test programs cross-built with mingw-w64, the suite run under Wine.
test-windows:
	@JOBS=$(JOBS) bash scripts/test-windows.sh $(WINDOWS_DIR)

demo: deps
	@bash scripts/install-deps.sh demo
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DGYRACAL_BUILD_TOOLS=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@$(BUILD_DIR)/tools/gyracal demo

bench: deps
	@bash scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DGYRACAL_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@if [ -x bench/run.sh ]; then bash bench/run.sh $(BENCH_DIR); fi

# A Debian package of the library, its headers and the tool, in $(BUILD_DIR)/.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB
	@ls -1 $(BUILD_DIR)/gyracal_*.deb

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR) $(WINDOWS_DIR)
