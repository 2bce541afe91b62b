#include "box_probe.hpp"

#include "box_view.hpp"
#include "paths.hpp"
#include "seccomp_filter.hpp"

#include <elf.h>
#include <filesystem>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The loader that our own executable names (its PT_INTERP), which the box's first process and
// the programs compiled here name too; empty where it names none.
std::string own_loader()
{
    std::string loader;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found)
        {
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<std::string*>(found) =
                        reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1; // the executable comes first
        },
        &loader);
    return loader;
}

} // namespace

Sandbox probe_sandbox(const std::string& scratch, const std::string& init,
                      const std::string& untrusted)
{
    Sandbox sandbox;
    sandbox.scratch = scratch;

    sandbox.cgroups = Cgroups::make();
    if (geteuid() == 0)
    {
        std::string problem;
        sandbox.ids = UserIds::reserve(1, problem);
        if (sandbox.ids == nullptr)
        {
            sandbox.why_not = problem;
            return sandbox;
        }
        sandbox.uid = sandbox.ids->at(0);
        sandbox.gid = sandbox.ids->at(0);
        // The box's users must reach the copies they run, and no more: the scratch folder is
        // root's, and may be passed through but not read.
        chmod(scratch.c_str(), 0711);
    }
    std::error_code error;
    fs::create_directory(scratch + "/empty", error);
    sandbox.init = scratch + "/box-init";
    fs::copy_file(init, sandbox.init, error);
    if (error)
    {
        sandbox.why_not = "cannot copy the box's first process " + init + " into " + scratch;
        return sandbox;
    }
    fs::permissions(sandbox.init, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    sandbox.seccomp = seccomp_filter();
    if (sandbox.seccomp.empty())
    {
        sandbox.why_not = "the seccomp filter cannot be made (libseccomp)";
        return sandbox;
    }
    const std::string bwrap = find_on_path("bwrap", untrusted);
    if (bwrap.empty())
    {
        sandbox.why_not = "bubblewrap (bwrap) is not installed";
        return sandbox;
    }
    sandbox.bubblewrap = bwrap;
    sandbox.loader = own_loader();
    make_view(sandbox);
    return sandbox;
}
