# The two commands a newcomer needs: `make demo` and `make test`. Both install what is missing.
BUILD      ?= build
TEST_BUILD ?= build-test
PORT       ?= 6677

.PHONY: all deps build test-build test demo clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLGATE_TESTS=OFF
	cmake --build $(BUILD)

test-build: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCELLGATE_SANITIZE=ON
	cmake --build $(TEST_BUILD)

test: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure

demo: build
	scripts/demo $(BUILD)/cellgate $(PORT)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)

# Further targets (release, cross builds, benchmarks, fuzzing), each in a file of its own.
-include mk/*.mk
