#!/usr/bin/env bash
# The one script behind every CI file of ci-templates/: the same steps run in a student's
# repository on each push, on a cluster that grades a class in parts, and by hand.
#
#   grade.sh submission DIR OUT [PROGRAMS]
#       grades DIR as one student's submission, whatever lies at its top
#   grade.sh shard K N CLASS OUT [PROGRAMS]
#       grades the K-th (from 1) of N parts of the class CLASS; the checker puts each
#       submission in a part by a stable rule on its name, so the N parts hold each once
#   grade.sh merge OUT PART.json...
#       puts the parts' results together, as one grading of the whole class
#
# PROGRAMS is NAME[,NAME...], the assignment's programs; left out or empty, every program of the
# collection. Each mode prints the checker's report and writes into OUT (made if missing):
#   submission, merge  report.txt (the report), results.json, results.xml (JUnit), results.csv
#                      and page.html; merge also feedback/, a report and a page per submission
#   shard              part-K.txt (the part's report) and part-K.json, for merge
# The checker writes them into a temporary folder, and they are moved into OUT once it is done:
# none of them lies in the folder being graded while it is graded (an OUT inside DIR, as
# GitLab's artifacts need), and OUT then holds this run's files alone. Those of an earlier run
# are removed, and where nothing could be graded (exit status 2, or 128 + N) only report.txt is
# written, with what the checker said of why after whatever it printed; other files in OUT are
# left alone. Where the checker failed on some case (exit status 3), every file is written, and
# each marks the cases it could not grade: they are no grade. For a part, OUT may not lie inside CLASS, where it would be graded as a
# submission.
#
# Exit status: the checker's: 0 when every program of every submission matches, 1 when something
# differs, 2 for a usage or set-up error (this script's own as well), 3 where the checker failed
# on some case (no grade: grade again), 128 + N after signal N.
#
# Environment:
#   CHECK_EXERCISES  the checker to run (default: check-exercises, found on PATH)
#   GRADE_NO_BOX=1   a submission is graded with --no-box: for a student's own CI runner that
#                    allows no user namespaces, where nothing but that student's code runs;
#                    refused for a class, whose code would run unboxed on the teacher's machine
set -u

usage_error()
{
    printf 'grade.sh: %s\n' "$1" >&2
    cat >&2 << 'EOF'
usage: grade.sh submission DIR OUT [PROGRAMS]
       grade.sh shard K N CLASS OUT [PROGRAMS]
       grade.sh merge OUT PART.json...
EOF
    exit 2
}

# A count as the checker takes it: decimal digits, at most six of them.
is_count()
{
    case $1 in
        '' | *[!0-9]*) return 1 ;;
    esac
    [ "${#1}" -le 6 ]
}

