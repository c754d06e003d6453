# Tavrel: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install whatever Debian packages are missing first.

JOBS     ?= $(shell nproc)
RELEASE  := build/release
ASAN     := build/asan
FUZZ     := build/fuzz
FUZZ_SECONDS ?= 5
ARGS     ?=

# GTK must not go looking for desktop services on a bare machine or under Xvfb.
export GSETTINGS_BACKEND := memory
export NO_AT_BRIDGE := 1
export ASAN_OPTIONS := detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

.PHONY: all deps build run test test-release test-asan fuzz bench clean

all: build

deps:
	@bash scripts/install-deps

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	$(RELEASE)/bin/tavrel $(ARGS)

# The release run goes last so that its ctest summary closes the output.
test: deps fuzz test-asan test-release

# Our own test builds treat warnings as errors; a plain `make build` or a user's own
# CMake build does not.
test-release: deps $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) -DTAVREL_WERROR=ON
	cmake --build $(RELEASE) -j $(JOBS)
	bash scripts/with-display ctest --test-dir $(RELEASE) -j $(JOBS) --output-on-failure --timeout 300

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_BENCHMARKS=OFF

test-asan: deps $(ASAN)/build.ninja
	cmake -S . -B $(ASAN) -DTAVREL_WERROR=ON
	cmake --build $(ASAN) -j $(JOBS)
	bash scripts/with-display ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure --timeout 600 -LE e2e

$(FUZZ)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_FUZZ=ON -DTAVREL_TESTS=OFF -DTAVREL_BENCHMARKS=OFF

fuzz: deps $(FUZZ)/build.ninja
	cmake -S . -B $(FUZZ) -DTAVREL_WERROR=ON
	cmake --build $(FUZZ) -j $(JOBS)
	bash scripts/run-fuzzers $(FUZZ) $(FUZZ_SECONDS)

# The catalogue benchmark starts the real program, so it gets a display.
bench: build
	@for b in $(RELEASE)/bin/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  case "$$b" in */bench_catalogue) bash scripts/with-display "$$b";; *) "$$b";; esac; \
	done; true

clean:
	rm -rf build
