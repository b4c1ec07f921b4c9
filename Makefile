# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands for a newcomer: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Every target has a seed folder fuzz/corpus/<name>; pick some with FUZZ_TARGETS="a b".
FUZZ_TARGETS ?= $(notdir $(patsubst %/,%,$(wildcard fuzz/corpus/*/)))
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

# Debian 12 packages that building the program and its Debian package needs
# (make package): compiler, libraries, icon bitmaps, dpkg-buildpackage and
# debhelper (debian/control's Build-Depends).
BUILD_PACKAGES = build-essential cmake ninja-build pkg-config \
           qt6-base-dev libgl-dev libxcb1-dev libhidapi-dev libudev-dev \
           qt6-charts-dev libqt6opengl6-dev libmosquitto-dev liburing-dev \
           librsvg2-bin dpkg-dev debhelper file
# What the tests, the demo and the package's checks add (make test, make demo):
# test libraries, fonts, an X server and window manager, a Wayland
# compositor (weston) with the toolkit's Wayland platform, a wlroots desktop
# with a real panel (sway, waybar, grim for its screenshots), clang for the
# sanitizers and fuzzing, a broker and certificates for the MQTT tests, the
# validators, lintian and hardening-check (devscripts), promtool (in
# prometheus) for the metrics page, a browser (chromium) and python3 to drive
# it for the live page.
PACKAGES = $(BUILD_PACKAGES) \
           libgtest-dev libgmock-dev libbenchmark-dev \
           fonts-liberation2 fonts-noto-cjk qt6-translations-l10n xvfb xauth openbox xdotool x11-utils \
           clang libclang-rt-14-dev \
           mosquitto mosquitto-clients openssl curl \
           desktop-file-utils appstream lintian devscripts man-db systemd prometheus \
           dbus-daemon trayer dunst imagemagick \
           qt6-wayland weston sway waybar grim chromium python3
PACKAGE_BUILD ?= build-package
# What the package's test under systemd adds (make test-package): a Debian
# root from the mirror, a container to boot it in, and piuparts.
SYSTEMD_TEST_PACKAGES = debootstrap systemd-container piuparts

SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps deps-package build asan fuzz-build test test-normal test-asan test-fuzz fuzz demo demo-humidity run bench format format-check clean

# install-missing LIST: apt-get installs those of LIST that are missing.
define install-missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

deps-package:
	$(call install-missing,$(BUILD_PACKAGES))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCO2_SANITIZE=ON $(CMAKE_ARGS)

asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of fuzz/, built by clang with ASan and UBSan.
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DCO2_FUZZ=ON -DCO2_BUILD_TESTS=OFF $(CMAKE_ARGS)

fuzz-build: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

FUZZ_ENV = QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Each fuzz target over its seed corpus once: a quick regression test.
test-fuzz: fuzz-build
	cd $(FUZZ_BUILD) && $(FUZZ_ENV) ctest --output-on-failure -L fuzz -j $(JOBS)

# Each target of FUZZ_TARGETS for FUZZ_SECONDS, one after the other, all of
# them whatever one finds; new inputs go to $(FUZZ_BUILD)/corpus, findings to
# $(FUZZ_BUILD)/findings, listed at the end (and the status is then 1).
fuzz: fuzz-build
	$(FUZZ_ENV) fuzz/run-targets $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Everything installed, all three builds, every test.
test: deps
	$(MAKE) test-normal
	$(MAKE) test-asan
	$(MAKE) test-fuzz

# Installs, builds and starts the monitor: on the attached sensor when there
# is one, else on the simulated sensor.
demo: deps build
	@if scripts/sensor-attached; then ./$(BUILD)/co2monitor; \
	 else echo "No sensor attached: starting on the simulated sensor."; \
	 echo "(The model with humidity: make demo-humidity, or co2monitor --simulate-humidity.)"; \
	 ./$(BUILD)/co2monitor --simulate; fi

# The simulated model with humidity: its humidity shows beside the time, in
# the log's fourth column and in the chart.
demo-humidity: deps build
	./$(BUILD)/co2monitor --simulate-humidity

run: build
	./$(BUILD)/co2monitor

# Prints what the log, the history and the display cost (Google Benchmark):
# figures only, no pass or fail.
bench: build
	./$(BUILD)/log_benchmark
	./$(BUILD)/history_benchmark
	BENCH=$(BUILD)/history_year_open scripts/measure-history-year 3
	./$(BUILD)/display_benchmark
	./$(BUILD)/tray_icon_benchmark

# Every C++ file through clang-format (.clang-format); format-check changes
# nothing, prints each place that is off and fails if there is one.
CLANG_FORMAT ?= clang-format
FORMAT_FILES = find src tests fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z

format:
	$(FORMAT_FILES) | xargs -0 $(CLANG_FORMAT) -i

format-check:
	$(FORMAT_FILES) | xargs -0 $(CLANG_FORMAT) --dry-run -Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)

# The Debian packages, $(PACKAGE_BUILD)/co2monitor_*.deb and its -dbgsym,
# built by dpkg-buildpackage from debian/ in a copy of the sources, without
# the tests, so that it needs only BUILD_PACKAGES; install it with
# "sudo apt install ./$(PACKAGE_BUILD)/co2monitor_*.deb".
.PHONY: package test-package
package: deps-package
	JOBS=$(JOBS) scripts/build-package $(PACKAGE_BUILD)

# The package installed, upgraded, removed and purged in a Debian 12 root
# booted by systemd-nspawn, then piuparts (needs root and the package
# mirror); the debootstrapped root is kept as a tarball in $(BUILD)/.
test-package: deps-package
	$(call install-missing,$(SYSTEMD_TEST_PACKAGES) lintian devscripts)
	@status=0; JOBS=$(JOBS) tests/package/test-package-under-systemd $(PACKAGE_BUILD) \
	    $(BUILD)/package-test-cache || status=$$?; \
	if [ $$status = 77 ]; then echo "make test-package: SKIPPED, this machine cannot boot a container (above)"; \
	else exit $$status; fi