mode=${1-}
[ $# -gt 0 ] && shift
checker_args=()
programs=''
case $mode in
    submission)
        [ $# -eq 2 ] || [ $# -eq 3 ] || usage_error "submission takes DIR OUT [PROGRAMS]"
        folder=$1 out=$2 programs=${3-}
        checker_args=(--submission)
        if [ "${GRADE_NO_BOX-}" = 1 ]; then
            checker_args+=(--no-box)
        fi
        report=report.txt
        files=(results.json results.xml results.csv page.html)
        ;;
    shard)
        [ $# -eq 4 ] || [ $# -eq 5 ] || usage_error "shard takes K N CLASS OUT [PROGRAMS]"
        if ! { is_count "$1" && is_count "$2" && [ "$1" -ge 1 ] && [ "$1" -le "$2" ]; }; then
            usage_error "shard: K and N must be whole numbers with 1 <= K <= N, not $1 and $2"
        fi
        # 10# reads 08 as eight, so that the part's files are named as the checker counts it.
        k=$((10#$1)) n=$((10#$2)) folder=$3 out=$4 programs=${5-}
        if [ -n "${GRADE_NO_BOX-}" ]; then
            usage_error "GRADE_NO_BOX is for one student's own runner, never for a class"
        fi
        checker_args=(--class --shard="$k/$n")
        report=part-$k.txt
        files=("part-$k.json")
        ;;
    merge)
        [ $# -ge 2 ] || usage_error "merge takes OUT and at least one PART.json"
        out=$1
        shift
        parts=("$@")
        checker_args=(merge)
        report=report.txt
        files=(results.json results.xml results.csv page.html feedback)
        ;;
    *)
        usage_error "no mode ${mode:+\"$mode\"}: submission, shard or merge"
        ;;
esac
[ -n "$out" ] || usage_error "OUT is empty"
# A class's folders are its submissions: an OUT inside the class would be graded as one.
if [ "$mode" = shard ]; then
    class_path=$(realpath -m -- "$folder") out_path=$(realpath -m -- "$out")
    case $out_path/ in
        "${class_path%/}"/*)
            usage_error "OUT ($out) lies inside CLASS ($folder), where it would be graded as a submission: put it beside the class"
            ;;
    esac
fi

checker=${CHECK_EXERCISES:-check-exercises}
if ! command -v -- "$checker" > /dev/null 2>&1; then
    if [ -n "${CHECK_EXERCISES-}" ]; then
        printf 'grade.sh: CHECK_EXERCISES names no program: %s\n' "$checker" >&2
    else
        printf 'grade.sh: no check-exercises on PATH: %s\n' \
            'install it (make install PREFIX=DIR) or set CHECK_EXERCISES' >&2
    fi
    exit 2
fi

# OUT is made first, so that a path that cannot be written costs no grading.
if ! mkdir -p -- "$out"; then
    printf 'grade.sh: cannot make the folder %s\n' "$out" >&2
    exit 2
fi
if ! stage=$(mktemp -d "${TMPDIR:-/tmp}/grade.XXXXXX"); then
    printf 'grade.sh: cannot make a folder in %s\n' "${TMPDIR:-/tmp}" >&2
    exit 2
fi
trap 'rm -rf -- "$stage"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Every value is bound to its option with "=", and what follows "--" is never an option, so no
# name or path, however it starts, changes what the checker is asked to do.
for file in "${files[@]}"; do
    case $file in
        results.json) checker_args+=(--json="$stage/$file") ;;
        results.xml) checker_args+=(--junit="$stage/$file") ;;
        results.csv) checker_args+=(--csv="$stage/$file") ;;
        page.html) checker_args+=(--html="$stage/$file") ;;
        feedback) checker_args+=(--feedback="$stage/$file") ;;
        part-*.json) checker_args+=(--json="$stage/$file") ;;
    esac
done
checker_args+=(--color=never)
if [ -n "$programs" ]; then
    checker_args+=(--programs="$programs")
fi
# What the checker says on standard error is kept as well: where nothing could be graded, it is
# the reason, and the report holds it.
exec 4> >(tee -- "$stage/said" >&2)
said=$!
if [ "$mode" = merge ]; then
    "$checker" "${checker_args[@]}" -- "${parts[@]}" 2>&4 4>&- | tee -- "$stage/$report"
else
    "$checker" "${checker_args[@]}" -- "$folder" 2>&4 4>&- | tee -- "$stage/$report"
fi
status=${PIPESTATUS[0]}
# Once standard error is closed, its tee ends and its copy is whole.
exec 4>&-
wait "$said"
if [ "$status" -eq 2 ] || [ "$status" -gt 3 ]; then
    cat -- "$stage/said" >> "$stage/$report"
fi

for file in "$report" "${files[@]}"; do
    rm -rf -- "${out:?}/$file"
done
mv -- "$stage/$report" "$out/$report"
# Exit status 2, or a signal: nothing was graded, and the checker's files hold nothing to publish.
if [ "$status" -le 1 ] || [ "$status" -eq 3 ]; then
    for file in "${files[@]}"; do
        mv -- "$stage/$file" "$out/$file"
    done
fi
if [ "$status" -eq 3 ]; then
    printf 'grade.sh: the checker failed on some case, not the student: this is no grade; the report says which cases and what to mend, then grade again\n' >&2
fi
exit "$status"
