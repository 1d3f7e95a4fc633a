# make run    installs what is missing, builds, makes the show's content and runs
#             the show (without a display: renders it to build/show.mp4)
# make test   builds into build/ and runs the whole test suite (with the page
#             in headless chromium, which needs make web, and the Windows
#             build under Wine, which needs make windows)
# make bench  builds (optimised) and runs the benchmarks
# SANITIZE=address,undefined or SANITIZE=thread builds into build-<sanitizers>/ (no benchmarks).
# make fuzz   builds the fuzz targets with clang and runs each for FUZZ_SECONDS (60)
# make install installs under PREFIX (/usr/local), staged under DESTDIR when given
# make deb    builds build/tamblin_VERSION_ARCH.deb, libquarrypak1_... and
#             libquarrypak-dev_... with CPack
# make web    builds the show as a web page in build-web/ (Debian's emscripten),
#             the page alone in build-web/site/
# make web-serve  serves build-web/site/ on 127.0.0.1
# make bench-web  compose_frame in the browser beside the native benchmark
# make windows    cross-builds for 64-bit Windows into build-windows/ (mingw-w64)
#                 and packs build-windows/tamblin-win64.zip
# make test-windows  runs the Windows build's tests alone, under Wine

SANITIZE ?=
comma := ,
ifeq ($(SANITIZE),)
BUILD ?= build
else
BUILD ?= build-$(subst $(comma),-,$(SANITIZE))
endif
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test run bench clean fuzz install deb deps-web web web-serve bench-web \
	deps-windows windows test-windows

all: build

deps:
	@scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSANITIZE=$(SANITIZE) \
		-DTAMBLIN_BENCH=$(if $(SANITIZE),OFF,ON) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Mesa's GL drivers, which SDL loads and unloads, keep a few allocations to
# the end; unloaded, the leak check cannot name them for scripts/lsan.supp.
# Preloaded in address-sanitizer runs, they stay loaded and are recognised.
ifneq ($(findstring address,$(SANITIZE)),)
empty :=
space := $(empty) $(empty)
GL_DRIVERS := $(subst $(space),:,$(wildcard /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /lib/x86_64-linux-gnu/libEGL_mesa.so.0))
SANITIZER_ENV := LD_PRELOAD="$(GL_DRIVERS)" ASAN_OPTIONS="verify_asan_link_order=0 $$ASAN_OPTIONS"
endif

# The plain suite includes the browser tests (tests/web), which need the page,
# and the Windows build's tests under Wine, which need the Windows build.
test: build $(if $(SANITIZE),,web windows)
	cd $(BUILD) && $(SANITIZER_ENV) TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp $$TSAN_OPTIONS" \
		LSAN_OPTIONS="suppressions=$(CURDIR)/scripts/lsan.supp print_suppressions=0 $$LSAN_OPTIONS" \
		ctest --output-on-failure -j $(JOBS)
	$(if $(SANITIZE),,$(WINDOWS_CTEST))

# The show's own pictures and module, made again only when missing or when
# the generator was rebuilt since.
CONTENT = $(BUILD)/content
VIDEO = $(abspath $(BUILD))/show.mp4

run: build
	@if [ ! -f "$(CONTENT)/stupid.it" ] || [ ! -f "$(CONTENT)/kwelm" ] || \
	    [ "$(BUILD)/make-content" -nt "$(CONTENT)/stupid.it" ] || [ "$(BUILD)/make-content" -nt "$(CONTENT)/kwelm" ]; then \
	  echo "making the show's pictures and module in $(CONTENT)/"; \
	  "$(BUILD)/make-content" "$(CONTENT)" || exit 1; \
	fi
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  "$(BUILD)/tamblin" -C "$(CONTENT)"; \
	else \
	  echo "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): rendering the show to $(VIDEO) instead"; \
	  "$(BUILD)/tamblin" -C "$(CONTENT)" --render "$(VIDEO)" && echo "$(VIDEO)"; \
	fi

PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@set -e; for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

FUZZ_SECONDS ?= 60
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD_JOBS=$(JOBS) fuzz/run.sh

# The browser build. Its toolchain and libraries come from web/deps.sh only,
# never from `make run`; the content is made by the native make-content.
# build-web/ is the build folder; build-web/site/ holds the page alone: what
# a static host needs and nothing else.
WEB = build-web
SITE_FILES = index.html tamblin-page.js audio-worklet.js tamblin.js tamblin.wasm stupid.it kwelm
deps-web:
	@BUILD_WEB=$(abspath $(WEB)) web/deps.sh

