# make run: set up, build, open the editor.   make test: set up, build, run every test.
BUILD    ?= build
JOBS     ?= $(shell nproc)
GENERATE  = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test bench sanitize clean fuzz

deps:
	scripts/install-deps

build: deps
	$(GENERATE)
	cmake --build $(BUILD) -j $(JOBS)

# Opens a copy of the sample document in build/, so that editing and saving leave the tracked
# file alone. The window needs an X display; the tests do not.
run:
	@if [ -z "$$DISPLAY" ]; then \
		echo "make run: the editor needs a graphical session (DISPLAY is not set); make test runs without one" >&2; \
		exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	@[ -f $(BUILD)/sample.md ] || cp testdata/sample.md $(BUILD)/sample.md
	$(BUILD)/app/morv-app $(BUILD)/sample.md

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@export MORV_GATE_PROFILE=strict; for b in $(BUILD)/benchmarks/*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORV_SANITIZE=ON -DMORV_BENCH=OFF
	cmake --build build-sanitize -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
		ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz

# Builds every libFuzzer target with clang 19 under ASan and UBSan in build-fuzz/ and runs each
# for FUZZ_SECONDS (0: each kept and seed input once); FUZZ_TARGET names one target, FUZZ_ONLY is
# a regular expression over their names, FUZZ_JOBS runs that many side by side.
FUZZ_SECONDS ?= 60
FUZZ_ONLY ?= .
FUZZ_TARGET ?=
FUZZ_JOBS ?= 1
fuzz: deps
	scripts/fuzz $(FUZZ_SECONDS) $(CURDIR)/build-fuzz '$(FUZZ_ONLY)' --jobs $(FUZZ_JOBS) --build-jobs $(JOBS) $(if $(FUZZ_TARGET),--only $(FUZZ_TARGET))
