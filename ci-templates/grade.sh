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
#       puts the parts' results together, as one grading of the whole class; a part whose
#       report (part-K.txt beside part-K.json) says it did not finish is refused
#
# PROGRAMS is NAME[,NAME...], the assignment's programs; left out or empty, every program of the
# collection. Each mode prints the checker's report and writes into OUT (made if missing):
#   submission, merge  report.txt (the report), results.json, results.xml (JUnit), results.csv
#                      and page.html; merge also feedback/, a report and a page per submission
#   shard              part-K.txt (the part's report) and part-K.json, for merge
# Before the checker starts, the report is one line, "grade.sh: this grading did not finish: ...",
# and the earlier run's files are removed: a grading stopped at any moment, even by SIGKILL,
# leaves that line and none of them. The checker writes into a temporary folder; once it is done
# its files are moved into OUT, and the report last, by a rename within OUT. Where nothing could
# be graded (grade.sh's own set-up error, the checker's exit status 2, a signal) the report alone
# is written, its last line the one that says why the grading did not finish, after whatever the
# checker printed and said; other files in OUT are left alone. Where the checker failed on some
# case (exit status 3), every file is written, and each marks the cases it could not grade: they
# are no grade. An OUT inside DIR (as GitLab's artifacts need) is left out of the grading
# (--ignore); for a part, OUT may not lie inside CLASS, where it would be graded as a submission.
# SIGTERM, SIGINT and SIGHUP are passed on to the checker at once; grade.sh waits for it to undo
# its changes, writes the report's line and ends with 128 + N.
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

# What every report of a grading that did not finish starts its line with: merge looks for it.
unfinished='grade.sh: this grading did not finish'

# Known once the arguments are read: the folder, the report's name and the files of this mode.
out='' report='' files=()

# Puts what the command "$@" prints in OUT's report by a rename within OUT, so that a reader
# finds the old report or the new one, whole, never a part of one.
put_report()
{
    local partial="$out/.$report.partial"
    if "$@" > "$partial" && mv -f -- "$partial" "$out/$report"; then
        return 0
    fi
    rm -f -- "$partial"
    printf 'grade.sh: cannot write %s\n' "$out/$report" >&2
    return 1
}

# OUT's report holds the one line that says the grading did not finish, and why, and the files
# of an earlier run are gone. The report is replaced first: a stop between the two steps leaves
# the earlier files under a report that says none of them is a grade.
report_unfinished()
{
    local file
    put_report printf '%s: %s; no file here is a grade\n' "$unfinished" "$1" || return 1
    for file in "${files[@]}"; do
        rm -rf -- "${out:?}/$file"
        if [ -e "$out/$file" ] || [ -L "$out/$file" ]; then
            printf 'grade.sh: cannot remove the earlier %s\n' "$out/$file" >&2
            return 1
        fi
    done
}

# A set-up error of grade.sh's own: said on standard error, and in OUT's report where OUT is
# known and can be made; the usage is shown after a usage error.
refuse()
{
    printf 'grade.sh: %s\n' "$1" >&2
    if [ "${2-}" = usage ]; then
        cat >&2 << 'USAGE'
usage: grade.sh submission DIR OUT [PROGRAMS]
       grade.sh shard K N CLASS OUT [PROGRAMS]
       grade.sh merge OUT PART.json...
USAGE
    fi
    if [ -n "$out" ] && [ -n "$report" ] && mkdir -p -- "$out" 2> /dev/null; then
        report_unfinished "$1"
    fi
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

# How a process that ended with the status $1, above 128, ended: by which signal.
signal_words()
{
    local name
    if name=$(kill -l "$1" 2> /dev/null); then
        name=SIG${name#SIG}
        if [ "$name" = SIGKILL ]; then
            printf 'killed by signal %d (SIGKILL): the out-of-memory killer or a time limit' \
                "$(($1 - 128))"
        else
            printf 'stopped by signal %d (%s)' "$(($1 - 128))" "$name"
        fi
    else
        printf 'ended with exit status %d' "$1"
    fi
}

# The path as a pattern of the shell's that matches it alone: each of \ * ? [ ] escaped.
glob_quoted()
{
    local path=$1 quoted='' c
    while [ -n "$path" ]; do
        c=${path:0:1} path=${path:1}
        case $c in
            \\ | \* | \? | \[ | \]) quoted+="\\$c" ;;
            *) quoted+=$c ;;
        esac
    done
    printf '%s' "$quoted"
}