web: deps-web
	@$(MAKE) configure BUILD=build SANITIZE=
	@cmake --build build --target make-content -j $(JOBS)
	@# CMake keeps what pkg-config found: new library builds need a new cache.
	@cmp -s $(WEB)/pkg-config-path $(WEB)/pkg-config-path.used || rm -f $(WEB)/CMakeCache.txt
	@export NODE_PATH=/usr/share/nodejs PKG_CONFIG_LIBDIR="$$(cat $(WEB)/pkg-config-path)" PKG_CONFIG_PATH=; \
	  emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_FIND_ROOT_PATH="$$(sed 's|/lib/pkgconfig||g; s|:|;|g' $(WEB)/pkg-config-path)" >/dev/null && \
	  cp $(WEB)/pkg-config-path $(WEB)/pkg-config-path.used && \
	  cmake --build $(WEB) -j $(JOBS)
	@if [ ! -f "$(WEB)/stupid.it" ] || [ ! -f "$(WEB)/kwelm" ] || \
	    [ build/make-content -nt "$(WEB)/stupid.it" ] || [ build/make-content -nt "$(WEB)/kwelm" ]; then \
	  build/make-content "$(WEB)" || exit 1; \
	fi
	@# The page alone, as a static host wants it, without the build's own files.
	@rm -rf $(WEB)/site.new && mkdir $(WEB)/site.new && cp $(addprefix $(WEB)/,$(SITE_FILES)) $(WEB)/site.new/ && \
	  rm -rf $(WEB)/site && mv $(WEB)/site.new $(WEB)/site
	@echo "$(WEB)/site/index.html"

# compose_frame in the browser beside the native show_bench, and the page's size.
bench-web: web
	@cmake --build build --target show_bench -j $(JOBS)
	@node tests/web/bench_web.mjs $(WEB) build/bench/show_bench

web-serve: web
	@python3 web/serve.py $(WEB)/site

# The Windows build. Its toolchain, Wine and libraries come from
# win32/deps.sh only, never from `make run`; the content is made by the
# native make-content, and the zip holds both programs and the content.
WINDOWS = build-windows
deps-windows:
	@BUILD_WINDOWS=$(abspath $(WINDOWS)) win32/deps.sh

windows: deps-windows
	@# The native build draws the icon (make-icon) and, for the tests, makes
	@# the content and the program to compare with.
	@$(MAKE) configure BUILD=build SANITIZE=
	@cmake --build build --target make-icon make-content tamblin -j $(JOBS)
	@# CMake keeps what pkg-config found: a new prefix needs a new cache.
	@cmp -s $(WINDOWS)/mingw-prefix $(WINDOWS)/mingw-prefix.used || rm -f $(WINDOWS)/CMakeCache.txt
	@cmake -S . -B $(WINDOWS) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/win32/mingw-w64-x86_64.cmake \
	    -DTAMBLIN_MINGW_PREFIX="$$(cat $(WINDOWS)/mingw-prefix)" >/dev/null && \
	  cp $(WINDOWS)/mingw-prefix $(WINDOWS)/mingw-prefix.used && \
	  cmake --build $(WINDOWS) -j $(JOBS)
	@if [ ! -f "$(WINDOWS)/content/stupid.it" ] || [ ! -f "$(WINDOWS)/content/kwelm" ] || \
	    [ build/make-content -nt "$(WINDOWS)/content/stupid.it" ] || [ build/make-content -nt "$(WINDOWS)/content/kwelm" ]; then \
	  build/make-content "$(WINDOWS)/content" || exit 1; \
	fi
	@win32/pack-zip.sh $(WINDOWS) $(WINDOWS)/content

# Under Wine, in the build's own prefix ($(WINDOWS)/wine), with Wine's server
# and services started before ctest and ended after it, and a private Xvfb
# for the programs that open windows (win32/wine-session.sh).
WINDOWS_CTEST = cd $(WINDOWS) && ../win32/wine-session.sh --prefix=$(abspath $(WINDOWS))/wine --display -- \
	ctest --output-on-failure -j $(JOBS)
test-windows: windows
	$(WINDOWS_CTEST)

clean:
	rm -rf build build-*
