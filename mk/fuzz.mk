# Fuzzing with clang and libFuzzer, in a build directory of its own (fuzz/README.md):
#   make fuzz                   every target for FUZZ_SECONDS (60) each, FUZZ_JOBS (1) at a time
#   make fuzz-smoke             every target for a few seconds, two at a time (what CI runs)
#   make fuzz FUZZ_TARGETS="multipart_fuzz json_text_fuzz" FUZZ_SECONDS=600
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= 1
FUZZ_TARGETS ?=
FUZZ_SMOKE_SECONDS ?= 3

.PHONY: fuzz-deps fuzz-build fuzz fuzz-smoke fuzz-clean

fuzz-deps:
	scripts/install-fuzz-deps

fuzz-build: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
	      -DCELLGATE_TESTS=OFF -DCELLGATE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) --target fuzzers

fuzz: fuzz-build
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

fuzz-smoke: fuzz-build
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) 2 $(FUZZ_TARGETS)

fuzz-clean:
	rm -rf $(FUZZ_BUILD)
