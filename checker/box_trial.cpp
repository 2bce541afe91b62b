#include "box_trial.hpp"

#include "box_probe.hpp"
#include "box_view.hpp"
#include "run_program.hpp"

namespace
{

// What to do about a box that bubblewrap could not start, by what it said: a new /proc refused
// means its user namespace was made, and the machine is a container whose own /proc has parts
// covered, where the kernel lets no other /proc be mounted.
std::string hint_for(const std::string& said)
{
    if (said.find("mount proc") != std::string::npos)
        return " (no new /proc may be mounted in this container, whose own /proc has parts "
               "covered over: run the container privileged, or with its /proc left whole)";
    if (said.find("namespace") != std::string::npos || said.find("uid map") != std::string::npos)
        return " (unprivileged user namespaces must be enabled: sysctl "
               "kernel.unprivileged_userns_clone=1, or user.max_user_namespaces)";
    return "";
}

// What the loader lists for a program at `inside`, with the confinement's copies.
std::vector<std::string> listed(const Sandbox& sandbox, Confinement& confinement,
                                const std::string& inside)
{
    confinement.sandbox = &sandbox;
    confinement.compiling = true;
    confinement.limits.wall = std::chrono::seconds(10);
    RunOptions options;
    options.confinement = &confinement;
    options.args = {"--list", inside};
    options.keep = 64 * 1024;
    const RunResult run = run_program(sandbox.loader, "", options);
    if (!run.failure.empty() || !run.status.success() || run.stopped_by != Limit::none)
        return {};
    const std::vector<std::string> loads = listed_loads(run.out);
    // A program that loads anything no copy can be made of needs the machine's folders.
    for (const std::string& path : loads)
        if (copied_from(sandbox, path).empty())
            return {};
    return loads;
}

} // namespace

std::vector<std::string> loads_of(const Sandbox& sandbox, const std::string& host)
{
    if (!sandbox.boxed() || sandbox.loader.empty())
        return {};
    Confinement confinement;
    confinement.copies = {{host, "/run/box/program", false}};
    return listed(sandbox, confinement, "/run/box/program");
}

void try_box(Sandbox& sandbox)
{
    Confinement confinement;
    confinement.sandbox = &sandbox;
    RunOptions options;
    options.confinement = &confinement;
    options.args = {"-c", "exit 0"};
    const RunResult trial = run_program("/bin/sh", "", options);
    if (!trial.failure.empty() || !trial.status.success())
    {
        std::string said = trial.failure.empty() ? trial.err : trial.failure;
        said = said.substr(0, said.find('\n'));
        sandbox.bubblewrap.clear();
        sandbox.why_not = "bubblewrap cannot start a box here" + (said.empty() ? "" : ": " + said) +
                          hint_for(said);
        return;
    }
    // What the box's first process loads is copied into each box that shows no folder of the
    // machine's.
    if (!sandbox.loader.empty())
    {
        Confinement init;
        sandbox.init_loads = listed(sandbox, init, "/run/init");
    }
}

Sandbox ready_sandbox(const std::string& scratch, const std::string& init,
                      const std::string& untrusted)
{
    Sandbox sandbox = probe_sandbox(scratch, init, untrusted);
    if (sandbox.boxed())
        try_box(sandbox);
    return sandbox;
}
