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


def verdicts(path):
    """Each program's verdict in a grading's results, by submission/program, and each case's
    reason, "" where it passed, by submission/program/case."""
    results = json.loads(text(path) or '{"submissions": []}')
    seen = {}
    for submission in results["submissions"]:
        for program in submission["programs"]:
            where = f"{submission['name']}/{program['program']}"
            seen[where] = program["verdict"]
            for case in program["cases"]:
                seen[f"{where}/{case['name']}"] = "" if case["passed"] else case.get("reason", "")
    return seen


# The gradings of the rows: the clean one-to-ten, and the program that prints late, whose case
# of 30 s passes (its program's own case of 2 s ends by the clock).
ONE = {"clean/one-to-ten": "match"}
LATE = {
    "late/even-numbers": "differs",
    "late/even-numbers/two to ten": "timeout",
    "late/even-numbers/thirty seconds": "",
}

# What a checker leaves where it does not end by itself: each row's shell says how its
# checkers ended and its own cgroup last, the gradings that ended by themselves hold, and the
# cgroups after are those before, with no cgroup of a checker's nor a controller one enabled.
ROWS = {
    # Killed mid-grading; the next checker from the same shell grades and removes what it left.
    "killed": ("first 137\nsecond 0\n", {"second": ONE}),
    # Stopped by SIGTERM mid-grading: it ends with 128 + 15.
    "stopped": ("first 143\n", {}),
    # A second started from the shell, which is in the first's leaf (named for the controllers
    # the first enabled), while the first grades; the first ends while the second still grades.
    "inside": (
        "0::/{cgroup}/check-exercises-PID-checker-memory-pids-cpu\n"
        "first 0\nsecond grading\nsecond 1\n",
        {"first": ONE, "second": LATE},
    ),
    # Two at once from one shell, the first ending while the second still grades.
    "together": ("first 0\nsecond 1\n", {"first": ONE, "second": LATE}),
    # As root, killed while a cgroup beside the checkers' enables memory below it: the next
    # checker disables none of the controllers, the one after it, once that cgroup is gone, all.
    "busy": (
        "first 137\nsecond 0\ncpu memory pids\nthird 0\n",
        {"second": ONE, "third": ONE},
    ),
}
AS_ROOT_ALONE = {"busy"}
for who, cgroup, cgroups in [
    ("root", "step", "./step: \n"),
    ("user", "user", "./step: \n./user: \n"),
]:
    for row, (ended, graded) in ROWS.items():
        if who != "root" and row in AS_ROOT_ALONE:
            continue
        name = f"{who}-{row}"
        expect(f"{name}: the cgroups before", text(f"{name}/before.txt"), cgroups)
        expect(f"{name}: the cgroups after", text(f"{name}/after.txt"), cgroups)
        ended = ended.format(cgroup=cgroup)
        expect(f"{name}: the shell", text(f"{name}/shell.txt"), f"{ended}0::/{cgroup}\n")
        expect(f"{name}: the other process's cgroup", text(f"{name}/other.txt"), f"0::/{cgroup}\n")
        for checker, wanted in graded.items():
            seen = verdicts(f"{name}/{checker}.json")
            seen = {where: seen.get(where) for where in wanted}
            expect(f"{name}: the {checker} checker's verdicts", seen, wanted)
            if seen != wanted:
                said = text(f"{name}/{checker}.txt")
                faults.append(f"{name}: the {checker} checker said: {said!r}")

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(
    "cgroup v2, as root and as a delegated user: every bound held, every cgroup removed, after a"
    " kill, a stop and two checkers at once too"
)
