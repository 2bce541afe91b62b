#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs an installed program from its bin/ by
# name, as a student would after adding it to PATH.
#   tests/install_test.sh <build folder> <program>...
set -eu
build=$1
shift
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
echo "installed $# programs; gcd-lcm runs from PATH"
