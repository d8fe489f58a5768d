# The two set-up commands of the README. Everything else is a helper of theirs.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

APP_BUILD  := build/app
TEST_BUILD := build/test
SANITIZE_BUILD := build/sanitize
BENCH_BUILD := build/bench
FUZZ_BUILD := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: run test test-sanitize bench fuzz fuzz-check bootstrap format install uninstall

bootstrap:
	@scripts/bootstrap

# `make run` starts the development server (tools/SorvelDevServer) on 127.0.0.1:SORVEL_DEV_PORT and
# the application pointed at it; `make run SORVEL_API_BASE_URL=https://<host>/v4/api` runs the
# application against that server instead, with no development server. Either way the build accepts
# a loopback server address (SORVEL_TEST_SERVER): a release build never does.
SORVEL_DEV_PORT ?= 8737
SORVEL_API_BASE_URL ?=
DEV_API_BASE_URL = http://127.0.0.1:$(SORVEL_DEV_PORT)/v4/api

run: bootstrap
	@scripts/configure $(APP_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_TEST_SERVER=ON \
	  -DSORVEL_API_BASE_URL=$(or $(SORVEL_API_BASE_URL),$(DEV_API_BASE_URL))
	@echo "==> build $(APP_BUILD) with $(JOBS) jobs (Ninja counts its steps: [done/all])"
	@cmake --build $(APP_BUILD) -j $(JOBS)
ifeq ($(SORVEL_API_BASE_URL),)
	scripts/run-dev $(APP_BUILD) $(SORVEL_DEV_PORT)
else
	scripts/run-app $(APP_BUILD)/bin/SorvelProto
endif

# `make install` builds the application and installs it into ~/.local/opt/sorvel (SORVEL_FLAVOUR=beta:
# ~/.local/opt/sorvel-beta), with its entry in the application menu, its metainfo and its icons under
# ~/.local/share; `make uninstall` removes what that install placed, never the data or the settings.
INSTALL_BUILD := build/install
SORVEL_FLAVOUR ?= release
install: bootstrap
	@scripts/configure $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DSORVEL_FLAVOUR=$(SORVEL_FLAVOUR)
	@cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)

uninstall:
	cmake --build $(INSTALL_BUILD) --target uninstall

# Tests that measure real time (hangs, live capture) get one retry, so a loaded machine's
# scheduling is not taken for a fault; a test that fails twice fails the run, and the run's last
# line names each test that needed its retry (scripts/ctest-retried).
# Then the fuzz targets are built as `make fuzz` builds them (clang, libFuzzer) and each runs a
# few seconds (FUZZ_CHECK_SECONDS), so a target clang cannot build or a parser crash found in
# that time fails the run too. So does a benchmark that no longer compiles or links: the test tree
# builds them all (target benchmarks, out of its default target so the tests do not wait for them)
# and runs none. With only `make bench` building them, five failed to link for weeks unnoticed.
# Both builds start with the tests, at idle priority and one after the other, so that they hold
# no more compilers than the fuzz build alone did: they take only the processor time the tests
# leave, and after the tests the benchmarks' build and then fuzz-check finish whatever they left
# or report its error.
FUZZ_CHECK_SECONDS ?= 3
# Before the tests, scripts/real-models brings the real models their claims about words need from
# the Hugging Face hub into the cache outside the clone (once; later runs find them); without the
# hub those tests fail naming the model.
# ctest fills the cores that are idle when the tests start (scripts/test-jobs: measured over three
# seconds, at most JOBS, as far as the memory holds a gigabyte a core), and a test takes as many of
# them as it really uses (tests/TestCosts.txt), so a busy machine runs fewer tests at once and a
# test that decodes on several threads or draws a call's window is not counted as one.
# `make test TEST_JOBS=<n>` gives ctest n cores whatever the machine is doing.
TEST_JOBS ?=
test: bootstrap
	@scripts/configure $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSORVEL_BUILD_TESTS=ON -DSORVEL_TEST_SERVER=ON -DSORVEL_CORPUS_TESTS=OFF \
	  -DSORVEL_BUILD_BENCH=ON -DSORVEL_BENCH_IN_ALL=OFF
	@echo "==> build $(TEST_BUILD) with $(JOBS) jobs (Ninja counts its steps: [done/all])"
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@scripts/real-models tests >/dev/null || echo "==> real models: not all there; the tests that need one fail naming it"
	@scripts/configure $(FUZZ_BUILD) -C fuzz/libfuzzer.cmake >/dev/null
	@slots=$$(scripts/test-jobs $(JOBS) $(TEST_JOBS) 2>$(TEST_BUILD)/test-jobs.txt) && \
	  echo "==> tests: ctest in $(TEST_BUILD) on $$(cat $(TEST_BUILD)/test-jobs.txt), -j $$slots in half cores; clang builds the fuzz targets, then $(TEST_BUILD) its benchmarks, beside them on idle time" && \
	  scripts/beside-idle $(TEST_BUILD)/idle-build.log bash -c "cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers; \
	  cmake --build $(TEST_BUILD) -j $(JOBS) --target benchmarks" -- \
	  bash -c "cd $(TEST_BUILD) && SORVEL_TEST_SLOTS=$$slots $(CURDIR)/scripts/ctest-retried --output-on-failure --timeout 300 -j $$slots --repeat until-pass:2"
	@echo "==> benchmarks: built in $(TEST_BUILD) (target benchmarks), not run"
	@cmake --build $(TEST_BUILD) -j $(JOBS) --target benchmarks || \
	  { echo "==> benchmarks: a benchmark under bench/ does not compile or link (its error is above)"; exit 1; }
	@echo "==> fuzz targets: built by clang in $(FUZZ_BUILD), $(FUZZ_CHECK_SECONDS) s each"
	$(MAKE) --no-print-directory fuzz-check

# The tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of their own:
# a use after free or undefined behaviour fails the test that met it. Not part of `make test`: it
# doubles the build and slows every test. No retry: a report that shows once is a fault.
test-sanitize: bootstrap
	scripts/configure $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSORVEL_BUILD_TESTS=ON -DSORVEL_TEST_SERVER=ON -DSORVEL_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: bootstrap
	scripts/configure $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSORVEL_BUILD_BENCH=ON -DSORVEL_BUILD_TESTS=ON -DSORVEL_TEST_SERVER=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

# Each fuzz target for FUZZ_SECONDS under libFuzzer with ASan and UBSan (clang), FUZZ_JOBS at
# once; fuzz/README.md says how to run a longer campaign and what to do with a crash.
fuzz: bootstrap
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -C fuzz/libfuzzer.cmake
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# `make test`'s last step: the libFuzzer build, and every target for FUZZ_CHECK_SECONDS, JOBS at once.
fuzz-check:
	@scripts/configure $(FUZZ_BUILD) -C fuzz/libfuzzer.cmake
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	FUZZ_JOBS=$(JOBS) fuzz/run $(FUZZ_BUILD) $(FUZZ_CHECK_SECONDS)

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i
