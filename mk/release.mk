# Device builds: release archives, ARM cross builds and their test run under qemu.
#   make release      release/cellgate-VERSION-{amd64,arm64,armhf}.tar.gz (scripts/release)
#   make cross-build  the arm64 and armhf daemons (build-arm64/, build-armhf/)
#   make cross-test   the ARM unit tests and daemons under qemu-user (scripts/cross-test)
# All three install what they need with scripts/install-cross-deps (cross toolchains, multiarch
# -dev packages, qemu-user); `make test` needs none of it.
RELEASE_TARGETS ?= amd64 arm64 armhf
CROSS_TARGETS   ?= arm64 armhf

.PHONY: cross-deps cross-build cross-test release clean-release

cross-deps:
	scripts/install-cross-deps

cross-build: cross-deps
	for t in $(CROSS_TARGETS); do scripts/device-build $$t cellgate || exit 1; done

cross-test:
	scripts/cross-test $(CROSS_TARGETS)

release:
	scripts/release $(RELEASE_TARGETS)

clean-release:
	rm -rf release build-release-amd64 build-arm64 build-armhf
