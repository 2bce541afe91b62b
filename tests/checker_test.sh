#!/usr/bin/env bash
# The checker, pointed at a folder of our programs in which one is deliberately wrong, reports
# that program and only it, and fails.
#   tests/checker_test.sh <folder of our programs> <test runner>
set -u
here=$(dirname "$0")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for program in "$1"/*; do
    ln -s "$program" "$folder/"
done
rm "$folder/sum-two"
printf '#!/bin/sh\nread a b\necho $((a + b))\n' > "$folder/sum-two"
chmod +x "$folder/sum-two"

report=$("$here/check-folder" "$2" "$folder" --gtest_filter='*DialogueTest*:-Slow*')
status=$?
differing=$(grep -E '^  [a-z-]+ +[0-9]+ of [0-9]+ match' <<< "$report" | grep 'differing' || true)
matching=$(grep -cE '^  [a-z-]+ +([0-9]+) of \1 match$' <<< "$report")
echo "$differing"
if [ "$status" -eq 0 ]; then
    echo "the checker reported success"; exit 1
fi
if [ "$(grep -c . <<< "$differing")" -ne 1 ] || ! grep -q '^  sum-two ' <<< "$differing"; then
    echo "the report should name sum-two, and only it:"; echo "$report" | tail -50; exit 1
fi
if [ "$matching" -ne "$(($(ls "$1" | wc -l) - 1))" ]; then
    echo "every other program should match all its dialogues:"; echo "$report" | tail -50; exit 1
fi
echo "checker reports sum-two only"
