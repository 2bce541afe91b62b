// Where a cgroup lies among the machine's folders. /proc/self/cgroup names a path within its
// hierarchy, and a mount of that hierarchy shows only what lies at or below the mount's root
// (the fourth field of /proc/self/mountinfo): a container that shares the host's cgroup
// namespace is in /docker/0123abc, and the mount at /sys/fs/cgroup/memory has that root, so
// its own cgroup is the mount point itself, not /sys/fs/cgroup/memory/docker/0123abc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A cgroup's folder, and the mount point of the hierarchy's mount that shows it: the folder is
// the mount point or lies below it.
struct CgroupPlace
{
    std::string mount;
    std::string folder;
};

// The path that the text of /proc/self/cgroup names for the hierarchy of a version 1
// `controller` (as "memory", or "name=systemd"), or for version 2's where `controller` is
// empty; none where it names none, or names a path that is not plain (not absolute, or with an
// empty, "." or ".." part, as a cgroup outside the cgroup namespace is shown).
std::optional<std::string> cgroup_path(std::string_view cgroups, std::string_view controller);

// Where the cgroup at `path` lies, under a mount that the text of /proc/self/mountinfo lists:
// of type cgroup whose options name `controller`, or of type cgroup2 where `controller` is
// empty; whose root holds the path; and that no later mount covers at its mount point. A mount
// at or below /sys/fs/cgroup comes before the others, then the first listed. None where no
// mount holds the path; a line that is not as the kernel writes it holds none.
std::optional<CgroupPlace> cgroup_place(std::string_view mountinfo, std::string_view controller,
                                        std::string_view path);

// Both, of the checker's own: its cgroup in the hierarchy of `controller` (version 2's where it
// is empty), from /proc/self/cgroup and /proc/self/mountinfo.
std::optional<CgroupPlace> own_cgroup_place(std::string_view controller);
