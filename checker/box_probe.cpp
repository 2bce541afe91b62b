#include "box_probe.hpp"

#include "box_view.hpp"
#include "paths.hpp"
#include "seccomp_filter.hpp"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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
    make_view(sandbox);
    return sandbox;
}
