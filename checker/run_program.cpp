#include "run_program.hpp"

#include "descriptor.hpp"
#include "run.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A stream from the program to the checker that the program cannot open again for reading
// through /proc/self/fd, as it could a pipe, and then wait on for ever: a pair of sockets, each
// end shut in the direction it does not go.
bool open_stream(Descriptor& read_end, Descriptor& write_end)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    read_end.take(fds[0]);
    write_end.take(fds[1]);
    return shutdown(fds[0], SHUT_WR) == 0 && shutdown(fds[1], SHUT_RD) == 0;
}

// Appends what is available on `fd`, keeping at most `keep` bytes of it; closes `fd` at end of
// file.
void drain(Descriptor& fd, std::string& into, std::size_t& size, std::size_t keep)
{
    char buffer[65536];
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n > 0)
    {
        const auto got = static_cast<std::size_t>(n);
        if (into.size() < keep)
            into.append(buffer, std::min(got, keep - into.size()));
        size += got;
    }
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        fd.reset();
}

int milliseconds_left(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

Limit limit_that_ended(const ExitStatus& status, std::chrono::milliseconds cpu,
                       const Limits& limits, bool memory_counted, bool memory_ran_out,
                       Limit stopped_at)
{
    if (stopped_at == Limit::wall_time && memory_counted && memory_ran_out)
        return Limit::memory;
    if (stopped_at != Limit::none)
        return stopped_at;
    if (status.success())
        return Limit::none;
    // Only a count of the checker's tells: what a program writes may say anything.
    if (memory_counted && memory_ran_out)
        return Limit::memory;
    if (status.signal == SIGXCPU ||
        (status.signal == SIGKILL && cpu >= std::chrono::seconds(limits.cpu_seconds())))
        return Limit::cpu_time;
    return Limit::none;
}

namespace
{

// A run's three streams: its input, and its output and errors.
struct Streams
{
    Descriptor in_read, in_write, out_read, out_write, err_read, err_write;
};

// A compile's output goes through sockets: a source that includes the compiler's own output is
// an error at once. A run's goes through pipes, which a program may open again as /dev/stdout.
bool open_streams(Streams& s, const Confinement* confinement)
{
    const bool compiling = confinement != nullptr && confinement->compiling;
    const auto open_output = compiling ? open_stream : open_pipe;
    if (!open_pipe(s.in_read, s.in_write) || !open_output(s.out_read, s.out_write) ||
        !open_output(s.err_read, s.err_write))
        return false;
    if (!compiling)
        for (const Descriptor* end : {&s.in_read, &s.out_write, &s.err_write})
            give_to_program(*end, confinement);
    return true;
}

// Why a box did not start its program: bwrap's own words on standard error where it said any,
// read for a moment; a box that could not start ends a moment after it has closed its
// descriptors, and one that has not ended is still starting.
std::string box_start_failure(const Run& run, Streams& s, RunResult& result, std::size_t keep)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (s.err_read.valid() && std::chrono::steady_clock::now() < end)
    {
        pollfd fd = {s.err_read.get(), POLLIN, 0};
        if (poll(&fd, 1, milliseconds_left(end)) > 0)
            drain(s.err_read, result.err, result.err_size, keep);
    }
    const std::string said =
        result.err.substr(result.err.starts_with("bwrap: ") ? 7 : 0, result.err.find('\n'));
    const bool ended =
        run.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    if (!ended)
        return "the box did not start its program within " + std::to_string(kBoxStart.count()) +
               " s";
    return said.empty() ? "the box did not start" : "the box did not start: " + said;
}

// Gives the program its input and reads what it writes, until both outputs are closed, the
// clock runs out or an output passes its bound. Once the program has ended (`ended` has stopped
// what it left behind), what is still in the streams is read for a short while more.
void exchange(const std::function<bool()>& ended, Streams& s, const std::string& input,
              std::chrono::steady_clock::time_point deadline, std::size_t output_bound,
              std::size_t keep, RunResult& result)
{
    std::size_t written = 0;
    if (input.empty())
        s.in_write.reset();
    auto linger = std::chrono::steady_clock::time_point::max();
    while (s.out_read.get() >= 0 || s.err_read.get() >= 0)
    {
        if (linger == std::chrono::steady_clock::time_point::max() && ended())
            linger = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        const auto until = std::min(deadline, linger);
        pollfd fds[3] = {{s.out_read.get(), POLLIN, 0},
                         {s.err_read.get(), POLLIN, 0},
                         {s.in_write.get(), POLLOUT, 0}};
        const int ready = poll(fds, 3, std::min(milliseconds_left(until), 20));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && std::chrono::steady_clock::now() >= until)
        {
            if (until == deadline)
                result.stopped_by = Limit::wall_time;
            break;
        }
        if (fds[0].revents != 0)
            drain(s.out_read, result.out, result.out_size, keep);
        if (fds[1].revents != 0)
            drain(s.err_read, result.err, result.err_size, keep);
        if (fds[2].revents != 0)
        {
            const ssize_t n =
                write(s.in_write.get(), input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                s.in_write.reset(); // all given, or the program closed its input
        }
        if (result.out_size > output_bound || result.err_size > output_bound)
        {
            result.stopped_by = Limit::output;
            break;
        }
    }
    s.in_write.reset();
    s.out_read.reset();
    s.err_read.reset();
}

// How the program in a box ended, as the box's first process reports it; false (with the
// result saying why) where it reported nothing: the memory bound may stop that process itself,
// where the memory is held by files in the box's tmpfs rather than by a process, and bwrap's
// own complaint is on standard error where it could not start one.
bool boxed_end(Run& run, RunResult& result)
{
    result.status =
        run.program_status(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    result.cpu = run.program_cpu();
    if (result.status.known() || run.memory_ran_out())
        return true;
    result.failure = result.err.starts_with("bwrap: ")
                         ? "the box did not start: " + result.err.substr(7)
                         : "the box lost track of the program";
    while (!result.failure.empty() && result.failure.back() == '\n')
        result.failure.pop_back();
    return false;
}

// Starts the run with its three streams, and in a box waits until its program has started: the
// run's time starts then, and a box made slowly on a busy machine takes none of it. A box that
// does not start is the set-up's failure, never the program's. False, with the result saying
// why, where the program did not start.
bool start_run(Run& run, Streams& s, std::size_t keep, RunResult& result)
{
    run.command().fds.insert(
        run.command().fds.end(),
        {{s.in_read.get(), 0}, {s.out_write.get(), 1}, {s.err_write.get(), 2}});
    const auto start = std::chrono::steady_clock::now();
    const bool started = run.start();
    s.in_read.reset();
    s.out_write.reset();
    s.err_write.reset();
    if (!started)
    {
        result.failure = run.failure();
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN); // a program that stops reading early must not stop us
    fcntl(s.in_write.get(), F_SETFL, O_NONBLOCK);
    if (run.boxed() && !run.wait_started(start + kBoxStart))
    {
        result.failure = box_start_failure(run, s, result, keep);
        return false;
    }
    return true;
}

} // namespace

RunResult run_program(const std::string& path, const std::string& input, const RunOptions& options)
{
    RunResult result;
    const Confinement* confinement = options.confinement;
    const Limits& limits = confinement != nullptr ? confinement->limits : options.limits;
    Run run(path, options.args, confinement);
    Streams s;
    if (!run.failure().empty())
        result.failure = run.failure();
    else if (!open_streams(s, confinement))
        result.failure = "cannot create pipes";
    if (!result.failure.empty() || !start_run(run, s, options.keep, result))
        return result;
    const auto deadline = std::chrono::steady_clock::now() + limits.wall;
    const auto ended = [&run]
    {
        if (!run.ended())
            return false;
        kill(-run.pid(), SIGKILL);
        return true;
    };
    exchange(ended, s, input, deadline, limits.output, options.keep, result);

    // The outputs are closed; the program may still be running (or hung with them closed).
    if (result.stopped_by == Limit::none && !run.wait_until(deadline))
        result.stopped_by = Limit::wall_time;
    const ExitStatus outer = run.reap();
    if (result.stopped_by == Limit::none && !run.boxed())
    {
        result.status = outer;
        result.cpu = run.cpu_time();
    }
    else if (result.stopped_by == Limit::none && !boxed_end(run, result))
        return result;
    // Our own programs are held to the clock and the output bound alone: no other bound of
    // `limits` is set on them.
    if (confinement != nullptr)
        result.stopped_by =
            limit_that_ended(result.status, result.cpu, limits, run.memory_counted(),
                             run.memory_ran_out(), result.stopped_by);
    return result;
}

namespace
{

// A box kept for runs in turn of one program, and what its first process says of them.
class KeptBox
{
  public:
    KeptBox(const std::string& path, const Confinement& confinement)
        : run_(path, {}, &confinement, true)
    {
        ready_ = run_.start() && said(std::chrono::steady_clock::now() + kBoxStart) == "ready\n";
    }

    // True while the box may take a run: it started, and every run so far ended by itself
    // and left a box that could be put back as it was made.
    bool ready() const
    {
        return ready_;
    }

    RunResult run(const std::string& input, const Turn& turn, const Confinement& confinement);

  private:
    // What the box's first process says next, by the deadline; empty where it says nothing, and
    // at once once it has ended (`gone_`).
    std::string said(std::chrono::steady_clock::time_point deadline)
    {
        pollfd fd = {run_.status().get(), POLLIN, 0};
        if (gone_ || poll(&fd, 1, milliseconds_left(deadline)) <= 0)
            return "";
        char words[128];
        const ssize_t n = recv(run_.status().get(), words, sizeof words, MSG_DONTWAIT);
        gone_ = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        return n > 0 ? std::string(words, static_cast<std::size_t>(n)) : "";
    }

    // Asks for a run: its bounds, and its three streams.
    bool ask(const Limits& limits, const Streams& s)
    {
        const std::string words =
            std::to_string(limits.wall.count()) + " " + std::to_string(limits.cpu.count()) + " " +
            std::to_string(limits.memory) + " " + std::to_string(limits.processes) + " " +
            std::to_string(limits.file_size) + " " + std::to_string(limits.open_files);
        const int fds[3] = {s.in_read.get(), s.out_write.get(), s.err_write.get()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
        iovec io = {const_cast<char*>(words.data()), words.size()};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(header), fds, sizeof fds);
        return sendmsg(run_.status().get(), &message, MSG_NOSIGNAL) ==
               static_cast<ssize_t>(words.size());
    }

    Run run_;
    bool ready_ = false;
    bool gone_ = false; // the box's first process has closed its socket: it has ended
};

// A run in a kept box. Where a bound ends it, or anything but its own end, the box is not kept:
// what the run left in it is gone with it.
RunResult KeptBox::run(const std::string& input, const Turn& turn, const Confinement& confinement)
{
    RunResult result;
    ready_ = false;
    Streams s;
    if (!open_streams(s, &confinement))
    {
        result.failure = "cannot create pipes";
        return result;
    }
    const bool asked = ask(turn.limits, s);
    s.in_read.reset();
    s.out_write.reset();
    s.err_write.reset();
    if (!asked || said(std::chrono::steady_clock::now() + kBoxStart) != "start\n")
    {
        result.failure = "the box did not start its program";
        return result;
    }
    fcntl(s.in_write.get(), F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + turn.limits.wall;
    std::string end;
    const auto ended = [&]
    {
        end = said(std::chrono::steady_clock::now());
        return !end.empty() || gone_;
    };
    exchange(ended, s, input, deadline, turn.limits.output, turn.keep, result);
    if (result.stopped_by == Limit::none && end.empty())
        end = said(deadline);
    if (result.stopped_by == Limit::none && end.empty() && !gone_)
        result.stopped_by = Limit::wall_time;
    // A run its owner stopped has no end of its own, and leaves its box behind.
    const Limit stopped_at = result.stopped_by;
    const bool ran_out = run_.memory_ran_out();
    if (stopped_at == Limit::none)
    {
        result.status = program_end(end, result.cpu);
        if (!result.status.known())
        {
            // The memory bound may stop the box's first process too, where files in the box's
            // tmpfs hold the memory rather than a process.
            if (ran_out)
                result.stopped_by = Limit::memory;
            else
                result.failure = "the box lost track of the program";
            return result;
        }
    }
    result.stopped_by = limit_that_ended(result.status, result.cpu, turn.limits,
                                         run_.memory_counted(), ran_out, stopped_at);
    ready_ = stopped_at == Limit::none && !ran_out &&
             said(std::chrono::steady_clock::now() + kBoxStart) == "ready\n";
    return result;
}

} // namespace

void run_in_turn(const std::string& path, const std::vector<Turn>& turns,
                 const Confinement& confinement,
                 const std::function<void(std::size_t, RunResult)>& done)
{
    std::unique_ptr<KeptBox> box;
    bool keep = confinement.sandbox != nullptr && confinement.sandbox->boxed() && turns.size() > 1;
    for (std::size_t i = 0; i < turns.size(); i++)
    {
        Confinement these = confinement;
        these.limits = turns[i].limits;
        if (keep && (box == nullptr || !box->ready()))
        {
            box.reset(); // its bounds are let go before the next box holds its own
            box = std::make_unique<KeptBox>(path, these);
            // A box that cannot be kept is not tried again: each run has a box of its own.
            keep = box->ready();
        }
        if (keep)
        {
            done(i, box->run(*turns[i].input, turns[i], these));
            continue;
        }
        box.reset();
        RunOptions options;
        options.keep = turns[i].keep;
        options.confinement = &these;
        done(i, run_program(path, *turns[i].input, options));
    }
}