mode=${1-}
[ $# -gt 0 ] && shift
checker_args=()
programs=''
case $mode in
    submission)
        [ $# -eq 2 ] || [ $# -eq 3 ] || refuse "submission takes DIR OUT [PROGRAMS]" usage
        folder=$1 out=$2 programs=${3-}
        checker_args=(--submission)
        if [ "${GRADE_NO_BOX-}" = 1 ]; then
            checker_args+=(--no-box)
        fi
        report=report.txt
        files=(results.json results.xml results.csv page.html)
        ;;
    shard)
        [ $# -eq 4 ] || [ $# -eq 5 ] || refuse "shard takes K N CLASS OUT [PROGRAMS]" usage
        if ! { is_count "$1" && is_count "$2" && [ "$1" -ge 1 ] && [ "$1" -le "$2" ]; }; then
            refuse "shard: K and N must be whole numbers with 1 <= K <= N, not $1 and $2" usage
        fi
        # 10# reads 08 as eight, so that the part's files are named as the checker counts it.
        k=$((10#$1)) n=$((10#$2)) folder=$3 out=$4 programs=${5-}
        report=part-$k.txt
        files=("part-$k.json")
        if [ -n "${GRADE_NO_BOX-}" ]; then
            refuse "GRADE_NO_BOX is for one student's own runner, never for a class" usage
        fi
        checker_args=(--class --shard="$k/$n")
        ;;
    merge)
        [ $# -ge 2 ] || refuse "merge takes OUT and at least one PART.json" usage
        out=$1
        shift
        parts=("$@")
        report=report.txt
        files=(results.json results.xml results.csv page.html feedback)
        checker_args=(merge)
        ;;
    '')
        refuse "no mode given: submission, shard or merge" usage
        ;;
    *)
        refuse "no mode \"$mode\": submission, shard or merge" usage
        ;;
esac
[ -n "$out" ] || refuse "OUT is empty" usage
out_path=$(realpath -m -- "$out")
# An OUT that is the folder graded would hold the student's or the class's own files under the
# names of grading's: nothing is written or removed there.
if [ "$mode" != merge ] && [ "$out_path" = "$(realpath -m -- "$folder")" ]; then
    report=''
    if [ "$mode" = submission ]; then
        refuse "OUT ($out) is DIR itself, whose files are the student's: put OUT in a folder of its own" usage
    fi
    refuse "OUT ($out) is CLASS itself, whose folders are its submissions: put it beside the class" usage
fi

# OUT is made and its report written first, so that a path that cannot be written costs no
# grading, and so that from here on a stop at any moment leaves a report that says so.
if ! mkdir -p -- "$out"; then
    printf 'grade.sh: cannot make the folder %s\n' "$out" >&2
    exit 2
fi
report_unfinished 'it was stopped before its end (killed, or out of time)' || exit 2

case $mode in
    shard)
        # A class's folders are its submissions: an OUT inside the class would be graded as one.
        class_path=$(realpath -m -- "$folder")
        case $out_path/ in
            "${class_path%/}"/*)
                refuse "OUT ($out) lies inside CLASS ($folder), where it would be graded as a submission: put it beside the class" usage
                ;;
        esac
        ;;
    submission)
        # An OUT inside the submission (as GitLab's artifacts need) is grading's, not the
        # student's: the checker leaves it out, and a student's file of another name is graded
        # as ever. The pattern, a folder's, starts at the submission's top ("./"), so that a
        # student's folder of the same name deeper down is graded as ever.
        folder_path=$(realpath -m -- "$folder")
        case $out_path/ in
            "${folder_path%/}"/*)
                inside=${out_path#"${folder_path%/}"/}
                checker_args+=(--ignore="./$(glob_quoted "$inside")/")
                ;;
        esac
        ;;
    merge)
        # A part that did not finish is no part of the class's grade: its report, beside its
        # JSON, starts or ends with the line that says so.
        for part in "${parts[@]}"; do
            case ${part##*/} in
                part-*.json) ;;
                *) continue ;;
            esac
            part_report=${part%.json}.txt
            [ -f "$part_report" ] || continue
            first='' last=''
            IFS= read -r first < "$part_report"
            last=$(tail -n 1 -- "$part_report")
            for line in "$first" "$last"; do
                case $line in
                    "$unfinished"* | "submit.sh: this grading did not finish"*)
                        refuse "the part $part did not finish, as $part_report says: ${line%'; no file here is a grade'}"
                        ;;
                esac
            done
        done
        ;;
esac

checker=${CHECK_EXERCISES:-check-exercises}
if ! command -v -- "$checker" > /dev/null 2>&1; then
    if [ -n "${CHECK_EXERCISES-}" ]; then
        refuse "CHECK_EXERCISES names no program: $checker"
    else
        refuse 'no check-exercises on PATH: install it (make install PREFIX=DIR) or set CHECK_EXERCISES'
    fi
fi

