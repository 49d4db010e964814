# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing, configure and build first.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 60
# Seconds a test may run before ctest stops it and counts it failed, so a
# hang fails the run instead of stalling it; tests that need longer set
# their own TIMEOUT (tests/LongTests.cmake).
TEST_TIMEOUT ?= 600
JOBS ?= $(shell nproc)
FILES ?=
CMAKE_FLAGS ?=
# The test builds treat warnings as errors so the build stays warning-free;
# WERROR=OFF turns that off for a local experiment.
WERROR ?= ON

.PHONY: run test test-asan test-tsan test-tsan-assembler test-tsan-threads deps build build-asan build-tsan build-fuzz fuzz bench clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Starts the program with the files named in FILES (none is fine).
run: build
	$(BUILD)/app/tessarin $(FILES)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, built
# by Clang (so that every file compiles with both compilers) at -O1, with the
# coverage instrumentation of the fuzz programs, which are built here too.
# Line tables are all the sanitizers' reports need, and build much faster
# than full debug information.
$(ASAN_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -O1" \
	  "-DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -O1" -DTESSARIN_SANITIZE=ON -DTESSARIN_FUZZ=ON -DTESSARIN_BENCH=OFF \
	  -DTESSARIN_WERROR=$(WERROR) $(CMAKE_FLAGS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# The same tests under ThreadSanitizer (the message log is appended to from
# several threads). The tests start programs (the Python oracles, io_lib's
# tools, update-mime-database) from a process with threads: die_after_fork=0
# lets those children run.
$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARIN_TSAN=ON -DTESSARIN_BENCH=OFF -DTESSARIN_WERROR=$(WERROR) $(CMAKE_FLAGS)

build-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)

test-tsan: build-tsan
	TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# Only the project model and the assembler (no Qt) under ThreadSanitizer: the
# assembler's workers with 1, 2 and 8 threads, small enough for every CI run.
test-tsan-assembler: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target projects_tests
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT) -L '^projects_tests$$'

# Only the worker threads and the progress dialog that runs a job on one
# under ThreadSanitizer (threads_tests: starting, resuming, waiting for and
# freeing threads, a job's exception, the dialog's every ending), small
# enough for every CI run.
test-tsan-threads: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threads_tests
	TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT) -L '^threads_tests$$'

# Coverage-guided fuzzing of every file reader with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer: FUZZ_SECONDS per program.
# The programs are built in the sanitizer build, beside its tests.
build-fuzz: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target fuzz_programs

fuzz: build-fuzz
	FUZZ_BUILD=$(ASAN_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
