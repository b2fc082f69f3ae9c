# Entry points for people and CI. Each target installs what it is missing, configures and builds.

BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
BENCH_DIR    ?= build-bench
WINDOWS_DIR  ?= build-windows
FUZZ_DIR     ?= build-fuzz
TSAN_DIR     ?= build-tsan
# Seconds per fuzz target: `make fuzz` for a real campaign, `make fuzz-smoke` for CI.
FUZZ_TIME       ?= 60
FUZZ_SMOKE_TIME ?= 5
# Worker processes per fuzz target in `make fuzz` (0: one process in the foreground).
FUZZ_FORK       ?= 4
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_FLAGS  ?= --output-on-failure -j $(JOBS)

.PHONY: all deps build test test-sanitize test-tsan fuzz fuzz-smoke demo docs docs-refresh bench package package-windows clean

all: build

deps:
	@bash scripts/install-deps.sh build report

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest $(CTEST_FLAGS)

# Without the Python module: an instrumented extension would need the sanitizer runtime preloaded
# into python.
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DGYRACAL_SANITIZE=ON -DGYRACAL_BUILD_PYTHON=OFF >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest $(CTEST_FLAGS)

# The thread tests (polling, runs on several threads) with the thread sanitizer: only their program
# is built and run.
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYRACAL_BUILD_TOOLS=OFF -DGYRACAL_BUILD_PYTHON=OFF \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
	  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target test_reliability
	@cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1" ctest $(CTEST_FLAGS) -R '^ThreadSafety\.'

# libFuzzer targets of the readers and of whole runs, FUZZ_TIME seconds each (tests/fuzz/run.sh).
fuzz: deps
	@bash scripts/install-deps.sh fuzz
	@FUZZ_TIME=$(FUZZ_TIME) FUZZ_FORK=$(FUZZ_FORK) JOBS=$(JOBS) bash tests/fuzz/run.sh $(FUZZ_DIR)

fuzz-smoke: deps
	@bash scripts/install-deps.sh fuzz
	@FUZZ_TIME=$(FUZZ_SMOKE_TIME) FUZZ_FORK=0 JOBS=$(JOBS) bash tests/fuzz/run.sh $(FUZZ_DIR)

# gyracal.dll, gyracal.exe and the test programs cross-built with mingw-w64, the Windows ZIP made,
# the suite run under Wine.
test-windows:
	@JOBS=$(JOBS) bash scripts/test-windows.sh $(WINDOWS_DIR)

# The Windows ZIP alone: $(WINDOWS_DIR)/gyracal-<version>-win64.zip.
package-windows:
	@JOBS=$(JOBS) bash scripts/test-windows.sh --package-only $(WINDOWS_DIR)

demo: deps
	@bash scripts/install-deps.sh demo
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DGYRACAL_BUILD_TOOLS=ON >/dev/null
	@# Only the tool and what it links (the library, the generators): the test suite is make test's.
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target gyracal_cli
	@$(BUILD_DIR)/tools/gyracal demo
	@echo "to follow a calibration as it is measured: $(BUILD_DIR)/tools/gyracal session --replay gyracal-demo/basic/basic_input.txt --interval 1 --target-u-mm 0.01 (see docs/guided-session.md)"

# The C/C++ API reference by Doxygen, from the public headers: $(BUILD_DIR)/docs/api/html/index.html.
# Doxygen's warnings are errors.
docs: deps
	@bash scripts/install-deps.sh docs
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD_DIR) --target docs

# After a deliberate change of the tool's output or help texts: the CLI and Python references written
# anew, and every page's examples given what they print now (read the difference before committing).
docs-refresh: build
	@python3 scripts/write-cli-reference.py --tool $(BUILD_DIR)/tools/gyracal
	@if [ -d $(BUILD_DIR)/python/gyracal ]; then python3 scripts/write-python-reference.py --python-path $(BUILD_DIR)/python; fi
	@python3 tests/docs/run_examples.py --refresh --tool-dir $(BUILD_DIR)/tools --build-dir $(BUILD_DIR) \
	  --python-path $(BUILD_DIR)/python README.md docs/*.md

bench: deps
	@bash scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DGYRACAL_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target gyracal_microbench gyracal_bench_run gyracal_cli
	@bash bench/run.sh $(BENCH_DIR)

# A Debian package of the library, its headers and the tool, in $(BUILD_DIR)/.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB
	@ls -1 $(BUILD_DIR)/gyracal_*.deb

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR) $(WINDOWS_DIR) $(FUZZ_DIR) $(TSAN_DIR)
