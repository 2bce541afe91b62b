#!/usr/bin/env bash
# The checker's files, each source with its header, include one another without a circle: every
# include of one of ours points down. Prints the circle and fails where there is one.
set -euo pipefail
folder=${1:?usage: include_circles.sh FOLDER}
pairs=$(
    for file in "$folder"/*.cpp "$folder"/*.hpp; do
        unit=$(basename "${file%.*}")
        sed -n 's/^#include "\([^"]*\)\.hpp"$/\1/p' "$file" | while read -r included; do
            [ "$included" != "$unit" ] && [ -e "$folder/$included.hpp" ] && echo "$unit $included"
        done
    done | sort -u
)
if ! order=$(printf '%s\n' "$pairs" | tsort 2>&1 >/dev/null); then
    echo "the checker's includes run in a circle:"
    printf '%s\n' "$order" | sed -n 's/^tsort: //p'
    exit 1
fi
