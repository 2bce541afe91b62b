#include "cgroup_place.hpp"

#include "files.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace
{

// The parts of a text between each `separator`, empty ones too.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true)
    {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// An absolute path each of whose parts is a name: no empty part, no "." and no "..".
bool plain_path(std::string_view path)
{
    if (path == "/")
        return true;
    if (!path.starts_with('/'))
        return false;
    const std::vector<std::string_view> parts = split(path.substr(1), '/');
    return std::none_of(parts.begin(), parts.end(),
                        [](std::string_view part)
                        { return part.empty() || part == "." || part == ".."; });
}

// A field of mountinfo with its escapes undone (the kernel writes a space, a tab, a newline and
// a backslash as \040, \011, \012 and \134); none where a backslash starts no escape of three
// octal digits, which the kernel never writes.
std::optional<std::string> unescaped(std::string_view field)
{
    std::string text;
    for (std::size_t at = 0; at < field.size(); at++)
    {
        if (field[at] != '\\')
        {
            text += field[at];
            continue;
        }
        if (field.size() - at < 4 || field[at + 1] < '0' || field[at + 1] > '3')
            return std::nullopt;
        int value = 0;
        for (std::size_t digit = at + 1; digit <= at + 3; digit++)
        {
            if (field[digit] < '0' || field[digit] > '7')
                return std::nullopt;
            value = value * 8 + (field[digit] - '0');
        }
        text += static_cast<char>(static_cast<unsigned char>(value));
        at += 3;
    }
    return text;
}

// A number of mountinfo, written whole in decimal.
std::optional<long long> number(std::string_view field)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc{} || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// One line of mountinfo: its mount's id and its parent's, its root and mount point, and
// whether it is a mount of the hierarchy looked for.
struct Mount
{
    long long id = 0;
    long long parent = 0;
    std::string root;
    std::string point;
    bool of_hierarchy = false;
};

// "36 35 98:0 /root /point options [optional fields...] - type source super-options"; none
// where the line is not of that form.
std::optional<Mount> mount_of(std::string_view line, std::string_view controller)
{
    const std::vector<std::string_view> fields = split(line, ' ');
    const auto dash = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6),
                                fields.end(), std::string_view("-"));
    if (fields.size() < 10 || fields.end() - dash < 4)
        return std::nullopt;
    const std::optional<long long> id = number(fields[0]), parent = number(fields[1]);
    std::optional<std::string> root = unescaped(fields[3]), point = unescaped(fields[4]);
    if (!id || !parent || !root || !point || !point->starts_with('/'))
        return std::nullopt;
    const std::string_view type = dash[1];
    const std::vector<std::string_view> options = split(dash[3], ',');
    const bool of_hierarchy = controller.empty()
                                  ? type == "cgroup2"
                                  : type == "cgroup" && std::find(options.begin(), options.end(),
                                                                  controller) != options.end();
    return Mount{*id, *parent, std::move(*root), std::move(*point), of_hierarchy};
}

// The part of `path` below `root`, "" for the root itself; none where the root does not hold
// the path.
std::optional<std::string> below(std::string_view root, std::string_view path)
{
    if (!plain_path(root) || !plain_path(path))
        return std::nullopt;
    if (root == "/")
        return std::string(path == "/" ? "" : path);
    if (path == root)
        return std::string();
    if (path.starts_with(root) && path[root.size()] == '/')
        return std::string(path.substr(root.size()));
    return std::nullopt;
}

} // namespace

std::optional<std::string> cgroup_path(std::string_view cgroups, std::string_view controller)
{
    for (const std::string_view line : split(cgroups, '\n'))
    {
        // "4:memory:/docker/0123abc", "1:cpu,cpuacct:/", "0::/init.scope"; the path may hold
        // colons of its own.
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first == std::string_view::npos ? 0 : first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view names = line.substr(first + 1, second - first - 1);
        const std::vector<std::string_view> controllers = split(names, ',');
        const bool ours = controller.empty() ? id == "0" && names.empty()
                                             : std::find(controllers.begin(), controllers.end(),
                                                         controller) != controllers.end();
        if (!ours)
            continue;
        const std::string_view path = line.substr(second + 1);
        if (!plain_path(path))
            return std::nullopt;
        return std::string(path);
    }
    return std::nullopt;
}

std::optional<CgroupPlace> cgroup_place(std::string_view mountinfo, std::string_view controller,
                                        std::string_view path)
{
    std::vector<Mount> mounts;
    for (const std::string_view line : split(mountinfo, '\n'))
        if (std::optional<Mount> mount = mount_of(line, controller))
            mounts.push_back(std::move(*mount));
    std::optional<CgroupPlace> found;
    for (const Mount& mount : mounts)
    {
        if (!mount.of_hierarchy)
            continue;
        const std::optional<std::string> rest = below(mount.root, path);
        if (!rest)
            continue;
        // A mount made later on the same mount point (a container's bind of its own cgroup
        // over the host's mount) hides this one.
        const bool covered =
            std::any_of(mounts.begin(), mounts.end(),
                        [&](const Mount& other)
                        { return other.parent == mount.id && other.point == mount.point; });
        if (covered)
            continue;
        std::string folder = mount.point == "/" && !rest->empty() ? *rest : mount.point + *rest;
        const bool in_sys =
            mount.point == "/sys/fs/cgroup" || mount.point.starts_with("/sys/fs/cgroup/");
        if (in_sys)
            return CgroupPlace{mount.point, std::move(folder)};
        if (!found)
            found = CgroupPlace{mount.point, std::move(folder)};
    }
    return found;
}

std::optional<CgroupPlace> own_cgroup_place(std::string_view controller)
{
    const std::optional<std::string> path = cgroup_path(file_text("/proc/self/cgroup"), controller);
    if (!path)
        return std::nullopt;
    return cgroup_place(file_text("/proc/self/mountinfo"), controller, *path);
}
