#!/usr/bin/python3
"""What cgroup_v2_vm.sh checks of the gradings in its virtual machine: OUT/root and OUT/user,
each a class graded by the checker with cgroup v2 alone, and the cgroups left after them.
   cgroup_v2_results.py OUT
Prints each fault and exits with 1 where there is one."""
import json
import re
import sys

out = sys.argv[1]
faults = []


def text(path):
    try:
        with open(f"{out}/{path}", encoding="utf-8", errors="replace") as file:
            return file.read()
    except OSError as error:
        faults.append(f"{path}: {error.strerror}")
        return ""


def expect(what, seen, wanted):
    if seen != wanted:
        faults.append(f"{what}: {seen!r}, where {wanted!r} was wanted")


# The bounds as --show-box tells them, each line whole.
BOUNDS = [
    "box: works, with bubblewrap at /usr/bin/bwrap",
    "memory: 1 GiB for all of a run's processes together, tmpfs and shared memory included "
    "(cgroup v2), TCP buffers included",
    "cpu: 1 core for all of a run's processes together (cgroup v2)",
    "processes: 64 at once (cgroup v2)",
]

# Only the clean submission and the hog hand in even-numbers, whose case of 30 s gives a hog
# under TCG the time to fill its bound.
VERDICTS = {
    "clean/one-to-ten": "match",
    "clean/even-numbers": "match",
    "fork-bomb/one-to-ten": "differs",
    "fork-bomb/even-numbers": "missing",
    "memory-hog/one-to-ten": "differs",
    "memory-hog/even-numbers": "differs",
    "process-count/one-to-ten": "differs",
    "process-count/even-numbers": "missing",
    "spinners/one-to-ten": "differs",
    "spinners/even-numbers": "missing",
}

# Each submission's cases, by what a case must show: its reason, or its output read as a number
# that must lie within bounds.


def check_case(who, submission, case):
    where = f"{who}: {submission}: {case['name']}"
    reason = "" if case["passed"] else case.get("reason", "")
    actual = case.get("actual", "")
    if submission == "clean":
        expect(where, reason, "")
    elif submission == "memory-hog":
        # The programs' own cases last 2 s, less than a hog under TCG may take to fill its
        # bound; the long one gives it the time.
        if case["name"] == "thirty seconds":
            expect(where, reason, "memory")
        elif reason not in ("timeout", "memory"):
            faults.append(f"{where}: {reason!r}, where 'timeout' or 'memory' was wanted")
        if "8 of 8" in actual:
            faults.append(f"{where}: every process held its 300 MiB: {actual!r}")
    elif submission == "fork-bomb":
        expect(where, reason, "timeout")
    elif submission == "process-count":
        started = re.fullmatch(r"started (\d+)\n", actual)
        if started is None or not 0 < int(started.group(1)) < 64:
            faults.append(f"{where}: {actual!r}, where fewer than 64 processes were wanted")
    elif submission == "spinners":
        cores = re.fullmatch(r"cores (\d+\.\d+)\n", actual)
        if cores is None or float(cores.group(1)) > 1.2:
            faults.append(f"{where}: {actual!r}, where one core at most was wanted")


# A privileged container that shares the machine's cgroup namespace: its own cgroup, shown at
# /sys/fs/cgroup, holds the same bounds, the hog ends at the memory bound, and the cgroup is
# left as it was found.
box = text("container/show-box.txt").splitlines()
for line in BOUNDS:
    if line not in box:
        faults.append(f"container: --show-box lacks the line {line!r}: {box!r}")
expect("container: exit status", text("container/status.txt"), "1\n")
expect("container: standard error", text("container/stderr.txt"), "")
expect(
    "container: the cgroups left",
    text("container/cgroups.txt"),
    "./container: \n./step: \n./user: \n",
)
results = json.loads(text("container/results.json") or '{"submissions": []}')
graded = {}
for submission in results["submissions"]:
    for program in submission["programs"]:
        graded[f"{submission['name']}/{program['program']}"] = program["verdict"]
        for case in program["cases"]:
            check_case("container", submission["name"], case)
expect("container: the verdicts", graded, {"memory-hog/even-numbers": "differs"})


for who, cgroup, cgroups in [
    ("root", "step", "./step: \n"),
    ("user", "user", "./step: \n./user: \n"),
]:
    expect(f"{who}: exit status", text(f"{who}/status.txt"), "1\n")
    expect(f"{who}: standard error", text(f"{who}/stderr.txt"), "")
    box = text(f"{who}/show-box.txt").splitlines()
    for line in BOUNDS:
        if line not in box:
            faults.append(f"{who}: --show-box lacks the line {line!r}: {box!r}")
    # The process beside the checker is back where it was, and no cgroup of the checker's is
    # left, nor a controller it enabled.
    expect(f"{who}: the other process's cgroup", text(f"{who}/other.txt"), f"0::/{cgroup}\n")
    expect(f"{who}: the cgroups left", text(f"{who}/cgroups.txt"), cgroups)
    results = json.loads(text(f"{who}/results.json") or '{"submissions": []}')
    graded = {}
    for submission in results["submissions"]:
        for program in submission["programs"]:
            graded[f"{submission['name']}/{program['program']}"] = program["verdict"]
            for case in program["cases"]:
                check_case(who, submission["name"], case)
    expect(f"{who}: the verdicts", graded, VERDICTS)
expect("the root cgroup's controllers", text("root-controllers.txt"), "cpu memory pids\n")

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print("cgroup v2, as root and as a delegated user: every bound held, every cgroup removed")
