#!/usr/bin/env bash
# Installs the build into a temporary prefix, runs an installed program from its bin/ by name,
# as a student would after adding it to PATH, and the installed checker on a small submission.
#   tests/install_test.sh <build folder> <fixture submission> <program>...
set -eu
build=$1
submission=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

installed=$(ls "$prefix/bin" | sort)
wanted=$(printf '%s\n' "$@" | sort)
if [ "$installed" != "$wanted" ]; then
    echo "installed in bin/:"; echo "$installed"; echo "wanted:"; echo "$wanted"; exit 1
fi
out=$(cd / && echo "12 18" | PATH="$prefix/bin:$PATH" gcd-lcm)
if [ "$out" != $'enter two number: \nb.m.m : 6\nk.m.m : 36' ]; then
    echo "installed gcd-lcm printed:"; printf '%s' "$out" | od -c; exit 1
fi
# The installed checker finds its cases under share/ and our programs beside it.
status=0
report=$(cd / && PATH="$prefix/bin:$PATH" check-exercises "$submission") || status=$?
if [ "$status" -ne 1 ] || ! grep -q '^4 of 42 programs match$' <<< "$report"; then
    echo "installed check-exercises (exit status $status) reported:"; echo "$report"; exit 1
fi
echo "installed $# programs; gcd-lcm and check-exercises run from PATH"
