#!/usr/bin/env bash
# The checker's bounds where cgroup v2 alone holds the controllers, as on hosted CI runners and
# current container hosts: boots Debian's own kernel under QEMU (TCG), with this machine's /usr,
# the source folder and the build shared read-only, and grades a class there as root and as an
# ordinary user with a delegated cgroup (cgroup_v2_guest.sh). Each grading must hold the bounds:
# a memory hog of several processes stopped at the run's bound and said to be out of memory, a
# fork bomb and a program that starts all it can at the bound of processes, spinners in sessions
# of their own at one core, every cgroup the checker made removed and the one it found left as
# it was, and a clean submission beside them matching in full. Then in each cgroup a checker
# killed mid-grading, one stopped by SIGTERM, a second started from the shell while the first
# grades, and two at once must each leave the cgroups, the shell and the other process as they
# were before, and the next checker grade as it should.
#   tests/cgroup_v2_vm.sh SOURCE BUILD
# Exit status 77 (skipped) where QEMU, Debian's kernel or busybox-static is not installed.
# KEEP_VM=1 keeps the folder of the machine's files (its console, and what the guest wrote).
set -euo pipefail
source=$(realpath -- "$1") build=$(realpath -- "$2")

kernel=$(find /boot -maxdepth 1 -name 'vmlinuz-*-amd64' | sort -V | tail -n 1)
release=${kernel#/boot/vmlinuz-}
for file in /usr/bin/qemu-system-x86_64 /bin/busybox "$kernel" "/lib/modules/$release"; do
    if [ -z "$kernel" ] || [ ! -e "$file" ]; then
        echo "skipped: no ${file:-Debian kernel in /boot} (qemu-system-x86, linux-image-amd64," \
            "busybox-static)"
        exit 77
    fi
done
if ! dpkg -s busybox-static > /dev/null 2>&1; then
    echo "skipped: /bin/busybox is not busybox-static's, which runs before /usr is mounted"
    exit 77
fi

work=$(mktemp -d)
trap '[ -n "${KEEP_VM-}" ] && echo "kept in $work" || rm -rf -- "$work"' EXIT
mkdir -p "$work/out" "$work/root"

# The class: every submission an executable, since a compile under TCG takes most of a minute
# (the checker's own trial compile, at its start, takes its time in each grading).
class=$work/out/class
compile()
{
    mkdir -p "$class/$1"
    c++ -std=c++20 -O2 -o "$class/$1/$2" "$3"
}
compile clean one-to-ten "$source/drills/one-to-ten/main.cpp"
compile clean even-numbers "$source/drills/even-numbers/main.cpp"
for attack in memory-hog fork-bomb process-count spinners; do
    compile "$attack" one-to-ten "$source/tests/fixtures/cgroup-v2/$attack.cpp"
done
# The classes of the quick gradings that are stopped, killed or run two at once: one clean
# program, and one that takes 15 s to print even-numbers' output, under the case of 30 s.
class=$work/out/rows/one
compile clean one-to-ten "$source/drills/one-to-ten/main.cpp"
class=$work/out/rows/late
compile late even-numbers "$source/tests/fixtures/cgroup-v2/late.cpp"
class=$work/out/class
# A hog of one core under TCG takes more than the program's own 2 s to fill its bound: a case
# of 30 s gives it the time, on a program that only it and the clean submission hand in.
cp "$class/memory-hog/one-to-ten" "$class/memory-hog/even-numbers"
mkdir -p "$work/out/cases"
printf '%s\n' '{"program": "even-numbers", "cases": [{"name": "thirty seconds", "input": "",' \
    '"output": "2\n4\n6\n8\n10\n", "timeout": 30}]}' > "$work/out/cases/even-numbers.json"

# The first stage: busybox, the modules that share the folders, and a /init that mounts them.
root=$work/root
mkdir -p "$root"/{modules,dev,proc,sys,tmp,run,usr,out,etc,mnt} "$root$source" "$root$build"
cp /bin/busybox "$root/busybox"
for link in bin sbin lib lib64; do
    ln -s "usr/$link" "$root/$link"
done
modules=()
for module in virtio_pci 9pnet_virtio 9p; do
    while read -r _ path; do
        name=$(basename "$path" .ko)
        if [ ! -e "$root/modules/$name.ko" ]; then
            cp "$path" "$root/modules/"
            modules+=("$name")
        fi
    done < <(modprobe -S "$release" --show-depends "$module" | grep '^insmod ')
done
printf 'root:x:0:0:root:/root:/bin/sh\nstudent:x:1000:1000::/tmp:/bin/sh\n' > "$root/etc/passwd"
printf 'root:x:0:\nstudent:x:1000:\n' > "$root/etc/group"
cp -a /etc/ld.so.cache /etc/ld.so.conf /etc/ld.so.conf.d /etc/alternatives "$root/etc/"
# bubblewrap cannot pivot_root out of the initramfs itself: the first stage copies its files
# into a tmpfs and switches to it.
cat > "$root/init" << 'EOF'
#!/busybox sh
/busybox mount -t tmpfs tmpfs /mnt
for entry in /*; do
    [ "$entry" = /mnt ] || /busybox cp -a "$entry" /mnt/
done
exec /busybox switch_root /mnt /stage2
EOF
cat > "$root/stage2" << EOF
#!/busybox sh
/busybox mount -t proc proc /proc
/busybox mount -t sysfs sys /sys
/busybox mount -t devtmpfs dev /dev
/busybox mkdir -p /dev/pts /dev/shm
/busybox ln -s /proc/self/fd /dev/fd
/busybox ln -s fd/0 /dev/stdin
/busybox ln -s fd/1 /dev/stdout
/busybox ln -s fd/2 /dev/stderr
/busybox mount -t devpts devpts /dev/pts
/busybox mount -t tmpfs tmpfs /dev/shm
# The root is a tmpfs already, and /tmp on it: the folders shared may lie under /tmp.
/busybox chmod 1777 /tmp
for module in ${modules[*]}; do
    /busybox insmod /modules/\$module.ko
done
options=trans=virtio,version=9p2000.L,cache=loose,msize=512000
/busybox mount -t 9p -o \$options,ro usr /usr
/busybox mount -t 9p -o \$options,ro source $source
/busybox mount -t 9p -o \$options,ro build $build
/busybox mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 out /out
/busybox mount -t cgroup2 cgroup2 /sys/fs/cgroup
/busybox ip link set lo up
/usr/bin/bash $source/tests/cgroup_v2_guest.sh $source $build > /out/guest.log 2>&1
/busybox sync
/busybox poweroff -f
EOF
chmod +x "$root/init" "$root/stage2"
(cd "$root" && find . | /bin/busybox cpio -o -H newc 2> /dev/null | gzip -1) > "$work/initrd.gz"

qemu=(qemu-system-x86_64 -accel tcg -smp 4 -m 3072 -nographic -no-reboot -nic none
    -kernel "$kernel" -initrd "$work/initrd.gz" -append "console=ttyS0 quiet panic=-1")
share()
{
    qemu+=(-fsdev "local,id=$1,path=$2,security_model=none$3"
        -device "virtio-9p-pci,fsdev=$1,mount_tag=$1")
}
share usr /usr ,readonly=on
share source "$source" ,readonly=on
share build "$build" ,readonly=on
share out "$work/out" ''
started=$SECONDS
timeout 1500 "${qemu[@]}" < /dev/null > "$work/console.log" 2>&1 || true
echo "the virtual machine ran for $((SECONDS - started)) s"
if [ ! -e "$work/out/done.txt" ]; then
    echo "the guest did not finish; its console and log:"
    tail -n 40 "$work/console.log"
    cat "$work/out/guest.log" 2> /dev/null
    exit 1
fi
python3 "$source/tests/cgroup_v2_results.py" "$work/out"
