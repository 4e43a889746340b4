# dravenok: a short front to CMake.
#   make         build          make run     build and start
#   make test    every test     make bench   the benchmarks
#   make web     the web page   make fuzz    the fuzzer, 10 minutes
BUILD := build
ASAN := build-asan
JOBS := $(shell nproc)

.PHONY: all run test deps deps-test bench web serve-web fuzz clean

all: deps
	cmake -S . -B $(BUILD) -DDRAVENOK_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: all
	cd $(BUILD) && ./dravenok

deps:
	@scripts/deps run

deps-test:
	@scripts/deps test

test: deps-test all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN) -DDRAVENOK_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN) build-bench build-web build-fuzz