# A signal stops the checker at once and leaves the report's line: before the checker starts,
# while it runs, and while its files are moved, until the report is put in place.
checker_pid='' out_tee='' err_tee='' finished=0 stage=''
# shellcheck disable=SC2317 # run by the traps below, which shellcheck does not follow
stop()
{
    local signal=$1 status=$((128 + $2))
    # Once the grading is done, its files are put in place whatever comes.
    [ "$finished" = 0 ] || return 0
    trap '' HUP INT TERM
    if [ -n "$checker_pid" ]; then
        # The checker undoes its own changes on the signal, and ends with 128 + N.
        kill -s "$signal" "$checker_pid" 2> /dev/null
        wait "$checker_pid" 2> /dev/null
    fi
    exec 4>&- 6>&-
    [ -z "$out_tee" ] || wait "$out_tee" "$err_tee"
    printf 'grade.sh: stopped by signal %d (SIG%s): this grading did not finish\n' "$2" "$signal" >&2
    report_unfinished "it was stopped by signal $2 (SIG$signal)"
    exit "$status"
}
trap 'stop HUP 1' HUP
trap 'stop INT 2' INT
trap 'stop TERM 15' TERM
trap '[ -z "$stage" ] || rm -rf -- "$stage"' EXIT

if ! stage=$(mktemp -d "${TMPDIR:-/tmp}/grade.XXXXXX"); then
    stage=''
    refuse "cannot make a folder in ${TMPDIR:-/tmp}"
fi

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
if [ "$mode" = merge ]; then
    checker_args+=(-- "${parts[@]}")
else
    checker_args+=(-- "$folder")
fi
# The report is printed and kept; what the checker says on standard error is shown and kept as
# well: where nothing could be graded, it is the reason, and the report holds it. The checker
# runs in the background, so that a signal's trap runs at once rather than after it; its
# standard input stays grade.sh's (a command in the background would get /dev/null).
exec 6> >(tee -- "$stage/$report")
out_tee=$!
exec 4> >(tee -- "$stage/said" >&2)
err_tee=$!
{ exec 5<&0; } 2> /dev/null || exec 5< /dev/null
# Where grade.sh itself is killed (SIGKILL, which no trap sees), the checker is sent SIGTERM as it
# ends, so that it stops its runs and undoes its changes rather than grade on for nothing.
pdeathsig=()
if setpriv --help 2> /dev/null | grep -q -- --pdeathsig; then
    pdeathsig=(setpriv --pdeathsig=TERM --)
fi
"${pdeathsig[@]}" "$checker" "${checker_args[@]}" <&5 >&6 2>&4 4>&- 5<&- 6>&- &
checker_pid=$!
exec 5<&-
# (bash's own line on a job that a signal ended is left out: the report says it.)
wait "$checker_pid" 2> /dev/null
status=$?
# Once both streams are closed, their tees end and their copies are whole.
exec 4>&- 6>&-
wait "$out_tee" "$err_tee"

case $status in
    0 | 1 | 3) ;;
    2) why='the checker could not grade (exit status 2: a usage or set-up error, said above)' ;;
    126 | 127) why="the checker could not be started (exit status $status, said above)" ;;
    *)
        if [ "$status" -gt 128 ]; then
            why="the checker was $(signal_words "$status")"
        else
            why="the checker ended with exit status $status, which it never gives"
        fi
        ;;
esac
if [ "$status" -eq 2 ] || [ "$status" -gt 3 ]; then
    # Nothing was graded, and the checker's files hold nothing to publish: the report is what
    # it printed and said, then the line that says why the grading did not finish.
    cat -- "$stage/said" >> "$stage/$report"
    if [ -s "$stage/$report" ] && [ -n "$(tail -c 1 -- "$stage/$report")" ]; then
        echo >> "$stage/$report"
    fi
    printf '%s: %s; no file here is a grade\n' "$unfinished" "$why" >> "$stage/$report"
    printf 'grade.sh: %s\n' "$why" >&2
    put_report cat -- "$stage/$report"
    exit "$status"
fi

# The grading is done: a signal from here on is let be, and the files are put in place, then the
# report over the line that says the grading did not finish, and the checker's status is the
# exit status.
finished=1
for file in "${files[@]}"; do
    rm -rf -- "${out:?}/$file"
    if ! mv -- "$stage/$file" "$out/$file"; then
        report_unfinished "its $file could not be put in $out"
        exit 2
    fi
done
put_report cat -- "$stage/$report" || exit 2
if [ "$status" -eq 3 ]; then
    printf 'grade.sh: the checker failed on some case, not the student: this is no grade; the report says which cases and what to mend, then grade again\n' >&2
fi
exit "$status"
