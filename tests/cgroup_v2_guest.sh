#!/usr/bin/env bash
# Runs inside the virtual machine of cgroup_v2_vm.sh, as root, where cgroup v2 alone holds the
# controllers: grades the class in /out/class twice, as grade.sh runs the checker (its report
# through tee), as root in a cgroup that it shares with another process (as in a container or a
# CI step) and as an ordinary user in a cgroup delegated to that user, and writes into /out what
# the host checks: each grading's results and report, its exit status and standard error,
# --show-box, and the cgroups after it. Then, in each of the two cgroups, what a checker leaves
# where it does not end by itself: killed mid-grading and followed by another from the same
# shell, stopped by SIGTERM, a second started from the shell while the first grades, and two
# started at once from one shell; the cgroups before and after each, and where the shell and
# the other process ended.
#   cgroup_v2_guest.sh SOURCE BUILD
set -u
build=$2
checker=$build/bin/check-exercises
cgroups=/sys/fs/cgroup
export PATH=/usr/bin:/usr/sbin TMPDIR=/tmp LANG=C.UTF-8

# As a machine's manager does: the controllers enabled for the cgroups below the root.
echo "+memory +pids +cpu" > "$cgroups/cgroup.subtree_control"
cp -r /out/class /tmp/class
cp -r /out/rows /tmp/rows
chmod -R a+rX /tmp/class /tmp/rows

# Every cgroup below the root, and the controllers enabled below each.
list_cgroups()
{
    (cd "$cgroups" && find . -mindepth 1 -type d | sort | while read -r folder; do
        printf '%s: %s\n' "$folder" "$(cat "$folder/cgroup.subtree_control")"
    done)
}

# grade NAME CGROUP USER: the class graded in the cgroup CGROUP beside a
# process of USER's that waits, with --show-box there first; what is seen goes to /out/NAME.
grade()
{
    local name=$1 cgroup=$cgroups/$2 user=$3 as=() home
    mkdir -p "/out/$name"
    home=/tmp/home-$name
    mkdir -p "$home/.cache"
    if [ "$user" != 0 ]; then
        as=(setpriv "--reuid=$user" "--regid=$user" --clear-groups)
        chown -R "$user:$user" "$home"
    fi
    "${as[@]}" sleep 3600 &
    local other=$!
    echo "$other" > "$cgroup/cgroup.procs"
    local run=(env "HOME=$home" "XDG_CACHE_HOME=$home/.cache")
    # shellcheck disable=SC2016 # the inner shell expands them
    bash -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' join "$cgroup" "${as[@]}" \
        "${run[@]}" "$checker" --show-box > "/out/$name/show-box.txt" 2>&1
    echo "$(date +%T) $name: grading" >&2
    # As grade.sh runs it, the report through tee; the checker shares its cgroup with both.
    # shellcheck disable=SC2016
    bash -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' join "$cgroup" "${as[@]}" \
        "${run[@]}" bash -o pipefail -c '"$@" | tee "$HOME/report.txt"' tee "$checker" --class \
        --programs=one-to-ten,even-numbers --cases=/out/cases "--json=$home/results.json" --color=never \
        -- /tmp/class > /dev/null 2> "/out/$name/stderr.txt"
    echo $? > "/out/$name/status.txt"
    echo "$(date +%T) $name: graded" >&2
    cp "$home/results.json" "$home/report.txt" "/out/$name/"
    # The other process is back in the cgroup where it was.
    cat "/proc/$other/cgroup" > "/out/$name/other.txt"
    kill "$other"
    wait "$other"
    list_cgroups > "/out/$name/cgroups.txt"
}

# The shells of the rows below: each is started in the cgroup with the checker, that cgroup and
# a home folder as $1, $2 and $3, and says on its standard output how its checkers ended and,
# last, its own cgroup. A checker that grades the clean one-to-ten (`one`) or the program that
# prints late (`late`), in place of the (sub)shell that calls it, and a wait until a checker's
# runs' cgroup holds a run: it is grading.
# shellcheck disable=SC2016 # the shells expand them
rows_common='
one() { exec "$1" --class --programs=one-to-ten --color=never "--json=$3/$4.json" -- \
    /tmp/rows/one > "$3/$4.txt" 2>&1; }
late() { exec "$1" --class --programs=even-numbers --cases=/out/cases --color=never \
    "--json=$3/$4.json" -- /tmp/rows/late > "$3/$4.txt" 2>&1; }
grading() { for _ in $(seq 1500); do
    compgen -G "$2/check-exercises-*/run-*" > /dev/null && return; sleep 0.1; done; }
