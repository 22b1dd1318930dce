# `make bench`: the optimised build with the benchmark programs in $(BENCH_BUILD), then the
# benchmarks against the demo set-up (private bus, simulated modem, fake device root, logging
# stand-ins). Prints one table and writes it, with the machine it ran on, to bench/RESULTS.md.
BENCH_BUILD ?= build-bench

.PHONY: bench bench-deps bench-build

bench-deps: deps
	scripts/install-bench-deps

bench-build: bench-deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLGATE_TESTS=OFF -DCELLGATE_BENCH=ON
	cmake --build $(BENCH_BUILD)

bench: bench-build
	/usr/bin/python3 bench/run.py --build $(BENCH_BUILD) --results bench/RESULTS.md
