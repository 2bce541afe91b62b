#!/usr/bin/env bash
# One task of the job array that submit.sh submits: grades the part $SLURM_ARRAY_TASK_ID of N
# of the class, into OUT/part-K.json and OUT/part-K.txt (its log, OUT/part-K.log, holds only
# what went wrong).
#   shard.sh GRADE_SH N CLASS OUT [PROGRAMS]
# The checker runs as many programs at once as the task has cores.
#SBATCH --job-name=grade-part
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=3G
#SBATCH --time=01:00:00
set -u
if [ $# -lt 4 ] || [ -z "${SLURM_ARRAY_TASK_ID-}" ]; then
    echo "usage: sbatch --array=1-N shard.sh GRADE_SH N CLASS OUT [PROGRAMS]" >&2
    exit 2
fi
grade=$1 shards=$2 class=$3 out=$4 programs=${5-}
status=0
# The part's report is OUT/part-K.txt already: the log keeps what went wrong alone.
"$grade" shard "$SLURM_ARRAY_TASK_ID" "$shards" "$class" "$out" "$programs" > /dev/null ||
    status=$?
# A part whose programs do not all match (1) is a part graded, and the merge waits for every
# task to end with 0; anything else (2: a set-up error, 3: the checker failed on some case, which
# is no grade, 128 + N: a signal) fails the task, and no merge follows.
if [ "$status" -eq 1 ]; then
    status=0
fi
exit "$status"
