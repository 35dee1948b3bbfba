# Orvatia: top-level commands. `make run` builds and starts the program, `make test`
# builds and runs every test, `make asan` runs the suite under the sanitizers, `make tsan` the
# tests of the threaded parts (TSAN_TESTS) under ThreadSanitizer, `make fuzz` runs the libFuzzer
# targets for FUZZ_SECONDS each (needs clang; skipped without it), `make odr` links the program
# with link-time optimisation, which fails on two different classes of one name. `make install`
# installs the program, its data, desktop entry, project type and icon under PREFIX.
BUILD ?= build
PREFIX ?= /usr/local
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
ODR_BUILD ?= build-odr
# The tests of what runs on more than one thread: the row pool and what it runs (effects,
# blurs, bitmap clears, crops, page rendering and output, CMYK export), the resource thread,
# the storage container's lock, the image library's scan worker and thumbnail pool, the version
# check's network replies, and the journeys (the whole program, its page read-ahead among it).
# The tests start their helper programs with posix_spawn (tests/childprocess.h), not QProcess,
# whose vfork-style child the sanitizer does not follow; a fork while threads run is allowed
# (die_after_fork=0: the child only runs a program). Each test has ORV_TEST_TIMEOUT, 1200 s here.
# The first report ends a test, so reports are not told apart by address
# (suppress_equal_addresses=0): that look-up goes through every suppressed racy address, and
# the suppressed races of Qt's own image thread pool made a journey take minutes.
TSAN_TESTS ?= journeys\.|platform\.|engine\.pixels\.|engine\.pictures\.|engine\.storage\.|effects\.|engine\.photos\.|engine\.document\.Page(Render|Output)|library\.(ImageScanner|ImageBrowser|FrmDatabase)|output\.(CmykExport|PageExport|VersionCheck)
# Timing tests are left out of the sanitizer run, which is several times slower, and so are
# the single-threaded XML tests of millions of nodes, which take up to 18 GB under it.
TSAN_EXCLUDE ?= StaysQuick|StayQuick|XmlBinary\.(BothReadersBoundTheNodes|WhatTheWritersWriteTheReadersRead)
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test install asan tsan odr fuzz bench bench-cores clean format

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/orvatia

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The desktop's caches are brought up to date where their tools are installed. A staged install
# (DESTDIR set) leaves them to the package's own scripts, which run on the target system.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)
ifeq ($(DESTDIR),)
	-command -v update-mime-database >/dev/null && update-mime-database $(PREFIX)/share/mime
	-command -v update-desktop-database >/dev/null && update-desktop-database $(PREFIX)/share/applications
	-command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor
else
	@echo "staged in $(DESTDIR): the desktop's caches are left to the package's scripts"
endif

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 1200

odr: deps
	cmake -S . -B $(ODR_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BENCH=OFF -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
	  -DCMAKE_CXX_FLAGS="-Wodr -Werror=odr -flto=auto" $(CMAKE_FLAGS)
	cmake --build $(ODR_BUILD) -j $(JOBS) --target orvatia

tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TSAN=ON -DORV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppress_equal_addresses=0 suppressions=$(CURDIR)/tools/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200 -R '$(TSAN_TESTS)' -E '$(TSAN_EXCLUDE)'

# Each fuzz target with its corpus folders (under tests/), ":" between them.
FUZZ_TARGETS ?= fuzz_storage:fuzz/corpus/storage fonts_fuzz:fuzz/corpus/fonts xml_fuzz:fuzz/corpus/xml \
  bitmapxml_fuzz:fuzz/corpus/bitmapxml project_fuzz:fuzz/corpus/project \
  imagefiler_fuzz:fuzz/corpus/imagefiler:fuzz/corpus/libraryreaders metafile_fuzz:fuzz/corpus/metafile \
  libraryreaders_fuzz:fuzz/corpus/libraryreaders hck_fuzz:data/hck style_fuzz:fuzz/corpus/style \
  jpegstrips_fuzz:fuzz/corpus/jpegstrips

fuzz: deps
	@if ! command -v clang++ >/dev/null 2>&1; then echo "make fuzz: clang++ is not installed; skipped"; exit 0; fi; \
	set -e; \
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
	  -DORV_SANITIZE=ON -DORV_FUZZ=ON -DORV_BENCH=OFF $(CMAKE_FLAGS); \
	for entry in $(FUZZ_TARGETS); do \
	  target=$${entry%%:*}; corpus=$(FUZZ_BUILD)/corpus/$$target; \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $$target; \
	  mkdir -p $$corpus; \
	  for dir in $$(echo $${entry#*:} | tr ':' ' '); do cp tests/$$dir/* $$corpus/; done; \
	  echo "make fuzz: $$target for $(FUZZ_SECONDS) s"; \
	  QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	    $(FUZZ_BUILD)/tests/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	    -timeout=20 -rss_limit_mb=4096 -artifact_prefix=$(FUZZ_BUILD)/$$target- $$corpus; \
	done

# Every benchmark runs, also after one that misses a goal; those are named at the end.
bench: build
	@missed=""; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; "$$b" --benchmark_min_time=0.2 || missed="$$missed $$(basename $$b)"; \
	done; \
	if [ -n "$$missed" ]; then echo "goals not met in:$$missed"; exit 1; fi

# The page-1 open goal (or GOAL_SECTION of bench_goals) on the first 4, 8 and 16 processors.
GOAL_SECTION ?= open
bench-cores: build
	@sh bench/goal-on-cores.sh $(BUILD) $(GOAL_SECTION)

format:
	find platform engine app tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(ODR_BUILD) $(FUZZ_BUILD)
