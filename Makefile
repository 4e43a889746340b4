# dravenok: a short front to CMake.
#   make         the program    make run     build and start
#   make test    every test, the style check (make format-check), the Release and Debug builds
#   make web     the web page   make bench   the benchmarks
#   make soak    the soak run   make fuzz    the fuzzers, 11 minutes
#   make fuzz-smoke  the fuzzers, 60 s (part of make test)
#   make golden  the goldens in tests/golden whose pictures changed, rewritten from the current build
#   make install into PREFIX (/usr/local)   make package  the Debian package in build/
#   make pictures  the README's pictures in docs/
#   make format  every C++ file in the one style of .clang-format
BUILD := build
TEST := build-test
ASAN := build-asan
FUZZ := build-fuzz
WEB := build-web
TEST_WEB := build-test-web
SOAK := build-soak
JOBS := $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all run test test-build format format-check build-types golden deps deps-test deps-package deps-web deps-pictures bench \
	bench-window web serve-web web-test fuzz clean fuzz-build fuzz-smoke soak install package pictures

# build/ as the program's commands build it (the program, its modules and tools; warnings stay
# warnings), and build-test/ as the tests' do (the tests too; warnings are errors): two folders,
# so that going from one to the other compiles nothing again.
configure = cmake -S . -B $(1) -DDRAVENOK_SOAK=OFF -DDRAVENOK_TESTS=$(2) -DDRAVENOK_WERROR=$(2) >/dev/null

all: deps
	$(call configure,$(BUILD),OFF)
	cmake --build $(BUILD) -j $(JOBS)

run: all
	cd $(BUILD) && ./dravenok

# DESTDIR, when set, is put before PREFIX, as for any make install.
install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# build/dravenok_VERSION_ARCH.deb, for apt-get install ./build/dravenok_*.deb
package: deps-package all
	cmake --build $(BUILD) --target package

# The web page's picture is taken in Chromium with the web test's playwright-core.
pictures: deps-pictures web
	cd tests/web && npm ci --no-audit --no-fund
	scripts/pictures $(BUILD) docs $(WEB)

# The Debian packages of each command (scripts/deps).
deps:
	@scripts/deps run
deps-package:
	@scripts/deps package
deps-web:
	@scripts/deps web
deps-pictures:
	@scripts/deps pictures
deps-test:
	@scripts/deps test

# The only way the goldens change: every scene rendered again by the current build, and each
# golden whose pixels or text differ rewritten. Look at the pictures (git diff --stat
# tests/golden, then the files) before committing them.
golden: test-build
	DRAVENOK_GOLDEN_UPDATE=1 $(TEST)/dravenok_tests --gtest_filter='*/Golden.*:*/GoldenCells.*'

test-build: deps-test
	$(call configure,$(TEST),ON)
	cmake --build $(TEST) -j $(JOBS)

test: test-build format-check
	ctest --test-dir $(TEST) --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN) -DDRAVENOK_SANITIZE=ON -DDRAVENOK_TESTS=ON -DDRAVENOK_WERROR=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-smoke
	$(MAKE) --no-print-directory web-test
	$(MAKE) --no-print-directory build-types

# The C++ in its one style (.clang-format): format rewrites what differs, format-check (part of
# make test) names each file that differs and fails.
format: deps-test
	scripts/format
format-check: deps-test
	scripts/format --check

# The optimiser and the debug build each warn of their own: Release and Debug, each from a
# configure of its own with warnings as errors, build everything, the tests, benchmarks and
# soak benchmark included, without running any of them.
everything = -DDRAVENOK_TESTS=ON -DDRAVENOK_BENCH=ON -DDRAVENOK_SOAK=ON -DDRAVENOK_WERROR=ON
build-types: deps-test
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release $(everything) >/dev/null
	cmake --build build-release -j $(JOBS)
	cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug $(everything) >/dev/null
	cmake --build build-debug -j $(JOBS)

# The fuzzers on top of the sanitizer build, with clang++: the terminal's key decoder and the
# key map for $(2) seconds each, then the whole program for $(1) seconds, with the program's
# keys as its dictionary. Each keeps what it finds in build-fuzz/corpus* (fuzz/corpus holds
# only the seeds) and ends with a line of its runs a second and edges. Inputs of a few hundred
# keys; the program's own output stays off the fuzzer's log.
fuzz-build: deps-test
	cmake -S . -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DDRAVENOK_SANITIZE=ON -DDRAVENOK_FUZZ=ON -DDRAVENOK_TESTS=OFF \
		-DDRAVENOK_WERROR=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target dravenok_fuzz dravenok_fuzz_terminal_keys dravenok_fuzz_keymap

fuzz_for = cd $(FUZZ) && mkdir -p corpus corpus-terminal-keys corpus-keymap && \
	../fuzz/run.sh dravenok_fuzz_terminal_keys $(2) -max_len=256 -dict=../fuzz/terminal_keys.dict corpus-terminal-keys && \
	../fuzz/run.sh dravenok_fuzz_keymap $(2) -max_len=256 corpus-keymap && \
	../fuzz/run.sh dravenok_fuzz $(1) -max_len=400 -timeout=10 -close_fd_mask=3 -dict=../fuzz/keys.dict \
		corpus ../fuzz/corpus

fuzz: fuzz-build
	$(call fuzz_for,600,30)

fuzz-smoke: fuzz-build
	$(call fuzz_for,40,10)

# In a build of its own, so that build/ never carries the soak benchmark.
soak: deps-test
	cmake -S . -B $(SOAK) -DDRAVENOK_SOAK=ON -DDRAVENOK_TESTS=OFF >/dev/null
	cmake --build $(SOAK) -j $(JOBS) --target dravenok_soak
	cd $(SOAK) && ./dravenok_soak

# The benchmarks in an optimised build of their own, then one table of figures and budgets.
bench: deps-test
	cmake -S . -B build-bench -DDRAVENOK_BENCH=ON -DDRAVENOK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
		"-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" >/dev/null
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

# The window host under Xvfb beside a bare SDL2 window: one tab-separated row a figure (name,
# figure, budget, verdict), for bench/run.sh's table; progress on standard error.
bench-window: deps-test all
	@bench/window/run.py $(BUILD)

# The web page, built with Emscripten from the native build's source list and font files;
# serve-web shows it on http://127.0.0.1:8000/, web-test drives it in Chromium, the page built
# from the tests' build-test/ into build-test-web/ with warnings as errors.
web: deps-web all
	web/build.sh $(BUILD) $(WEB)

serve-web: web
	node web/serve.mjs $(WEB) 8000

web-test: test-build
	DRAVENOK_WERROR=ON web/build.sh $(TEST) $(TEST_WEB)
	cd tests/web && npm ci --no-audit --no-fund && \
		DRAVENOK_NATIVE_BUILD=$(TEST) DRAVENOK_WEB_BUILD=$(TEST_WEB) node --test page.test.mjs

clean:
	rm -rf $(BUILD) $(TEST) $(ASAN) build-bench $(WEB) $(TEST_WEB) $(FUZZ) $(SOAK) build-release build-debug