'
# shellcheck disable=SC2016
killed='one "$@" first & first=$!; grading "$@"; kill -KILL $first; wait $first
echo "first $?"; (one "$@" second); echo "second $?"; cat /proc/$$/cgroup'
# shellcheck disable=SC2016
stopped='one "$@" first & first=$!; grading "$@"; kill -TERM $first; wait $first
echo "first $?"; cat /proc/$$/cgroup'
# shellcheck disable=SC2016
inside='one "$@" first & first=$!; grading "$@"; sed "s/-$first-/-PID-/" /proc/$$/cgroup
late "$@" second & second=$!; wait $first; echo "first $?"
kill -0 $second && echo "second grading"; wait $second; echo "second $?"; cat /proc/$$/cgroup'
# A cgroup beside the checkers' that enables memory below it while the first grades, so that a
# checker cannot disable it: the first is killed, the second grades and leaves the controllers
# as they were; once that cgroup has gone the third grades and sets back all.
# shellcheck disable=SC2016
busy='one "$@" first & first=$!; grading "$@"; mkdir "$2/keep"
echo +memory > "$2/keep/cgroup.subtree_control"; kill -KILL $first; wait $first; echo "first $?"
(one "$@" second); echo "second $?"; cat "$2/cgroup.subtree_control"; rmdir "$2/keep"
(one "$@" third); echo "third $?"; cat /proc/$$/cgroup'
# shellcheck disable=SC2016
together='{ (one "$@" first); echo "first $?"; } & { (late "$@" second); echo "second $?"; } &
wait; cat /proc/$$/cgroup'

# row NAME CGROUP USER SHELL: the shell SHELL run as USER in the cgroup CGROUP beside a process
# of USER's that waits; what is seen goes to /out/NAME: the cgroups before and after, what the
# shell said (its own words on a job killed apart), the results of its checkers and the other
# process's cgroup.
row()
{
    local name=$1 cgroup=$cgroups/$2 user=$3 shell=$4 as=() home
    mkdir -p "/out/$name"
    home=/tmp/home-$name
    mkdir -p "$home/.cache"
    if [ "$user" != 0 ]; then
        as=(setpriv "--reuid=$user" "--regid=$user" --clear-groups)
        chown -R "$user:$user" "$home"
    fi
    list_cgroups > "/out/$name/before.txt"
    "${as[@]}" sleep 3600 &
    local other=$!
    echo "$other" > "$cgroup/cgroup.procs"
    echo "$(date +%T) $name: started" >&2
    # shellcheck disable=SC2016
    bash -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' join "$cgroup" "${as[@]}" \
        env "HOME=$home" "XDG_CACHE_HOME=$home/.cache" bash -c "$rows_common$shell" "$name" \
        "$checker" "$cgroup" "$home" > "/out/$name/shell.txt" 2> "/out/$name/shell-stderr.txt"
    echo "$(date +%T) $name: ended" >&2
    cp "$home"/*.json "$home"/*.txt "/out/$name/" 2> /dev/null
    cat "/proc/$other/cgroup" > "/out/$name/other.txt"
    kill "$other"
    wait "$other"
    list_cgroups > "/out/$name/after.txt"
}

mkdir "$cgroups/step"
grade root step 0
row root-killed step 0 "$killed"
row root-stopped step 0 "$stopped"
row root-inside step 0 "$inside"
row root-together step 0 "$together"
row root-busy step 0 "$busy"

# Delegated as the kernel's guide says: the folder and its files of processes and controllers.
mkdir "$cgroups/user"
chown 1000:1000 "$cgroups/user" "$cgroups/user/cgroup.procs" "$cgroups/user/cgroup.threads" \
    "$cgroups/user/cgroup.subtree_control"
grade user user 1000
row user-killed user 1000 "$killed"
row user-stopped user 1000 "$stopped"
row user-inside user 1000 "$inside"
row user-together user 1000 "$together"

cat "$cgroups/cgroup.subtree_control" > /out/root-controllers.txt

# A privileged container that shares the machine's cgroup namespace, as runtimes make one: its
# mount shows only its own cgroup, at /sys/fs/cgroup, while /proc/self/cgroup names the
# machine's path of it, /container. As root there, --show-box and the hog's even-numbers.
mkdir -p /out/container "$cgroups/container" /tmp/home-container/.cache
# shellcheck disable=SC2016 # the inner shell expands them
container=(unshare --mount --propagation private bash -c
    'mount --bind "$1" /sys/fs/cgroup && echo $$ > /sys/fs/cgroup/cgroup.procs && shift && exec "$@"'
    container "$cgroups/container" env HOME=/tmp/home-container
    XDG_CACHE_HOME=/tmp/home-container/.cache "$checker")
"${container[@]}" --show-box > /out/container/show-box.txt 2>&1
"${container[@]}" --programs=even-numbers --cases=/out/cases \
    --json=/tmp/home-container/results.json --color=never -- /tmp/class/memory-hog \
    > /out/container/report.txt 2> /out/container/stderr.txt
echo $? > /out/container/status.txt
cp /tmp/home-container/results.json /out/container/
list_cgroups > /out/container/cgroups.txt
echo finished > /out/done.txt
