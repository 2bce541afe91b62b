#!/usr/bin/env bash
# The run engine measured against what a teacher would write instead: a parallel loop of
# `timeout prog < in | cmp - out` over the same cases, with no box, no terminal dialogues and no
# report. Run by hand (`make bench`), never by CI: the figures are the machine's, and only the
# ratios, taken in one run, mean something on a machine that others share.
#
#   tests/bench/bench.sh [BUILD]     BUILD: the build folder (default: build)
#
# ROUNDS=N runs each side N times (default 3) and prints the median; the two sides alternate.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
checker=$build/bin/check-exercises
rounds=${ROUNDS:-3}
cores=$(nproc)
[ -x "$checker" ] || { echo "no checker at $checker: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every case of ours as files: a line "program input output timeout" for each.
programs=$(for file in "$here"/cases/*.json; do basename "$file" .json; done)
mkdir -p "$work/cases"
: >"$work/list"
for program in $programs; do
    file=$here/cases/$program.json
    count=$(jq '.cases | length' "$file")
    for ((i = 0; i < count; i++)); do
        jq -j ".cases[$i].input" "$file" >"$work/cases/$program.$i.in"
        jq -j ".cases[$i].output" "$file" >"$work/cases/$program.$i.out"
        seconds=$(jq ".cases[$i].timeout // 2" "$file")
        echo "$program $work/cases/$program.$i.in $work/cases/$program.$i.out $seconds" >>"$work/list"
    done
done

# The cases' own cost: each run once, alone, without a box.
: >"$work/alone"
while read -r program input _ _; do
    /usr/bin/time -f '%e %U %S' -a -o "$work/alone" "$build/bin/$program" <"$input" >/dev/null || true
done <"$work/list"
read -r longest cases_cpu < <(awk '{ if ($1 > m) m = $1; c += $2 + $3 } END { print m, c }' "$work/alone")

# Times one command: prints "wall cpu user sys".
timed() {
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true
    awk '{ printf "%.2f %.2f %.2f %.2f\n", $1, $2 + $3, $2, $3 }' "$work/time"
}

# Runs A and B in turn, `rounds` times each; prints the median of each: "wall cpu user sys".
side_by_side() {
    local a=$1 b=$2 r
    : >"$work/a"
    : >"$work/b"
    for ((r = 0; r < rounds; r++)); do
        eval "timed $a" >>"$work/a"
        [ -z "$b" ] || eval "timed $b" >>"$work/b"
    done
    median "$work/a"
    [ -z "$b" ] || median "$work/b"
}

median() {
    sort -n -k1,1 "$1" | awk -v n="$rounds" 'NR == int((n + 1) / 2)'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

# The bare loop over a list of cases, JOBS at once; each case a shell, as a teacher's.
cat >"$work/bare" <<'LOOP'
#!/bin/sh
# bare LIST JOBS
# shellcheck disable=SC2016
exec xargs -P "$2" -L 1 sh -c 'timeout "$3" "$0" <"$1" | cmp -s - "$2"; exit 0' <"$1"
LOOP
chmod +x "$work/bare"
bare=$work/bare

echo "machine: $cores cores, $(uname -r), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "cases: $(wc -l <"$work/list") of $(echo "$programs" | wc -w) programs," \
    "the longest ${longest} s, ${cases_cpu} s of CPU in all"
sed "s|^\([^ ]*\)|$build/bin/\1|" "$work/list" >"$work/runs"

# 1. A trivial run: 500 cases of sum-two, one at a time. The checker's cost of a run is what the
# 500 add to a check of sum-two alone.
mkdir -p "$work/trivial" "$work/one"
{
    echo '{"program": "sum-two",'
    echo ' "cases": ['
    for ((i = 0; i < 500; i++)); do
        [ "$i" = 0 ] || echo ','
        printf ' {"name": "trivial %d", "input": "%d 1", "output": "%d"}' "$i" "$i" "$((i + 1))"
    done
    echo ']}'
} >"$work/trivial/sum-two.json"
cp "$build/bin/sum-two" "$work/one/"
for ((i = 0; i < 500; i++)); do echo "$i 1" >"$work/trivial/$i.in"; echo "$((i + 1))" >"$work/trivial/$i.out"; done
for ((i = 0; i < 500; i++)); do echo "$build/bin/sum-two $work/trivial/$i.in $work/trivial/$i.out 2"; done >"$work/trivial.list"
check="$checker --no-cache --programs sum-two -j 1 --submission $work/one"
read -r _ base_cpu _ _ < <(side_by_side "$check" "")
read -r -a with < <(side_by_side "$check --cases $work/trivial" "$bare $work/trivial.list 1" | paste -sd' ')
per_run=$(awk -v a="${with[1]}" -v b="$base_cpu" 'BEGIN { printf "%.1f", (a - b) * 1000 / 500 }')
bare_run=$(awk -v b="${with[5]}" 'BEGIN { printf "%.1f", b * 1000 / 500 }')
echo
echo "| work | the checker | the bare loop | the limit | ratio |"
echo "|---|---|---|---|---|"
echo "| one trivial run (500 of sum-two, -j 1) | $per_run ms CPU a run | $bare_run ms CPU a run | — | $(ratio "$per_run" "$bare_run") (goal 2) |"

# 2. A class of 10 copies of our executables, on every core.
for ((s = 1; s <= 10; s++)); do
    mkdir -p "$work/class/student-$s"
    for program in $programs; do cp "$build/bin/$program" "$work/class/student-$s/"; done
done
for ((s = 1; s <= 10; s++)); do cat "$work/runs"; done >"$work/class.list"
# The executables are graded as a teacher grades again: a grading before, not timed, has kept
# how long each case took, for the order of the work.
"$checker" --cache "$work/cache" --submission "$work/class/student-1" >/dev/null 2>&1 || true
read -r -a class < <(side_by_side "$checker --cache $work/cache --class $work/class" \
    "$bare $work/class.list $cores" | paste -sd' ')
class_limit=$(awk -v c="$cases_cpu" -v n="$cores" 'BEGIN { printf "%.2f", 10 * c / n }')
echo "| a class of 10, $cores cores | ${class[0]} s, ${class[1]} s CPU (${class[2]} user, ${class[3]} sys) | ${class[4]} s, ${class[5]} s CPU | $class_limit s | $(ratio "${class[0]}" "${class[4]}") (goal 1.15) |"

# 2b. The same class graded with its slow cases hidden (an assignment of every program, each
# case with its own bound hidden): they run once every visible case has ended, last, where
# they would have run first. Its ratio is to the class with none hidden.
{
    echo '{"version": 1, "programs": {'
    separator=""
    for program in $programs; do
        hidden=$(jq -c '[.cases[] | select(.timeout != null) | .name]' "$here/cases/$program.json")
        if [ "$hidden" = "[]" ]; then
            printf '%s"%s": 1\n' "$separator" "$program"
        else
            printf '%s"%s": {"points": 1, "hidden": %s}\n' "$separator" "$program" "$hidden"
        fi
        separator=","
    done
    echo '}}'
} >"$work/slow-hidden.json"
read -r -a hidden < <(side_by_side "$checker --cache $work/cache --assignment $work/slow-hidden.json --class $work/class" \
    "$bare $work/class.list $cores" | paste -sd' ')
echo "| a class of 10, its slow cases hidden, $cores cores | ${hidden[0]} s, ${hidden[1]} s CPU (${hidden[2]} user, ${hidden[3]} sys) | ${hidden[4]} s, ${hidden[5]} s CPU | $class_limit s | $(ratio "${hidden[0]}" "${class[0]}") of the class with none hidden |"

# 3. One submission of executables on 2 cores.
pin="taskset -c 0,1"
read -r -a two < <(side_by_side "$pin $checker --cache $work/cache -j 2 --submission $work/class/student-1" \
    "$pin $bare $work/runs 2" | paste -sd' ')
two_limit=$(awk -v c="$cases_cpu" -v l="$longest" 'BEGIN { m = c / 2; if (l > m) m = l; printf "%.2f", m }')
echo "| one submission, 2 cores | ${two[0]} s | ${two[4]} s | $two_limit s | $(ratio "${two[0]}" "${two[4]}") (goal 1.1), $(ratio "${two[0]}" "$two_limit") of the limit (goal 1.2) |"

# 4. One submission of our sources on 2 cores, against plain g++ two at a time plus the runs:
# a first grading, with nothing kept.
mkdir -p "$work/sources"
for program in $programs; do
    mkdir -p "$work/sources/$program"
    cp "$here"/*/"$program"/main.cpp "$work/sources/$program/"
done
flags=$(sed -n 's/^inline constexpr const char\* kBuildFlags\[\] = {\(.*\)};$/\1/p' \
    "$build/checker/build_flags.hpp" | tr -d '",')
mkdir -p "$work/built"
echo "$programs" >"$work/programs"
cat >"$work/gxx" <<LOOP
#!/bin/sh
exec xargs -P 2 -I{} c++ $flags -o $work/built/{} $work/sources/{}/main.cpp <$work/programs
LOOP
chmod +x "$work/gxx"
read -r -a src < <(side_by_side "$pin $checker --no-cache -j 2 --submission $work/sources" \
    "$pin $work/gxx" | paste -sd' ')
src_limit=$(awk -v g="${src[4]}" -v l="$two_limit" 'BEGIN { printf "%.2f", g + l }')
echo "| one submission of sources, 2 cores | ${src[0]} s | g++ alone ${src[4]} s | $src_limit s | $(ratio "${src[0]}" "$src_limit") of the limit (goal 1.2) |"
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
