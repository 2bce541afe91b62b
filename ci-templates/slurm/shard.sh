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
# At the time limit, or on scancel, Slurm sends SIGTERM to every process of the task: grade.sh
# stops the checker and writes part-K.txt, while this script, trapping the signal, waits for it
# and then says in the log how it ended, before SIGKILL comes.
trap ': the task is being stopped' TERM INT HUP
# The part's report is OUT/part-K.txt already: the log keeps what went wrong alone.
"$grade" shard "$SLURM_ARRAY_TASK_ID" "$shards" "$class" "$out" "$programs" > /dev/null ||
    status=$?
# A part whose programs do not all match (1) is a part graded, and the merge waits for every
# task to end with 0; anything else (2: a set-up error, 3: the checker failed on some case, which
# is no grade, 128 + N: a signal) fails the task, and no merge follows. The log then says so in
# one line, beside whatever grade.sh said.
part="part $SLURM_ARRAY_TASK_ID of $shards"
case $status in
    0 | 1) exit 0 ;;
    2) why='a usage or set-up error: the lines above and part-K.txt say which' ;;
    3) why='the checker failed on some case: part-K.txt names them; the part is no grade, grade it again' ;;
    *)
        if [ "$status" -gt 128 ] && name=$(kill -l "$status" 2> /dev/null); then
            if [ "$status" -eq 137 ]; then
                why="killed by signal 9 (SIGKILL): the out-of-memory killer or the task's time limit"
            else
                why="stopped by signal $((status - 128)) (SIG${name#SIG})"
            fi
        else
            why='an exit status that grade.sh never gives'
        fi
        ;;
esac
printf 'shard.sh: grade.sh ended with exit status %d for %s: %s\n' "$status" "$part" \
    "${why//part-K/part-$SLURM_ARRAY_TASK_ID}" >&2
exit "$status"
