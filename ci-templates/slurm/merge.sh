#!/usr/bin/env bash
# The job that submit.sh submits after the array: merges OUT/part-1.json to OUT/part-N.json
# into the whole class's results in OUT (report.txt, results.json, results.xml, results.csv,
# page.html and feedback/). Every part is named, so that one missing fails the merge.
#   merge.sh GRADE_SH N OUT
#SBATCH --job-name=grade-merge
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=00:15:00
set -u
if [ $# -ne 3 ]; then
    echo "usage: sbatch merge.sh GRADE_SH N OUT" >&2
    exit 2
fi
grade=$1 shards=$2 out=$3
parts=()
for ((k = 1; k <= shards; k++)); do
    parts+=("$out/part-$k.json")
done
status=0
# The report is OUT/report.txt already: the log keeps what went wrong alone.
"$grade" merge "$out" "${parts[@]}" > /dev/null || status=$?
# The class is graded, whether or not every program matches: the job fails only when it is not.
if [ "$status" -eq 1 ]; then
    status=0
fi
exit "$status"
