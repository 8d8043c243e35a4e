# The two commands of the README: `make run` and `make test`. Both install missing packages first.
JOBS     ?= $(shell nproc)
GENERATE  = cmake -G Ninja -Wno-dev
BUILD     = build
# The ffmpeg with libvmaf that the real quality-search tests use: built once per machine, outside the
# checkout, and reused while its stamp is there.
VMAF_PREFIX ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/quorrin/ffmpeg-vmaf
VMAF_TESTS   = QUORRIN_VMAF_TOOLS="$(VMAF_PREFIX)/bin"

FOLDER   ?=

.PHONY: run test deps build build-asan build-tsan test-release test-asan test-tsan bench clean \
        vmaf-ffmpeg vmaf-for-tests

deps:
	@bash scripts/install-deps.sh

build: deps
	@$(GENERATE) -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)/release -j $(JOBS)

build-asan: deps
	@$(GENERATE) -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DQUORRIN_SANITIZE=address >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)

build-tsan: deps
	@$(GENERATE) -S . -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=Debug -DQUORRIN_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)/tsan -j $(JOBS)

vmaf-ffmpeg: deps
	@QUORRIN_BUILD_JOBS=$(JOBS) bash scripts/build-vmaf-ffmpeg.sh "$(VMAF_PREFIX)"

# Where it cannot be built, the real-VMAF tests skip and say why (CI's QUORRIN_REQUIRE_VMAF=1 makes
# them fail instead).
vmaf-for-tests: deps
	@QUORRIN_BUILD_JOBS=$(JOBS) bash scripts/build-vmaf-ffmpeg.sh "$(VMAF_PREFIX)" \
	  || { [ "$${QUORRIN_REQUIRE_VMAF:-}" != 1 ] \
	       && echo "ffmpeg mit libvmaf fehlt: die Tests mit echter VMAF-Messung werden übersprungen."; }

# `make run FOLDER=DIR` opens DIR at start. Without a display (no X11 or Wayland session) the window
# opens on a virtual X server.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/release/quorrin $(if $(FOLDER),-openFolder "$(FOLDER)"); \
	else \
	  xvfb-run -a -s "-screen 0 1600x1000x24" $(BUILD)/release/quorrin $(if $(FOLDER),-openFolder "$(FOLDER)"); \
	fi

test-release: build vmaf-for-tests
	@$(VMAF_TESTS) ctest --test-dir $(BUILD)/release -j $(JOBS) --output-on-failure --no-tests=error

test-asan: build-asan vmaf-for-tests
	@$(VMAF_TESTS) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)/asan -j $(JOBS) --output-on-failure --no-tests=error

# Code that runs threads is tested once more under ThreadSanitizer (the widget tests are not built
# there: Qt itself is not built for it).
test-tsan: build-tsan vmaf-for-tests
	@$(VMAF_TESTS) TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD)/tsan -j $(JOBS) --output-on-failure --no-tests=error -L threads

test: test-release test-asan test-tsan

bench: build
	@for b in $(BUILD)/release/bench/*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD)
