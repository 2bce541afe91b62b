# make run P=<program>   builds that one program and runs it in this terminal
# make test              builds everything and runs the whole test suite
# make sanitize          the same suite, built with AddressSanitizer and UndefinedBehaviorSanitizer
# make check DIR=<dir>   grades a student's programs, or a class of students', against ours
#                        (also JSON=<file> JUNIT=<file> CSV=<file> CASES=<folder>)
# make fill CASES=<dir>  writes our programs' outputs into the cases there that have none
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
CLANG_BUILD ?= build-clang
JOBS ?= $(shell nproc)

.PHONY: all build quiet-build run test test-clang sanitize check fill clean

all: build

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release > /dev/null

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The build is quiet unless it fails, so that only the program's own dialogue is on the screen.
run: $(BUILD)/CMakeCache.txt
	@if [ -z "$(P)" ] || ! ls */"$(P)"/main.cpp > /dev/null 2>&1; then \
	    echo "usage: make run P=<program>, where <program> is one of:"; \
	    ls -d */*/main.cpp | cut -d/ -f2 | sort | paste -sd' ' -; exit 2; fi
	@cmake --build $(BUILD) --target "$(P)" -j $(JOBS) > $(BUILD)/run.log 2>&1 \
	    || { cat $(BUILD)/run.log; exit 1; }
	@$(BUILD)/bin/$(P)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Tests labelled slow take seconds by nature and run in the optimised build only.
sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON > /dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -LE slow

# The whole suite once more, built with clang++ instead of the default compiler.
test-clang:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS)

# The build is quiet unless it fails. The folders and files are read from the environment, so
# that no name, however odd, is taken as part of the command.
quiet-build: $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) > $(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }

check: quiet-build
	@$(BUILD)/bin/check-exercises $${CASES:+--cases "$$CASES"} $${JSON:+--json "$$JSON"} \
	    $${JUNIT:+--junit "$$JUNIT"} $${CSV:+--csv "$$CSV"} -- "$$DIR"

fill: quiet-build
	@$(BUILD)/bin/check-exercises --fill "$$CASES"

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(CLANG_BUILD)
