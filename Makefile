# make run P=<program>   builds that one program and runs it in this terminal
# make test              builds everything and runs the whole test suite
# make test-clang        the same suite, built with clang++
# make test-libcxx       the dialogue cases against the programs built with clang++ and libc++
# make sanitize          the same suite, built with AddressSanitizer and UndefinedBehaviorSanitizer
# make check DIR=<dir>   grades a student's programs, or a class of students', against ours
#                        (also JSON=<file> JUNIT=<file> CSV=<file> CASES=<folder>
#                        HTML=<file> PROGRAMS=<name>,<name>... STRICT=1
#                        ASSIGNMENT=<file> OPEN=run|skip IGNORE=<glob>)
# make fill CASES=<dir>  writes our programs' outputs into the cases there that have none
# make install PREFIX=<dir>   builds and installs the 42 programs and the checker
# make package           builds the Debian package course-exercises_<version>_<arch>.deb here
# make bench             builds, then times the checker against a bare loop of the same cases
#                        (by hand only: a few minutes, and the machine's own figures)
#
# Each is a thin call of a preset of CMakePresets.json.
JOBS ?= $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)

.PHONY: all run test test-clang test-libcxx sanitize quiet-build check fill install package bench clean

# Builds everything (programs, checker, tests) without running anything.
all:
	cmake --preset default
	cmake --build --preset default

# The build is quiet unless it fails, so that only the program's own dialogue is on the screen.
# The name is read from the environment, so that no name, however odd, is taken as part of the
# command.
run:
	@programs=$$(ls -d */*/main.cpp | cut -d/ -f2 | sort); \
	if [ -z "$$P" ] || ! printf '%s\n' "$$programs" | grep -qxF -- "$$P"; then \
	    if [ -n "$$P" ]; then echo "no program \"$$P\""; fi; \
	    echo "usage: make run P=<program>, where <program> is one of:"; \
	    printf '%s\n' "$$programs" | pr -3 -t -w 90 -i' '1; exit 2; fi
	@mkdir -p build-run
	@{ [ -f build-run/CMakeCache.txt ] || cmake --preset run; } > build-run/run.log 2>&1 \
	    || { cat build-run/run.log; exit 1; }
	@cmake --build --preset run --target "$$P" > build-run/run.log 2>&1 \
	    || { cat build-run/run.log; exit 1; }
	@build-run/bin/"$$P"

test:
	cmake --workflow --preset default

test-clang:
	cmake --workflow --preset clang

test-libcxx:
	cmake --workflow --preset libcxx

# Tests labelled slow take seconds by nature and run in the optimised builds only.
sanitize:
	cmake --workflow --preset sanitize

# The folders and files are read from the environment, for the same reason as P above.
quiet-build:
	@mkdir -p build
	@{ cmake --preset default && cmake --build --preset default; } > build/build.log 2>&1 \
	    || { cat build/build.log; exit 1; }

# A grade that is not full marks is no crash: the last line before make's own says so.
check: quiet-build
	@build/bin/check-exercises $${CASES:+--cases "$$CASES"} $${JSON:+--json "$$JSON"} \
	    $${JUNIT:+--junit "$$JUNIT"} $${CSV:+--csv "$$CSV"} $${HTML:+--html "$$HTML"} \
	    $${PROGRAMS:+--programs "$$PROGRAMS"} $${STRICT:+--strict} \
	    $${ASSIGNMENT:+--assignment "$$ASSIGNMENT"} $${OPEN:+--open "$$OPEN"} \
	    $${IGNORE:+--ignore "$$IGNORE"} -- "$$DIR"; \
	status=$$?; \
	if [ $$status -eq 1 ] && [ -n "$$ASSIGNMENT" ]; then \
	    echo "make check: not every submission reaches the pass mark yet: the report above says which programs and cases do not, and why; the checker itself ran to its end." >&2; \
	elif [ $$status -eq 1 ]; then \
	    echo "make check: not every program matches yet: the report above says which programs and cases do not, and why; the checker itself ran to its end." >&2; \
	elif [ $$status -eq 3 ]; then \
	    echo "make check: no grade: the checker itself failed on some case, not the programs; the report's last lines say which and what to mend, then check again." >&2; \
	elif [ $$status -ne 0 ]; then \
	    echo "make check: nothing was graded; the line above says why." >&2; \
	fi; \
	exit $$status

fill: quiet-build
	@build/bin/check-exercises --fill "$$CASES"

# The tests are not needed to install, so they are not built for it.
install:
	@if [ -z "$$PREFIX" ]; then echo "usage: make install PREFIX=<folder>"; exit 2; fi
	@mkdir -p build
	@{ cmake --preset default -DBUILD_TESTING=OFF && cmake --build --preset default; } \
	    > build/build.log 2>&1 || { cat build/build.log; exit 1; }
	@cmake --install build --prefix "$$PREFIX" > build/install.log 2>&1 \
	    || { cat build/install.log; exit 1; }
	@echo "installed the 42 programs and check-exercises into $$PREFIX/bin"

# A build of its own in build-package/, without the tests, for /usr; CPack's DEB generator makes
# the package there, and it is copied here.
package:
	@mkdir -p build-package
	@{ cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	    -DBUILD_CHECKER=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
	    -DREQUIRE_HELP2MAN=ON && cmake --build build-package; } > build-package/build.log 2>&1 \
	    || { cat build-package/build.log; exit 1; }
	@rm -f build-package/*.deb
	@(cd build-package && cpack -G DEB) > build-package/package.log 2>&1 \
	    || { cat build-package/package.log; exit 1; }
	@cp build-package/*.deb .
	@echo "built $$(cd build-package && ls *.deb)"

bench: quiet-build
	tests/bench/bench.sh build

clean:
	rm -rf build build-run build-clang build-libcxx build-sanitize build-package
