#!/usr/bin/env bash
# Grades a class on a Slurm cluster: submits a job array of SHARDS tasks, each grading one part
# of the class (shard.sh), and one job that merges the parts (merge.sh) once every task has
# ended well. Prints the two job ids.
#   [PARTS=K[,K...]] submit.sh CLASS OUT [PROGRAMS]
# CLASS is the class's folder, OUT the folder for the results, on a file system that the nodes
# share; PROGRAMS NAME[,NAME...], every program when left out. SHARDS (default 8) sets how many
# parts; the checker must be on the nodes' PATH, or named by CHECK_EXERCISES (the jobs get this
# environment). Other sbatch options go in the #SBATCH lines of shard.sh and merge.sh, or in
# SBATCH_* variables (SBATCH_PARTITION, SBATCH_ACCOUNT). PARTS grades those parts alone again
# (after a task that failed), with the SHARDS of the first submission, and then merges every part.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: [PARTS=K[,K...]] submit.sh CLASS OUT [PROGRAMS]" >&2
    exit 2
fi
shards=${SHARDS:-8}
case $shards in
    '' | *[!0-9]* | 0 | ???????*)
        echo "submit.sh: SHARDS must be a whole number from 1 (at most six digits), not $shards" >&2
        exit 2
        ;;
esac
# The tasks of the array: every part, or those of PARTS, each a count from 1 to SHARDS.
tasks=1-$shards
numbers=()
for ((k = 1; k <= 10#$shards; k++)); do
    numbers+=("$k")
done
if [ -n "${PARTS-}" ]; then
    bad="submit.sh: PARTS must be K[,K...], each K a count from 1 to SHARDS ($shards), not $PARTS"
    case ,$PARTS, in
        *,,* | *[!0-9,]*) echo "$bad" >&2 && exit 2 ;;
    esac
    IFS=, read -r -a parts <<< "$PARTS"
    tasks='' numbers=()
    for k in "${parts[@]}"; do
        if [ "${#k}" -gt 6 ] || [ "$((10#$k))" -lt 1 ] || [ "$((10#$k))" -gt "$((10#$shards))" ]; then
            echo "$bad" >&2
            exit 2
        fi
        tasks+=${tasks:+,}$((10#$k))
        numbers+=("$((10#$k))")
    done
fi
here=$(cd "$(dirname "$0")" && pwd)
grade=$(cd "$here/.." && pwd)/grade.sh
# The jobs start where sbatch was called, but their scripts run from Slurm's own copy of them:
# every path they get is absolute.
class=$(cd -- "$1" && pwd)
mkdir -p -- "$2"
out=$(cd -- "$2" && pwd)
programs=${3-}
# In sbatch's file names "%" starts a pattern; "%%" is the character itself.
logs=${out//%/%%}

# Puts the line "submit.sh: this grading did not finish: $2; no file here is a grade" in the
# report OUT/$1, by a rename within OUT, so that a reader finds the old report or the new one.
unfinished()
{
    printf 'submit.sh: this grading did not finish: %s; no file here is a grade\n' "$2" \
        > "$out/.$1.partial"
    mv -f -- "$out/.$1.partial" "$out/$1"
}

# Until the merge job has run, OUT's report says that the class's grading did not finish, and an
# earlier merge's results are gone: a merge that never runs (a part failed) leaves no earlier
# grade to be taken for this one. Written before the jobs are submitted, which may end first.
unfinished report.txt "the merge job has not run (it waits for every part, and never runs where one failed: see part-K.txt and part-K.log)"
for file in results.json results.xml results.csv page.html feedback; do
    rm -rf -- "${out:?}/$file"
done
# Each part submitted likewise, until its task has graded it: a task that never runs (cancelled
# while it waits, or on a node that failed) leaves no earlier run's part for the merge to take.
for k in "${numbers[@]}"; do
    unfinished "part-$k.txt" "the task of part $k has not run (it waits, or it was cancelled or failed before it started: see part-$k.log and squeue or sacct)"
    rm -f -- "$out/part-$k.json" "$out/part-$k.log"
done

# --parsable prints the id, followed by ";cluster" on a cluster of clusters.
array=$(sbatch --parsable --array="$tasks" --output="$logs/part-%a.log" \
    "$here/shard.sh" "$grade" "$shards" "$class" "$out" "$programs")
array=${array%%;*}
# afterok: only when every task of the array ended with 0, which a task does when its part was
# graded, whether or not its programs match; a task that could not grade leaves the merge
# waiting on nothing, and --kill-on-invalid-dep cancels it.
merge=$(sbatch --parsable --dependency="afterok:$array" --kill-on-invalid-dep=yes \
    --output="$logs/merge.log" "$here/merge.sh" "$grade" "$shards" "$out")
merge=${merge%%;*}
if [ -n "${PARTS-}" ]; then
    echo "grading parts $PARTS of $shards of $class again: job array $array, then merge job $merge into $out"
else
    echo "grading $class in $shards parts: job array $array, then merge job $merge into $out"
fi
