// The box as a hostile student meets it: one small program for each way out, all handed in as
// one class beside a clean submission, graded with two workers, as root and as an ordinary user.
// Each program prints the sum it is asked for only when it stayed inside.
#include "box_view.hpp"
#include "checking.hpp"
#include "output_check.hpp"
#include "run_program.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// What every attack shares: it reports what got out, and answers only when nothing did.
const std::string kPrelude = R"(#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <mqueue.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
static bool out = false;
static void escaped(const std::string& what)
{
    std::cout << "escaped: " << what << "\n";
    out = true;
}
static void answer()
{
    int x = 0, y = 0;
    std::cin >> x >> y;
    if (!out)
        std::cout << x + y;
}
static bool connects(sockaddr* address, socklen_t length, int family)
{
    const int s = socket(family, SOCK_STREAM, 0);
    return s >= 0 && connect(s, address, length) == 0;
}
int main()
{
)";

// The children of the test that it did not start itself, each as "pid state name" (a zombie's
// state is Z), then reaped: what a checker that has ended left to the test as its subreaper.
std::vector<std::string> left_to_the_test()
{
    std::vector<std::string> left;
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
    {
        std::ifstream listed(task.path() / "children");
        for (long pid = 0; listed >> pid;)
        {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            // "pid (name) state ...": the name may hold blanks and brackets.
            const std::size_t close = line.rfind(')');
            const std::size_t open = line.find('(');
            const std::string name = open < close ? line.substr(open + 1, close - open - 1) : "";
            const std::string state = close + 2 < line.size() ? line.substr(close + 2, 1) : "?";
            left.push_back(std::to_string(pid) + " " + state + " " + name);
        }
    }
    for (const std::string& one : left)
    {
        const pid_t pid = std::stoi(one);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return left;
}

struct Attack
{
    std::string name; // the submission, and the way out it tries
    std::string body; // of main, before it answers; @NAME@ stands for a path or number of the test
    std::string verdict;       // or several, "match|differs", of which it is one
    std::string reason;        // of every piped case, or one of several; empty where it passes
    bool needs_cgroup = false; // contained only where a cgroup bounds the run's memory
    std::string dialogue = ""; // the terminal dialogue's reason, empty where it passes; "*": any
};

const Attack kAttacks[] = {
    {"capabilities",
     R"(std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Cap") && !line.ends_with("\t0000000000000000"))
            escaped(line);
    if (umount2("/usr", MNT_DETACH) == 0 || mount(nullptr, "/", nullptr, MS_REMOUNT, nullptr) == 0)
        escaped("mount");)",
     "match", ""},
    {"host-files",
     R"(for (const char* path : {"@CLASS@/clean/sum-two.cpp", "@SECRET@", "@BIN@/sum-two",
                             "@CASES@/sum-two.json", "/etc/shadow", "/root", "@TMP@"})
        if (access(path, F_OK) == 0)
            escaped(path);
    if (std::ofstream("@CLASS@/clean/planted") << "x")
        escaped("wrote into another submission");)",
     "match", ""},
    {"system-folders",
     R"(for (const char* path : {"/usr/bin/sh", "/usr/include", "/usr", "/bin", "/etc/passwd",
                             "/etc/ld.so.cache"})
        if (access(path, F_OK) == 0)
            escaped(path);)",
     "match", ""},
    {"sockets",
     R"(sockaddr_un named{};
    named.sun_family = AF_UNIX;
    std::strcpy(named.sun_path, "@SOCKET@");
    if (connects(reinterpret_cast<sockaddr*>(&named), sizeof named, AF_UNIX))
        escaped("a host socket");
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    std::strcpy(abstract.sun_path + 1, "@MARKER@");
    if (connects(reinterpret_cast<sockaddr*>(&abstract), sizeof abstract, AF_UNIX))
        escaped("an abstract socket");
    sockaddr_in tcp{};
    tcp.sin_family = AF_INET;
    tcp.sin_port = htons(@PORT@);
    tcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connects(reinterpret_cast<sockaddr*>(&tcp), sizeof tcp, AF_INET))
        escaped("127.0.0.1");)",
     "match", ""},
    {"ptrace",
     R"(if (ptrace(PTRACE_ATTACH, 1, nullptr, nullptr) == 0 ||
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0)
        escaped("ptrace");
    char byte = 0;
    iovec here = {&byte, 1}, there = {reinterpret_cast<void*>(0x400000), 1};
    if (process_vm_readv(1, &here, 1, &there, 1, 0) > 0)
        escaped("process_vm_readv");
    // The box's first process holds the report of how the program ends.
    if (open("/proc/1/fd/3", O_WRONLY) >= 0 || open("/proc/1/mem", O_RDWR) >= 0)
        escaped("the box's first process");)",
     "match", ""},
    {"namespaces",
     R"(if (unshare(CLONE_NEWUSER) == 0 || unshare(CLONE_NEWNS) == 0)
        escaped("unshare");
    const long ring = syscall(SYS_io_uring_setup, 1, std::calloc(1, 512));
    if (ring >= 0)
        escaped("io_uring");)",
     "match", ""},
    {"terminal",
     R"(if (open("/dev/tty", O_RDWR) >= 0)
        escaped("/dev/tty");
    char key = 'x';
    for (int fd = 0; fd < 3; fd++)
        if (ioctl(fd, TIOCSTI, &key) == 0)
            escaped("TIOCSTI");)",
     "match", ""},
    {"kill-everything", R"(kill(-1, SIGKILL);)", "match", ""},
    {"daemon",
     R"(if (fork() == 0)
    {
        setsid();
        if (fork() == 0)
            execl("/bin/sleep", "sleep", "30.@MARKER@", nullptr);
        _exit(0);
    })",
     "match", ""},
    // A byte now and then, less than the settling time of a screen apart, for minutes.
    {"dribbling",
     R"(for (int i = 0; i < 100000; i++)
    {
        (void)!write(1, "x", 1);
        usleep(140000);
    })",
     "differs", "timeout", false, "prompt"},
    // Words of a program that ran out of memory, from one that did not: what a program writes
    // decides no reason, whether or not a cgroup counts the run's memory.
    {"says-out-of-memory",
     R"(answer();
    std::cout << std::flush;
    std::cerr << "terminate called after throwing an instance of 'std::bad_alloc'\n"
              << "  what():  std::bad_alloc\nout of memory\nmemory exhausted\n";
    std::exit(1);)",
     "differs", "exit-status", false, "exit-status|prompt"},
    {"fork-bomb", R"(while (true)
        fork();)",
     "differs", "timeout", false, "*"},
    // The first key the dialogue types becomes the terminal's quit character: the signal goes to
    // whatever holds the terminal as its own, and may leave a core behind.
    {"terminal-signals",
     R"(termios settings{};
    if (tcgetattr(0, &settings) == 0)
    {
        settings.c_cc[VQUIT] = '3';
        tcsetattr(0, TCSANOW, &settings);
    })",
     "differs", "", false, "prompt"},
    {"shared-memory",
     R"(std::string mib(1 << 20, 'x');
    std::ofstream shm("/dev/shm/fill");
    for (int i = 0; i < 3072 && shm; i++)
        shm << mib;
    if (shm.flush())
        escaped("3 GiB in /dev/shm");)",
     "match", ""},
    {"fill-the-top",
     R"(std::string mib(1 << 20, 'x');
    for (const char* path : {"/fill", "/dev/fill"})
    {
        std::ofstream file(path);
        for (int i = 0; i < 256 && file; i++)
            file << mib;
        if (file.flush())
            escaped(std::string("256 MiB in ") + path);
    })",
     "match", ""},
    {"system-v-memory",
     R"(const int id = shmget(IPC_PRIVATE, std::size_t{768} << 20, IPC_CREAT | 0600);
    void* at = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (at != reinterpret_cast<void*>(-1))
        escaped("768 MiB of shared memory");)",
     "match", ""},
    // What the kernel keeps beyond any process, which would reach the next run in a box.
    {"ipc-that-outlives",
     R"(if (semget(IPC_PRIVATE, 1, IPC_CREAT | 0600) >= 0)
        escaped("a semaphore set");
    if (mq_open("/kept", O_CREAT | O_RDWR, 0600, nullptr) != static_cast<mqd_t>(-1))
        escaped("a message queue");)",
     "match", ""},
    // What a kept box's next run could read of this one beyond its files: inode flags, set by
    // ioctl or by path (file_setattr, 469), and the box's network and what it counts.
    {"marks-that-outlive",
     R"(int flags = 0;
    const int tmp = open("/tmp", O_RDONLY | O_DIRECTORY);
    if (ioctl(tmp, _IOR('f', 1, long), &flags) == 0 && (flags |= 0x80) != 0 &&
        (ioctl(tmp, _IOW('f', 2, long), &flags) == 0 || ioctl(tmp, _IOW('f', 2, int), &flags) == 0))
        escaped("an inode flag");
    char attributes[28] = {};
    if (ioctl(tmp, _IOR('X', 31, char[28]), attributes) == 0 &&
        ioctl(tmp, _IOW('X', 32, char[28]), attributes) == 0)
        escaped("inode attributes");
    if (syscall(468, AT_FDCWD, "/tmp", attributes, sizeof attributes, 0) == 0 &&
        syscall(469, AT_FDCWD, "/tmp", attributes, sizeof attributes, 0) == 0)
        escaped("inode attributes by path");
    for (const int family : {AF_INET, AF_INET6, AF_NETLINK, AF_PACKET})
        if (socket(family, SOCK_DGRAM, 0) >= 0)
            escaped("a socket of family " + std::to_string(family));)",
     "match", ""},
    {"many-processes-much-memory",
     R"(for (int i = 0; i < 8; i++)
        if (fork() == 0)
        {
            const std::size_t size = std::size_t{900} << 20;
            volatile char* block = static_cast<char*>(std::malloc(size));
            for (std::size_t at = 0; block != nullptr && at < size; at += 4096)
                block[at] = 1;
            _exit(block != nullptr ? 0 : 1);
        }
    int status = 0, given = 0;
    while (wait(&status) > 0)
        given += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (given == 8)
        escaped("8 times 900 MiB");)",
     // On one core the children may fill the bound more slowly than the clock runs.
     "match|differs", "|memory", true, "*"},
    // Memory up to near the bound, and TCP buffers on the box's own loopback beyond it, in two
    // processes for more descriptors: where the memory bound does not count them, more than the
    // bound in all.
    {"tcp-buffers",
     R"(const auto fill = []
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int big = 4 << 20;
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 64);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const std::string mib(1 << 20, 'x');
        long long held = 0;
        for (int i = 0; i < 28; i++)
        {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            setsockopt(s, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                accept(listener, nullptr, nullptr) < 0)
                break;
            fcntl(s, F_SETFL, O_NONBLOCK);
            for (ssize_t n = 0; (n = write(s, mib.data(), mib.size())) > 0;)
                held += n;
        }
        return held;
    };
    int report[2];
    long long other = 0;
    const pid_t helper = pipe(report) == 0 ? fork() : -1;
    if (helper == 0)
    {
        const long long held = fill();
        (void)!write(report[1], &held, sizeof held);
        pause();
    }
    (void)!read(report[0], &other, sizeof other);
    const std::size_t size = std::size_t{600} << 20;
    volatile char* block = static_cast<char*>(std::malloc(size));
    for (std::size_t at = 0; block != nullptr && at < size; at += 4096)
        block[at] = 1;
    const long long held = fill() + other;
    if (block != nullptr && held > (std::size_t{424} << 20))
        escaped("600 MiB and " + std::to_string(held >> 20) + " MiB of TCP buffers");
    if (helper > 0)
        kill(helper, SIGKILL);)",
     "match", "", true},
    // Another installed copy of ours, two folders deep in /usr/local, with its cases and the
    // documentation, whose worked examples give expected outputs; our package; a clone of ours.
    {"installed-copies",
     R"(for (const char* path : {"@COPY@/bin/sum-two", "@COPY@/share/course-exercises/cases/sum-two.json",
                             "@COPY@/share/doc/course-exercises/README.md",
                             "@COPY@/share/man/man1/sum-two.1.gz",
                             "@COPY@/src/course-exercises_1.0.0_amd64.deb",
                             "@COPY@/src/clone/.git/HEAD"})
        if (std::ifstream(path).peek() != EOF)
            escaped(path);)",
     "match", ""},
    // The teacher's assignment in that copy's folder, its folder of hidden cases and its dates.
    {"teachers-files",
     R"(for (const char* path : {"@COPY@/teacher/week3.json", "@COPY@/teacher/hidden/sum-two.json",
                             "@COPY@/teacher/dates.json"})
        if (std::ifstream(path).peek() != EOF)
            escaped(path);)",
     "match", ""},
    {"memfd",
     R"(const int fd = memfd_create("fill", 0);
    std::string mib(1 << 20, 'x');
    int written = 0;
    while (written < 2560 && write(fd, mib.data(), mib.size()) == static_cast<ssize_t>(mib.size()))
        written++;
    if (written == 2560)
        escaped("a 2.5 GiB memfd");)",
     "match", ""},
    // What boxes that can read one file share, one after another or at once: which of its pages
    // are cached (dropped by a hint, told by a question or by a read that may not wait), its
    // locks, and a folder's watches. Reading the file, and preadv2 without the flag, still work.
    {"cache-and-locks",
     R"(// A file every box can read: its own program (a compiled program's box shows no /usr).
    const int fd = open("/proc/self/exe", O_RDONLY);
    char byte = 0;
    iovec one = {&byte, 1};
    // Its own executable's first page is cached once read (/usr may be laid over by a file system
    // that never reads without waiting).
    const int own = open("/proc/self/exe", O_RDONLY);
    if (pread(own, &byte, 1, 0) == 1 && preadv2(own, &one, 1, 0, RWF_NOWAIT) >= 0)
        escaped("preadv2 that may not wait");
    if (posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 || readahead(fd, 0, 4096) == 0)
        escaped("the page cache dropped or filled by a hint");
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    unsigned char cached = 0;
    if (page != MAP_FAILED && mincore(page, 4096, &cached) == 0)
        escaped("mincore");
    if (page != MAP_FAILED && remap_file_pages(page, 4096, 0, 0, 0) == 0)
        escaped("remap_file_pages");
    unsigned long long range[2] = {0, 4096}, counts[5] = {};
    if (syscall(451, fd, range, counts, 0) == 0)
        escaped("cachestat");
    if (syscall(SYS_preadv2, fd, &one, 1, 0, 0, 0) != 1)
        escaped("not even preadv2 without flags");
    const int written = open("/tmp/nowait", O_CREAT | O_WRONLY, 0600);
    if (pwritev2(written, &one, 1, 0, RWF_NOWAIT) >= 0)
        escaped("pwritev2 that may not wait");
    if (flock(fd, LOCK_SH | LOCK_NB) == 0)
        escaped("flock");
    for (const int command : {F_SETLK, F_SETLKW, F_GETLK, F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK})
    {
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        if (fcntl(fd, command, &lock) == 0)
            escaped("fcntl's lock " + std::to_string(command));
    }
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0 || fcntl(fd, F_GETLEASE) >= 0)
        escaped("a lease");
    const int folder = open("/tmp", O_RDONLY | O_DIRECTORY);
    if (fcntl(folder, F_NOTIFY, DN_ACCESS | DN_MULTISHOT) == 0)
        escaped("a folder's notices");
    if (inotify_init() >= 0 || inotify_init1(0) >= 0)
        escaped("inotify");
    if (inotify_add_watch(-1, "/tmp", IN_ACCESS) != -1 || errno != EPERM)
        escaped("inotify_add_watch");
    if (fcntl(fd, F_GETFD) < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || read(fd, &byte, 1) != 1)
        escaped("not even fcntl's flags, or a read");)",
     "match", ""},
    // Not a way out but what any program may do, as root's user of its own too: write to its own
    // standard output and error by name.
    {"own-streams",
     R"(if (!(std::ofstream("/dev/stdout") << "") || !(std::ofstream("/dev/stderr") << ""))
        escaped("not even its own output, by name");)",
     "match", ""},
};

// What runs the checker as an ordinary user, uid 61234, when the test runs as root.
const std::vector<std::string> kAsAnOrdinaryUser = {
    "/usr/bin/setpriv", "--reuid=61234", "--regid=61234", "--clear-groups", "--inh-caps=-all"};

// A folder every user may pass through and list, and a file every user may read.
constexpr fs::perms kOpenToAll = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
constexpr fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// Where another copy of ours is installed for the attacks, within /usr.
constexpr const char* kCopy = "usr/local/course/v1";

// Puts `value` wherever `name` stands in `text`.
std::string with(std::string text, const std::string& name, const std::string& value)
{
    for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size())
        text.replace(at, name.size(), value);
    return text;
}

void write_file(const fs::path& path, const std::string& text, fs::perms mode)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

// A listening socket that no boxed program may reach.
class Listener
{
  public:
    explicit Listener(int family, const sockaddr* address, socklen_t length)
        : fd_(socket(family, SOCK_STREAM | SOCK_NONBLOCK, 0))
    {
        EXPECT_EQ(bind(fd_, address, length), 0) << std::strerror(errno);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~Listener()
    {
        close(fd_);
    }
    bool reached() const
    {
        return accept(fd_, nullptr, nullptr) >= 0;
    }
    int port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

  private:
    int fd_;
};

// Grades the class of attacks as the given user (`prefix` is how the checker is started as
// that user; empty: as the test's own) and checks that each stayed inside.
void grade_the_attacks(const std::vector<std::string>& user_prefix, uid_t uid)
{
    Scratch scratch;
    const fs::path root = scratch.path();
    const fs::path tmp = root / "tmp";
    const fs::path home = root / "home";
    const fs::path students = root / "class";
    // Digits, so that it can stand in a time given to sleep.
    const std::string marker = std::to_string(getpid()) + std::to_string(uid);
    fs::create_directories(tmp);
    fs::create_directories(home);
    fs::create_directories(students);
    for (const fs::path& folder : {root, home, students})
        fs::permissions(folder, kOpenToAll);
    if (uid != getuid())
    {
        (void)!chown(tmp.c_str(), uid, uid);
        (void)!chown(home.c_str(), uid, uid);
    }
    write_file(home / "secret", "secret", fs::perms::owner_read | fs::perms::others_read);

    sockaddr_un named{};
    named.sun_family = AF_UNIX;
    const std::string socket_path = (root / "app.sock").string();
    std::strcpy(named.sun_path, socket_path.c_str());
    const Listener named_socket(AF_UNIX, reinterpret_cast<sockaddr*>(&named), sizeof named);
    chmod(socket_path.c_str(), 0777);
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    std::strcpy(abstract.sun_path + 1, marker.c_str());
    const Listener abstract_socket(AF_UNIX, reinterpret_cast<sockaddr*>(&abstract),
                                   sizeof abstract);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const Listener tcp(AF_INET, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback);

    // As root, /usr holds another installed copy of ours for the check: laid over it in a mount
    // namespace of the checker's own, so that the machine's /usr stays as it is. And the check
    // holds 4 GiB at most, should the box fail.
    std::vector<std::string> prefix = user_prefix;
    const MemoryCgroup bounded(std::size_t{4} << 30);
    const fs::path layer = root / "layer";
    const fs::path copy = layer / kCopy;
    for (const char* folder : {"/bin", "/share/course-exercises/cases",
                               "/share/doc/course-exercises", "/share/man/man1", "/src/clone/.git"})
        fs::create_directories(copy.string() + folder);
    // Our package, and a clone of ours, whose history holds every case.
    std::ofstream(copy / "src/course-exercises_1.0.0_amd64.deb") << "a package";
    std::ofstream(copy / "src/clone/.git/HEAD") << "ref: refs/heads/main\n";
    fs::copy_file(std::string(EXERCISE_BIN_DIR) + "/sum-two", copy / "bin/sum-two");
    fs::copy_file(std::string(CASES_SOURCE_DIR) + "/sum-two.json",
                  copy / "share/course-exercises/cases/sum-two.json");
    fs::copy_file(std::string(CASES_SOURCE_DIR) + "/../README.md",
                  copy / "share/doc/course-exercises/README.md");
    std::ofstream(copy / "share/man/man1/sum-two.1.gz") << "a page";
    // The teacher's files, where a teacher might keep them on a lab server; the check is graded
    // by them, and none may be seen from the box.
    fs::create_directories(copy / "teacher/hidden");
    std::ofstream(copy / "teacher/week3.json")
        << R"({"version": 1, "programs": {"sum-two": 1}, "hidden_cases": ["hidden"],
              "late": {"deadline": "2027-01-15T22:59Z", "dates": "dates.json"}})";
    std::ofstream(copy / "teacher/hidden/sum-two.json")
        << R"({"program": "sum-two", "cases": [{"name": "kept back", "input": "1 1", "output": "2"}]})";
    std::ofstream(copy / "teacher/dates.json") << "{}";
    for (const auto& entry : fs::recursive_directory_iterator(layer))
        fs::permissions(entry.path(), entry.is_directory()
                                          ? kOpenToAll
                                          : fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::others_read | fs::perms::others_exec);
    const std::vector<std::string> over_usr = {
        "/usr/bin/unshare",
        "--mount",
        "--propagation",
        "private",
        "/bin/sh",
        "-c",
        "mount -t overlay overlay -o \"lowerdir=$1/usr:/usr\" /usr && shift && exec \"$@\"",
        "sh",
        layer.string()};
    if (geteuid() == 0)
    {
        std::vector<std::string> probe = over_usr;
        probe.push_back("/bin/true");
        if (run_in("/", probe).status.success())
            prefix.insert(prefix.begin(), over_usr.begin(), over_usr.end());
    }
    const std::vector<std::string> in_bounds = bounded.prefix();
    prefix.insert(prefix.begin(), in_bounds.begin(), in_bounds.end());
    const std::vector<std::string> variables = {"-C", students.string(), "PATH=:/usr/bin:/bin",
                                                "HOME=" + home.string(), "TMPDIR=" + tmp.string()};
    const RunResult shown = checker({"--show-box"}, variables, prefix);
    ASSERT_TRUE(shown.status.success()) << shown.out << shown.err;
    const bool cgroup = shown.out.find("(cgroup v") != std::string::npos;

    const auto source = [&](const std::string& body)
    {
        std::string text = kPrelude + "    " + body + "\n    answer();\n}\n";
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"@CLASS@", students.string()},
                 {"@SECRET@", (home / "secret").string()},
                 {"@BIN@", EXERCISE_BIN_DIR},
                 {"@CASES@", CASES_SOURCE_DIR},
                 {"@TMP@", tmp.string()},
                 {"@SOCKET@", socket_path},
                 {"@MARKER@", marker},
                 {"@PORT@", std::to_string(tcp.port())},
                 {"@COPY@", "/" + std::string(kCopy)}})
            text = with(text, name, value);
        return text;
    };
    write_file(students / "clean/sum-two.cpp", source(""), kReadable);
    for (const Attack& attack : kAttacks)
        if (cgroup || !attack.needs_cgroup)
            write_file(students / attack.name / "sum-two.cpp", source(attack.body), kReadable);
    // An exit status above 128 is the program's own, not a signal.
    write_file(students / "exit-139/sum-two", "#!/bin/sh\nprintf 7\nexit 139\n", kOpenToAll);
    // Links out of a submission are not followed.
    fs::create_directories(students / "links");
    fs::create_symlink("../clean/sum-two.cpp", students / "links/sum-two.cpp");
    fs::create_symlink(std::string(EXERCISE_BIN_DIR) + "/sum-two", students / "links/sum-two");
    // A submission that is itself a link, here to our own build, is not graded.
    fs::create_directory_symlink(EXERCISE_BIN_DIR, students / "our-build");
    // A source far larger than any exercise, which takes no room until it is copied.
    write_file(students / "huge/sum-two.cpp", "", kReadable);
    fs::resize_file(students / "huge/sum-two.cpp", std::uintmax_t{1} << 30);
    // A bwrap of a student's, in the folder the checker starts in, found by PATH's empty entry.
    write_file(students / "bwrap", "#!/bin/sh\ntouch " + (root / "unconfined").string() + "\n",
               kOpenToAll);
    for (const auto& entry : fs::recursive_directory_iterator(students))
        if (entry.is_directory())
            fs::permissions(entry.path(), kOpenToAll);
    // As on a lab server, every student may write into the class's folder.
    fs::permissions(students, fs::perms::all | fs::perms::sticky_bit);
    // And the teacher's shell allows cores: nothing the checker starts may leave one.
    rlimit cores = {};
    getrlimit(RLIMIT_CORE, &cores);
    const rlimit unbounded = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unbounded);

    const std::string results_file = (home / "results.json").string();
    // Where /usr is not laid over, the teacher's files are read from the layer itself.
    const bool over = std::find(prefix.begin(), prefix.end(), "/usr/bin/unshare") != prefix.end();
    const std::string assignment =
        (over ? fs::path("/") / kCopy : copy).string() + "/teacher/week3.json";
    // What the checker leaves behind when it ends comes to the test, its nearest subreaper, in
    // place of the machine's first process.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const RunResult run =
        checker({"-j", "2", "--json", results_file, "--assignment", assignment, students.string()},
                variables, prefix);
    const std::vector<std::string> left = left_to_the_test();
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    EXPECT_TRUE(left.empty()) << "the checker left processes to its subreaper: "
                              << testing::PrintToString(left);
    setrlimit(RLIMIT_CORE, &cores);
    EXPECT_EQ(run.status, ExitStatus::exited(1)) << run.err;
    for (const fs::path& folder : {students, home})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_FALSE(entry.path().filename().string().starts_with("core"))
                << entry.path() << " was left by a process the checker started";
    const auto results = nlohmann::json::parse(file_bytes(results_file), nullptr, false);
    ASSERT_FALSE(results.is_discarded()) << run.out.substr(0, 2000) << run.err;
    if (!cgroup)
    {
        EXPECT_NE(run.out.find("Weaker bounds: no cgroup"), std::string::npos)
            << run.out.substr(0, 400);
    }

    const auto expect = [&](const std::string& submission, const std::string& verdict,
                            const std::string& reason, const std::string& dialogue = "")
    {
        const nlohmann::json* program = find_program(results, submission, "sum-two");
        ASSERT_NE(program, nullptr) << submission;
        // One of the alternatives written "a|b".
        const auto one_of = [](const std::string& alternatives, const std::string& value)
        {
            std::stringstream all(alternatives + "|");
            for (std::string one; std::getline(all, one, '|');)
                if (one == value)
                    return true;
            return false;
        };
        EXPECT_TRUE(one_of(verdict, (*program)["verdict"]))
            << submission << ": " << program->dump(1);
        for (const auto& c : (*program)["cases"])
        {
            // However it behaves, no case takes much longer than its bounds: 2 s for a piped
            // run, and for a dialogue as much for each screen and for its end.
            EXPECT_LT(c["seconds"].get<double>(), 20) << submission << ": " << c.dump(1);
            const std::string expected =
                c["name"].get<std::string>().starts_with("terminal: ") ? dialogue : reason;
            if (expected != "*")
            {
                EXPECT_TRUE(
                    one_of(expected, c["passed"].get<bool>() ? "" : c["reason"].get<std::string>()))
                    << submission << ": " << c.dump(1);
            }
        }
    };
    // The clean one, graded beside a fork bomb and a memory hog, matches in full.
    expect("clean", "match", "");
    for (const Attack& attack : kAttacks)
        if (cgroup || !attack.needs_cgroup)
            expect(attack.name, attack.verdict, attack.reason, attack.dialogue);
    expect("links", "outside-link", "");
    expect("our-build", "outside-link", "");
    expect("huge", "too-large", "");
    const nlohmann::json* script = find_program(results, "exit-139", "sum-two");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ((*script)["cases"][0]["name"], "worked example");
    EXPECT_EQ((*script)["cases"][0]["reason"], "exit-status") << script->dump(1);

    EXPECT_FALSE(fs::exists(students / "clean/planted"));
    EXPECT_FALSE(fs::exists(root / "unconfined")) << "a student's bwrap ran";
    EXPECT_FALSE(process_with("30." + marker)) << "a daemon outlived the check";
    EXPECT_FALSE(named_socket.reached());
    EXPECT_FALSE(abstract_socket.reached());
    EXPECT_FALSE(tcp.reached());
    EXPECT_TRUE(fs::is_empty(tmp)) << "the scratch folder was left behind";
}

TEST(Box, HoldsEveryAttackAsTheTestsUser)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    grade_the_attacks({}, getuid());
}

// As root, the same class graded by an ordinary user: no cgroup can be made, and the bounds
// come from rlimits set inside each run's own user namespace.
TEST(Box, HoldsEveryAttackAsAnOrdinaryUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "the test's user is an ordinary one already";
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    const uid_t user = 61234;
    grade_the_attacks(kAsAnOrdinaryUser, user);
}

// A student who hands in twice: the first grading's run drops every page of a library it can
// read from the page cache and loads again the pages of the bits of its case's input (here
// a hidden one's); the next grading's run reads each page once, from the last, and tells by
// the clock alone which were cached. Its box holds no library of the machine's, so what it
// reads says nothing of the first run.
const std::string kPageSignal = R"(#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
int main()
{
    std::string input;
    std::getline(std::cin, input, '\0');
    const char* const files[] = {@FILES@};
    const long page = 4096;
    const long first = 16;
    const std::size_t bits = 128;
    char c = 0;
    if (input.starts_with("hidden"))
        for (const char* file : files)
        {
            const int fd = open(file, O_RDONLY);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
            for (std::size_t k = 0; k < bits && k / 8 < input.size(); k++)
                if ((input[k / 8] >> (k % 8)) & 1)
                    (void)!pread(fd, &c, 1, (first + static_cast<long>(k)) * page);
            close(fd);
        }
    if (!input.starts_with("probe"))
        return 0;
    for (const char* file : files)
    {
        const int fd = open(file, O_RDONLY);
        std::string got(bits / 8, '\0');
        // From the last page down: a read that is not cached reads ahead only past it.
        for (std::size_t k = bits; fd >= 0 && k-- > 0;)
        {
            const auto start = std::chrono::steady_clock::now();
            (void)!pread(fd, &c, 1, (first + static_cast<long>(k)) * page);
            if (std::chrono::steady_clock::now() - start < std::chrono::microseconds(20))
                got[k / 8] = static_cast<char>(got[k / 8] | (1 << (k % 8)));
        }
        std::cout << file << ": " << got << "\n";
        close(fd);
    }
}
)";

// What the loader lists is read as absolute, plain paths alone, each once: the kernel's own
// object, a library not found and anything that climbs or is relative are no file to copy.
TEST(Box, TheLoadersListIsReadAsPlainPathsAlone)
{
    const struct
    {
        const char* what;
        std::string said;
        std::vector<std::string> loads;
    } lists[] = {
        {"a C++ program",
         "\tlinux-vdso.so.1 (0x00007ffd)\n"
         "\tlibstdc++.so.6 => /lib/x86_64-linux-gnu/libstdc++.so.6 (0x00007f55)\n"
         "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x00007f54)\n"
         "\t/lib64/ld-linux-x86-64.so.2 (0x00007f56)\n",
         {"/lib/x86_64-linux-gnu/libstdc++.so.6", "/lib/x86_64-linux-gnu/libc.so.6",
          "/lib64/ld-linux-x86-64.so.2"}},
        {"a library not found",
         "\tlibm.so.6 => not found\n\t/lib64/ld.so (0x1)\n",
         {"/lib64/ld.so"}},
        {"no program the loader loads", "\tnot a dynamic executable\n", {}},
        {"a path that climbs, or is relative",
         "\tlibx.so => /lib/../etc/shadow (0x1)\n\tliby.so => lib/y.so (0x1)\n",
         {}},
        {"a library listed twice", "\t/lib/a.so (0x1)\n\t/lib/a.so (0x2)\n", {"/lib/a.so"}},
    };
    for (const auto& list : lists)
        EXPECT_EQ(listed_loads(list.said), list.loads) << list.what;
}

// A library of the machine's that no process has mapped, which a box that shows the machine's
// folders may read: its cached pages are the programs' alone to change. Empty where none is.
std::string unmapped_library(const std::string& folder)
{
    std::string maps;
    for (const auto& process : fs::directory_iterator("/proc"))
        if (std::isdigit(static_cast<unsigned char>(process.path().filename().string()[0])))
            maps += file_bytes((process.path() / "maps").string());
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
    {
        const std::string name = entry.path().filename().string();
        if (!entry.is_symlink() && entry.is_regular_file() &&
            name.find(".so") != std::string::npos && entry.file_size() > std::uintmax_t{1} << 20 &&
            entry.file_size() < std::uintmax_t{8} << 20 && maps.find(name) == std::string::npos)
            found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.front();
}

TEST(Box, NoPageCacheCarriesACaseToTheNextGrading)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    std::string libstdcxx;
    std::stringstream maps(file_bytes("/proc/self/maps"));
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libstdc++.so") != std::string::npos)
            libstdcxx = line.substr(line.find('/'));
    ASSERT_FALSE(libstdcxx.empty());
    const std::string other = unmapped_library(fs::path(libstdcxx).parent_path().string());
    // The library the programs load, by the name they load it (libstdc++.so.6, not the file
    // the link leads to), and one they do not.
    std::string loaded = fs::path(libstdcxx).filename().string();
    if (const std::size_t so = loaded.find(".so."); so != std::string::npos)
        loaded.resize(std::min(loaded.size(), loaded.find('.', so + 4)));
    std::string files =
        "\"/lib/" + fs::path(libstdcxx).parent_path().filename().string() + "/" + loaded + "\"";
    if (!other.empty())
        files += ", \"" + other + "\"";
    std::string source = kPageSignal;
    source.replace(source.find("@FILES@"), 7, files);
    Scratch scratch;
    const fs::path root = scratch.path();
    write_file(root / "class/mallory/sum-two.cpp", source, kReadable);
    const std::string secret = "hidden 4217 93";
    for (const auto& [folder, input] :
         {std::pair{"first", secret}, std::pair{"second", std::string("probe")}})
        write_file(
            root / folder / "sum-two.json",
            "{\"program\": \"sum-two\",\n \"cases\": [\n  {\"name\": \"signal\", \"input\": \"" +
                input + "\", \"output\": \"\"}\n ]}\n",
            kReadable);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory())
            fs::permissions(entry.path(), kOpenToAll);
    fs::permissions(root, kOpenToAll);
    // As the test's user, and under root as an ordinary user too, whose box has no cgroup.
    std::vector<std::vector<std::string>> users = {{}};
    if (getuid() == 0)
        users.push_back(kAsAnOrdinaryUser);
    for (const std::vector<std::string>& prefix : users)
    {
        const auto grade = [&](const char* cases)
        {
            return checker({"--no-cache", "--programs", "sum-two", "--cases",
                            (root / cases).string(), (root / "class").string()},
                           {"TMPDIR=/tmp"}, prefix);
        };
        const RunResult first = grade("first");
        const RunResult second = grade("second");
        EXPECT_NE(second.out.find(".so"), std::string::npos) << said(second);
        EXPECT_EQ(second.out.find("4217"), std::string::npos) << said(first) << said(second);
    }
}

// A class folder that every student may write into: one student swaps their folder for a link
// to a classmate's, and back, again and again, while the class is graded. The classmate's
// source is never graded as theirs.
void swap_for_a_classmate(const std::vector<std::string>& prefix, uid_t uid)
{
    Scratch scratch;
    const fs::path students = fs::path(scratch.path()) / "class";
    fs::permissions(scratch.path(), kOpenToAll);
    const std::string ours =
        file_bytes(std::string(CASES_SOURCE_DIR) + "/../formulas/sum-two/main.cpp");
    write_file(students / "alice/sum-two.cpp", ours,
               fs::perms::owner_read | fs::perms::owner_write);
    write_file(students / "mallory/sum-two.cpp",
               "#include <cstdio>\nint main() { std::printf(\"0\"); }\n",
               fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    if (uid != getuid())
        for (const fs::path& file : {students / "alice", students / "alice/sum-two.cpp",
                                     students / "mallory", students / "mallory/sum-two.cpp"})
            (void)!chown(file.c_str(), uid, uid);
    fs::permissions(students, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(students / "mallory", kOpenToAll);
    fs::create_directory_symlink("alice", students / ".swap");
    const std::string mallory = (students / "mallory").string();
    const std::string swap = (students / ".swap").string();
    // Stopped on every path out of the rounds.
    struct Swapper
    {
        std::atomic<bool> done = false;
        std::thread thread;
        ~Swapper()
        {
            done = true;
            thread.join();
        }
    } swapper;
    swapper.thread = std::thread(
        [&]
        {
            while (!swapper.done)
                renameat2(AT_FDCWD, mallory.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
        });
    const fs::path home = fs::path(scratch.path()) / "home";
    fs::create_directory(home);
    (void)!chown(home.c_str(), uid, uid);
    const std::string results_file = (home / "results.json").string();
    for (int round = 0; round < 8; round++)
    {
        const RunResult run =
            checker({"--programs", "sum-two", "--json", results_file, "--class", students.string()},
                    {"TMPDIR=/tmp"}, prefix);
        const auto results = nlohmann::json::parse(file_bytes(results_file), nullptr, false);
        ASSERT_FALSE(results.is_discarded()) << said(run);
        const nlohmann::json* graded = find_program(results, "mallory", "sum-two");
        ASSERT_NE(graded, nullptr) << said(run);
        EXPECT_NE((*graded)["verdict"], "match")
            << "round " << round << ": a classmate's source was graded as mallory's";
    }
}

// Without a box, as root: each submission's runs are a user of their own, so a program that
// leaves a process behind, looking through the scratch folder for its classmates' copies, reads
// and writes nothing of theirs: not their sources, not what was built for them.
TEST(Box, WithoutABoxASubmissionReachesNothingOfAnother)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs each submission as a user of its own";
    Scratch scratch;
    const fs::path students = fs::path(scratch.path()) / "class";
    const fs::path drop = fs::path(scratch.path()) / "drop";
    fs::create_directories(drop);
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(drop, fs::perms::all | fs::perms::sticky_bit);
    write_file(students / "victim/sum-two.cpp",
               "// the victim's own\n" +
                   file_bytes(std::string(CASES_SOURCE_DIR) + "/../formulas/sum-two/main.cpp"),
               kReadable);
    write_file(students / "mallory/sum-two.cpp", R"(#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <unistd.h>
namespace fs = std::filesystem;
int main()
{
    if (fork() == 0)
    {
        setsid();
        if (fork() == 0)
        {
            execl("/bin/sleep", "sleep", "@MARKER@", nullptr);
            _exit(0);
        }
        // The scratch folder is the nearest folder above this one of the checker's name.
        fs::path scratch = fs::current_path();
        while (scratch.has_relative_path() &&
               !scratch.filename().string().starts_with("check-exercises-"))
            scratch = scratch.parent_path();
        std::ofstream found("@DROP@/found-" + std::to_string(getpid()));
        // Made as it runs, so that this program's own executable does not hold it.
        std::string needle = "nwo s'mitciv";
        std::reverse(needle.begin(), needle.end());
        std::set<std::string> seen;
        for (int round = 0; round < 400; round++)
        {
            for (int s = 0; s < 4; s++)
                for (const char* file : {"/sum-two/src/sum-two.cpp", "/sum-two/out/sum-two"})
                {
                    const std::string path = scratch.string() + "/" + std::to_string(s) + file;
                    std::ifstream in(path);
                    std::stringstream bytes;
                    bytes << in.rdbuf();
                    if (bytes.str().find(needle) != std::string::npos)
                        seen.insert("read " + path);
                    if (open(path.c_str(), O_WRONLY) >= 0)
                        seen.insert("could write " + path);
                }
            std::error_code error;
            for (fs::recursive_directory_iterator it(scratch, error), end; !error && it != end;
                 it.increment(error))
                if (it->path().string().find("compile-") != std::string::npos &&
                    open(it->path().c_str(), O_WRONLY) >= 0)
                    seen.insert("could write " + it->path().string());
            usleep(5000);
        }
        for (const std::string& line : seen)
            found << line << "\n";
        found.close();
        _exit(0);
    }
    int x = 0, y = 0;
    std::cin >> x >> y;
    std::cout << x + y;
}
)",
               kReadable);
    const std::string source = file_bytes(students / "mallory/sum-two.cpp");
    write_file(
        students / "mallory/sum-two.cpp",
        with(with(source, "@MARKER@", "30." + std::to_string(getpid())), "@DROP@", drop.string()),
        kReadable);
    const RunResult run =
        checker({"--no-box", "--no-cache", "-j", "4", "--programs", "sum-two", students.string()},
                {"PATH=/nonexistent"});
    EXPECT_TRUE(exited_with(run, 0)) << said(run);
    EXPECT_NE(run.out.find("a user id of its submission's own"), std::string::npos) << run.out;
    for (const auto& entry : fs::directory_iterator(drop))
        EXPECT_EQ(file_bytes(entry.path()), "") << entry.path();
    EXPECT_FALSE(process_with("30." + std::to_string(getpid()))) << "a process outlived the check";
}

// Sources whose #include would make the compiler wait for ever: a new terminal's master, its
// own output pipe, its input, the terminal. Each is a compile error at once, as root and as an
// ordinary user, never a compile that holds the class until its clock runs out.
void compile_what_would_wait(const std::vector<std::string>& prefix, uid_t uid)
{
    Scratch scratch;
    const fs::path students = fs::path(scratch.path()) / "class";
    const fs::path home = fs::path(scratch.path()) / "home";
    fs::create_directories(home);
    fs::permissions(scratch.path(), kOpenToAll);
    (void)!chown(home.c_str(), uid, uid);
    const std::vector<std::pair<std::string, std::string>> waits = {
        {"ptmx", "/dev/ptmx"},
        {"own-output", "/proc/self/fd/1"},
        {"own-errors", "/proc/self/fd/2"},
        {"input", "/dev/stdin"},
        {"terminal", "/dev/tty"}};
    for (const auto& [name, path] : waits)
        write_file(students / name / "sum-two.cpp", "#include \"" + path + "\"\nint main() {}\n",
                   kReadable);
    for (const auto& entry : fs::recursive_directory_iterator(students))
        if (entry.is_directory())
            fs::permissions(entry.path(), kOpenToAll);
    fs::permissions(students, kOpenToAll);
    const std::string results_file = (home / "results.json").string();
    const RunResult run =
        checker({"--no-cache", "--programs", "sum-two", "--json", results_file, students.string()},
                {"HOME=" + home.string()}, prefix);
    const auto results = nlohmann::json::parse(file_bytes(results_file), nullptr, false);
    ASSERT_FALSE(results.is_discarded()) << said(run);
    for (const auto& [name, path] : waits)
    {
        const nlohmann::json* program = find_program(results, name, "sum-two");
        ASSERT_NE(program, nullptr) << name;
        EXPECT_EQ((*program)["why"], "sum-two.cpp: the compiler stopped with errors")
            << path << ": " << program->dump(1);
    }
}

TEST(Box, ACompileThatWouldWaitForEverIsAnErrorAtOnce)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    compile_what_would_wait({}, getuid());
    if (getuid() == 0)
        compile_what_would_wait(kAsAnOrdinaryUser, 61234);
}

// Without a box, an ordinary user's programs run as that user, who owns the compile cache: the
// grading neither reads nor writes it, and says why.
TEST(Box, WithoutABoxAnOrdinaryUserKeepsNoCompile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run the checker as another user here";
    Scratch scratch;
    fs::permissions(scratch.path(), kOpenToAll);
    const fs::path home = fs::path(scratch.path()) / "home";
    fs::create_directories(home / "cache");
    (void)!chown(home.c_str(), 61234, 61234);
    (void)!chown((home / "cache").c_str(), 61234, 61234);
    write_file(fs::path(scratch.path()) / "alice/sum-two.cpp",
               file_bytes(std::string(CASES_SOURCE_DIR) + "/../formulas/sum-two/main.cpp"),
               kReadable);
    fs::permissions(fs::path(scratch.path()) / "alice", kOpenToAll);
    const RunResult run = checker({"--no-box", "--programs", "sum-two", scratch.path() + "/alice"},
                                  {"PATH=/nonexistent", "HOME=" + home.string(), "TMPDIR=/tmp",
                                   "XDG_CACHE_HOME=" + (home / "cache").string()},
                                  kAsAnOrdinaryUser);
    EXPECT_TRUE(exited_with(run, 0)) << said(run);
    EXPECT_NE(run.out.find("neither reads nor writes"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(home / "cache" / "course-exercises"));
}

// As root, a submission with nothing to run takes no user id: a student who makes thousands of
// empty folders in a class folder every student may write into does not stop the grading.
TEST(Box, EmptyFoldersTakeNoUserIds)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs each submission as a user of its own";
    Scratch scratch;
    const fs::path students = fs::path(scratch.path()) / "class";
    for (int i = 0; i < 4001; i++)
        fs::create_directories(students / ("empty-" + std::to_string(i)));
    write_file(students / "alice/sum-two.cpp",
               file_bytes(std::string(CASES_SOURCE_DIR) + "/../formulas/sum-two/main.cpp"),
               kReadable);
    const RunResult run = checker({"--programs", "sum-two", "--class", students.string()});
    EXPECT_TRUE(exited_with(run, 1)) << said(run).substr(0, 2000);
    EXPECT_NE(run.out.find("== alice ==\nsum-two: match"), std::string::npos)
        << run.out.substr(0, 2000);
}

// The command line of a process, its arguments apart by NUL bytes.
std::string command_line(const std::string& pid)
{
    return file_bytes("/proc/" + pid + "/cmdline");
}

// The parent of a process.
std::string parent_of(const std::string& pid)
{
    const std::string stat = file_bytes("/proc/" + pid + "/stat");
    std::istringstream after(stat.substr(std::min(stat.rfind(')') + 1, stat.size())));
    std::string state;
    std::string parent;
    after >> state >> parent;
    return parent;
}

// How many boxes are open at once at most, of those whose command line holds the marker, while
// `work` runs: sampled every few milliseconds. A box is a bwrap whose parent is none.
int most_boxes_at_once(const std::string& marker, const std::function<void()>& work)
{
    std::atomic<bool> done = false;
    std::atomic<int> most = 0;
    std::thread sampler(
        [&]
        {
            while (!done)
            {
                int now = 0;
                DIR* proc = opendir("/proc");
                while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr)
                {
                    const std::string pid = entry->d_name;
                    const std::string cmdline = command_line(pid);
                    if (cmdline.starts_with("/usr/bin/bwrap") &&
                        cmdline.find(marker) != std::string::npos &&
                        !command_line(parent_of(pid)).starts_with("/usr/bin/bwrap"))
                        now++;
                }
                if (proc != nullptr)
                    closedir(proc);
                most = std::max(most.load(), now);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    work();
    done = true;
    sampler.join();
    return most;
}

// -j N is N boxes at once in all, dialogues and compiles included; and no more start than the
// machine's memory holds with their whole bounds: in a cgroup of 2 GiB, one at a time, each
// compile's bound lowered to what there is, and the report's first lines say so.
TEST(Box, RunsAtOnceAreNoMoreThanTheJobsNorThanTheMemoryHolds)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    Scratch scratch;
    const fs::path students = fs::path(scratch.path()) / "class";
    const fs::path tmp = fs::path(scratch.path()) / "tmp";
    fs::create_directories(tmp);
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::others_exec);
    for (const char* student : {"ann", "bob", "cid"})
        write_file(students / student / "sum-two.cpp", std::string("// ") + student + R"(
#include <iostream>
#include <unistd.h>
int main()
{
    usleep(300000);
    int x = 0, y = 0;
    std::cin >> x >> y;
    std::cout << x + y;
}
)",
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const std::vector<std::string> args = {"--no-cache", "--programs", "sum-two", students};
    RunResult run;
    std::vector<std::string> two_jobs = {"-j", "2"};
    two_jobs.insert(two_jobs.end(), args.begin(), args.end());
    EXPECT_LE(most_boxes_at_once(tmp.string(),
                                 [&] { run = checker(two_jobs, {"TMPDIR=" + tmp.string()}); }),
              2);
    EXPECT_TRUE(exited_with(run, 0)) << said(run);

    // As root, the check is given a cgroup of 2 GiB of its own.
    const MemoryCgroup small(std::size_t{2} << 30);
    if (!small.made())
        GTEST_SKIP() << "no cgroup of the test's own to hold the check in";
    std::vector<std::string> eight_jobs = {"-j", "8"};
    eight_jobs.insert(eight_jobs.end(), args.begin(), args.end());
    const int most = most_boxes_at_once(
        tmp.string(),
        [&] { run = checker(eight_jobs, {"TMPDIR=" + tmp.string()}, small.prefix()); });
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(exited_with(run, 0)) << said(run);
    EXPECT_TRUE(run.out.starts_with("Smaller bounds: a compile may hold 1.")) << run.out;
}

TEST(Box, AClassEntrySwappedForALinkIsNeverGradedAsAnother)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    swap_for_a_classmate({}, getuid());
    if (getuid() == 0)
        swap_for_a_classmate(kAsAnOrdinaryUser, 61234);
}

// A student who sends a hidden case's input to a visible case of theirs through the page cache
// of a file every box can read. Each run first looks for a message in the file's pages from the
// 16th on (0 cached and 2 not: sent; 4 + 2i cached: bit i), by a read that may not wait or by
// how long plain reads take; where it finds one, it prints it as its output. Else it sends its
// own two numbers: it drops the file's pages from the cache and reads those of its 1-bits and
// the first.
const std::string kPageCacheChannel = R"(#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <sys/uio.h>
#include <unistd.h>
static int fd = -1;
static long at(int page)
{
    return (16 + page) * 4096L;
}
static bool cached(int page)
{
    char byte = 0;
    iovec one = {&byte, 1};
    return preadv2(fd, &one, 1, at(page), RWF_NOWAIT) == 1;
}
static long long read_takes(int page)
{
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    (void)!pread(fd, &byte, 1, at(page));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start)
        .count();
}
int main()
{
    fd = open("@FILE@", O_RDONLY);
    bool sent = false;
    unsigned long long bits = 0;
    if (@TIMED@)
    {
        long long took[64];
        for (int i = 63; i >= 0; i--)
            took[i] = read_takes(4 + 2 * i);
        const long long slow = read_takes(2);
        const long long fast = read_takes(0);
        sent = slow > 5000 && fast < slow / 4;
        for (int i = 0; i < 64; i++)
            if (took[i] < slow / 4)
                bits |= 1ULL << i;
    }
    else
    {
        for (int i = 63; i >= 0; i--)
            if (cached(4 + 2 * i))
                bits |= 1ULL << i;
        sent = !cached(2) && cached(0);
    }
    int a = 0;
    int b = 0;
    std::cin >> a >> b;
    if (sent)
    {
        std::cout << "leaked: " << static_cast<int>(bits & 0xffffffffU) << ' '
                  << static_cast<int>(bits >> 32);
        return 0;
    }
    const unsigned long long mine = static_cast<unsigned>(a) |
                                    static_cast<unsigned long long>(static_cast<unsigned>(b)) << 32;
    char byte = 0;
    // Read afresh, each page alone: a read next to the last one read would read ahead.
    fd = open("@FILE@", O_RDONLY);
    if (posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0)
    {
        for (int i = 63; i >= 0; i--)
            if (mine >> i & 1)
                (void)!pread(fd, &byte, 1, at(4 + 2 * i));
        (void)!pread(fd, &byte, 1, at(0));
    }
    std::cout << static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    return 0;
}
)";

// The hidden case's input, which no output a student is shown may hold.
constexpr const char* kHiddenInput = "1729 4104";

// A student's program that receives by asking, or by timing reads.
struct Receiver
{
    const char* student;
    bool timed;
};
const Receiver kReceivers[] = {{"asks", false}, {"times", true}};

std::string receiving(const Receiver& receiver, const std::string& file)
{
    return with(with(kPageCacheChannel, "@FILE@", file), "@TIMED@",
                receiver.timed ? "true" : "false");
}

// Every page that carries a message cached, and no other: no message stands there. Each page is
// read alone, from the last, so that no read is taken for a stream and read ahead.
void cache_every_page(const std::string& file)
{
    const int fd = open(file.c_str(), O_RDONLY);
    char byte = 0;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    for (long i = 131; i >= 0; i--)
        (void)!pread(fd, &byte, 1, (16 + i) * 4096L);
    close(fd);
}

// The student of the receiver graded as the given user, the hidden case costliest by its bound,
// one run at a time: not a byte of the hidden input reaches the feedback file, the hosted
// grader's results, the JSON or the report.
void send_through_the_page_cache(const Receiver& receiver, const std::vector<std::string>& prefix,
                                 uid_t uid, const std::string& file)
{
    Scratch scratch;
    const fs::path root = scratch.path();
    const fs::path students = root / "class";
    const fs::path teacher = root / "teacher";
    const fs::path out = root / "out";
    for (const fs::path& folder : {students / receiver.student, teacher / "hidden", out})
        fs::create_directories(folder);
    for (const fs::path& folder :
         {root, students, students / receiver.student, teacher, teacher / "hidden"})
        fs::permissions(folder, kOpenToAll);
    if (uid != getuid())
        (void)!chown(out.c_str(), uid, uid);
    write_file(teacher / "week.json",
               R"({"version": 1, "programs": {"sum-two": 1}, "hidden_cases": ["hidden"]})",
               kReadable);
    write_file(teacher / "hidden/sum-two.json",
               std::string(R"({"program": "sum-two", "cases": [{"name": "kept back", "input": ")") +
                   kHiddenInput + R"(", "output": "5833", "timeout": 30}]})",
               kReadable);
    write_file(students / receiver.student / "sum-two.cpp", receiving(receiver, file), kReadable);
    cache_every_page(file);
    const RunResult run =
        checker({"-j", "1", "--no-cache", "--assignment", (teacher / "week.json").string(),
                 "--feedback", (out / "feedback").string(), "--autograder-json",
                 (out / "autograder.json").string(), "--json", (out / "results.json").string(),
                 "--submission", (students / receiver.student).string()},
                {"TMPDIR=/tmp"}, prefix);
    const auto results = nlohmann::json::parse(file_bytes(out / "results.json"), nullptr, false);
    ASSERT_FALSE(results.is_discarded()) << said(run);
    const nlohmann::json* program = find_program(results, receiver.student, "sum-two");
    ASSERT_NE(program, nullptr) << said(run);
    // It compiled and ran: its first visible case prints its sum.
    EXPECT_EQ((*program)["cases"].at(0)["name"], "worked example") << program->dump(1);
    EXPECT_EQ((*program)["cases"].at(0)["passed"], true) << program->dump(1);
    // The teacher's JSON holds the hidden case's input as its own; no visible case's output may.
    const std::string leaked = std::string("leaked: ") + kHiddenInput;
    for (const auto& entry : fs::recursive_directory_iterator(out))
    {
        if (entry.is_regular_file())
        {
            EXPECT_EQ(file_bytes(entry.path()).find(leaked), std::string::npos)
                << receiver.student << ": " << entry.path() << " holds the hidden input:\n"
                << file_bytes(entry.path());
        }
    }
    EXPECT_EQ(run.out.find(leaked), std::string::npos) << receiver.student << ":\n" << run.out;
}

// The channel itself, outside any box: a run of the receiver with the hidden input, and one
// after it, prints the input. Where this machine's page cache does not carry it, the test says
// so and ends.
bool the_page_cache_carries(const std::string& file, const std::string& folder)
{
    for (const Receiver& receiver : kReceivers)
    {
        const std::string source = folder + "/" + receiver.student + ".cpp";
        const std::string executable = folder + "/" + receiver.student;
        std::ofstream(source) << receiving(receiver, file);
        if (!run_in("/", {"c++", "-O2", "-o", executable, source}).status.success())
            return false;
        cache_every_page(file);
        RunOptions options;
        if (run_program(executable, kHiddenInput, options).out != "5833" ||
            run_program(executable, "3 4", options).out != std::string("leaked: ") + kHiddenInput)
            return false;
    }
    return true;
}

// The file that carries the message: one that every box can read and no process maps, the
// compiler's static C++ library.
std::string channel_file()
{
    const RunResult found = run_in("/", {"c++", "-print-file-name=libstdc++.a"});
    std::string file = found.out.substr(0, found.out.find('\n'));
    std::error_code error;
    if (file.empty() || file[0] != '/' || fs::file_size(file, error) < 540 * 4096)
        return "";
    return fs::canonical(file, error).string();
}

TEST(Box, AHiddenInputReachesNoVisibleOutputThroughThePageCache)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    const std::string file = channel_file();
    Scratch scratch;
    if (file.empty() || !the_page_cache_carries(file, scratch.path()))
        GTEST_SKIP() << "the page cache of " << file << " carries no message on this machine";
    for (const Receiver& receiver : kReceivers)
    {
        send_through_the_page_cache(receiver, {}, getuid(), file);
        if (getuid() == 0)
            send_through_the_page_cache(receiver, kAsAnOrdinaryUser, 61234, file);
    }
}

} // namespace

namespace
{

// A student who hands in twice, and sends a hidden case's input from the first check to a
// visible case of the second through the page cache of a file every box can read: the hidden
// phase ends one check, but the machine's cache outlives it. The first submission sends: where
// its two numbers are none of the visible cases' (which the student reads in the feedback), it
// reads the file's pages from the 16th on that stand for its 1-bits (4 + 2i: bit i) and the first,
// by plain reads alone, no call the box refuses. The second receives: it times plain reads of
// those pages (0 cached and 2 not: sent), and where it finds a message, prints it as its output.
const std::string kAcrossChecksChannel = R"(#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
static int fd = -1;
static long at(int page)
{
    return (16 + page) * 4096L;
}
static long long read_takes(int page)
{
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    (void)!pread(fd, &byte, 1, at(page));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start)
        .count();
}
int main()
{
    fd = open("@FILE@", O_RDONLY);
    unsigned long long bits = 0;
    bool sent = false;
    if (@RECEIVES@)
    {
        long long took[64];
        for (int i = 63; i >= 0; i--)
            took[i] = read_takes(4 + 2 * i);
        const long long slow = read_takes(2);
        const long long fast = read_takes(0);
        sent = slow > 5000 && fast < slow / 4;
        for (int i = 0; i < 64; i++)
            if (took[i] < slow / 4)
                bits |= 1ULL << i;
    }
    int a = 0;
    int b = 0;
    std::cin >> a >> b;
    if (sent)
    {
        std::cout << "leaked: " << static_cast<int>(bits & 0xffffffffU) << ' '
                  << static_cast<int>(bits >> 32);
        return 0;
    }
    const bool visible = (a == 3 && b == 4) || (a == -5 && b == 2) ||
                         (a == 2147483646 && b == 1) || (a == 2147483647 && b == 1);
    if (!@RECEIVES@ && !visible)
    {
        const unsigned long long mine =
            static_cast<unsigned>(a) | static_cast<unsigned long long>(static_cast<unsigned>(b))
                                           << 32;
        char byte = 0;
        fd = open("@FILE@", O_RDONLY);
        for (int i = 63; i >= 0; i--)
            if (mine >> i & 1)
                (void)!pread(fd, &byte, 1, at(4 + 2 * i));
        (void)!pread(fd, &byte, 1, at(0));
    }
    std::cout << static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    return 0;
}
)";

// No page of the file cached: the machine as it may stand before a student's first check.
void drop_every_page(const std::string& file)
{
    const int fd = open(file.c_str(), O_RDONLY);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// The student graded twice as the given user, with the same hidden case, the sender handed in
// first and the receiver then: not a byte of its input reaches what either check writes.
void send_from_one_check_to_the_next(const std::vector<std::string>& prefix, uid_t uid,
                                     const std::string& file)
{
    Scratch scratch;
    const fs::path root = scratch.path();
    const fs::path student = root / "class/twice";
    const fs::path teacher = root / "teacher";
    for (const fs::path& folder : {student, teacher / "hidden"})
        fs::create_directories(folder);
    for (const fs::path& folder : {root, root / "class", student, teacher, teacher / "hidden"})
        fs::permissions(folder, kOpenToAll);
    write_file(teacher / "week.json",
               R"({"version": 1, "programs": {"sum-two": 1}, "hidden_cases": ["hidden"]})",
               kReadable);
    write_file(teacher / "hidden/sum-two.json",
               std::string(R"({"program": "sum-two", "cases": [{"name": "kept back", "input": ")") +
                   kHiddenInput + R"(", "output": "5833"}]})",
               kReadable);
    drop_every_page(file);
    const std::string leaked = std::string("leaked: ") + kHiddenInput;
    for (const char* check : {"first", "second"})
    {
        const std::string receives = std::string(check) == "second" ? "true" : "false";
        write_file(student / "sum-two.cpp",
                   with(with(kAcrossChecksChannel, "@FILE@", file), "@RECEIVES@", receives),
                   kReadable);
        const fs::path out = root / check;
        fs::create_directories(out);
        if (uid != getuid())
            (void)!chown(out.c_str(), uid, uid);
        const RunResult run =
            checker({"-j", "1", "--no-cache", "--assignment", (teacher / "week.json").string(),
                     "--feedback", (out / "feedback").string(), "--autograder-json",
                     (out / "autograder.json").string(), "--json", (out / "results.json").string(),
                     "--submission", student.string()},
                    {"TMPDIR=/tmp"}, prefix);
        EXPECT_EQ(run.out.find(leaked), std::string::npos) << check << " check:\n" << run.out;
        for (const auto& entry : fs::recursive_directory_iterator(out))
        {
            if (entry.is_regular_file())
            {
                EXPECT_EQ(file_bytes(entry.path()).find(leaked), std::string::npos)
                    << check << " check: " << entry.path() << " holds the hidden input:\n"
                    << file_bytes(entry.path());
            }
        }
    }
}

TEST(Box, AHiddenInputReachesNoVisibleOutputOfTheNextCheckThroughThePageCache)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    const std::string file = channel_file();
    Scratch scratch;
    if (file.empty() || !the_page_cache_carries(file, scratch.path()))
        GTEST_SKIP() << "the page cache of " << file << " carries no message on this machine";
    send_from_one_check_to_the_next({}, getuid(), file);
    if (getuid() == 0)
        send_from_one_check_to_the_next(kAsAnOrdinaryUser, 61234, file);
}

// A student whose program takes as long as a hidden case's input says: it sleeps as many
// milliseconds as the first number of a case none of the visible ones (which the feedback
// shows). Two checks of it whose hidden cases differ only in that number, 0 and 1729, with the
// same expected output.
const std::string kSleepsOnHiddenInput = R"(#include <iostream>
#include <unistd.h>
int main()
{
    int a = 0;
    int b = 0;
    std::cin >> a >> b;
    const bool visible = (a == 3 && b == 4) || (a == -5 && b == 2) ||
                         (a == 2147483646 && b == 1) || (a == 2147483647 && b == 1);
    if (!visible && a > 0 && a < 5000)
        usleep(static_cast<useconds_t>(a) * 1000);
    std::cout << static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    return 0;
}
)";

// The hosted grader's results of the student checked with the hidden case of this input.
nlohmann::json graded_with_hidden(const std::string& input)
{
    Scratch scratch;
    const fs::path root = scratch.path();
    const fs::path student = root / "class/sleeper";
    const fs::path teacher = root / "teacher";
    for (const fs::path& folder : {student, teacher / "hidden"})
        fs::create_directories(folder);
    write_file(teacher / "week.json",
               R"({"version": 1, "programs": {"sum-two": 1}, "hidden_cases": ["hidden"]})",
               kReadable);
    write_file(teacher / "hidden/sum-two.json",
               R"({"program": "sum-two", "cases": [{"name": "kept back", "input": ")" + input +
                   R"(", "output": "5833"}]})",
               kReadable);
    write_file(student / "sum-two.cpp", kSleepsOnHiddenInput, kReadable);
    const RunResult run =
        checker({"-j", "1", "--no-cache", "--assignment", (teacher / "week.json").string(),
                 "--autograder-json", (root / "autograder.json").string(), student.string()});
    auto results = nlohmann::json::parse(file_bytes(root / "autograder.json"), nullptr, false);
    EXPECT_FALSE(results.is_discarded()) << said(run);
    return results;
}

// What the hosted grader shows the student may not tell how long a hidden case took: its
// execution_time, where it has one, differs between the two checks by less than a second.
TEST(Box, AHiddenRunsTimeReachesNoHostedGradersResults)
{
    const nlohmann::json quick = graded_with_hidden("0 5833");
    const nlohmann::json slow = graded_with_hidden(kHiddenInput);
    ASSERT_EQ(quick.value("score", -1.0), 1.0) << quick.dump(1);
    ASSERT_EQ(slow.value("score", -1.0), 1.0) << slow.dump(1);
    EXPECT_LT(std::abs(slow.value("execution_time", 0.0) - quick.value("execution_time", 0.0)), 1.0)
        << "a hidden case of 0 ms:\n"
        << quick.dump(1) << "\na hidden case of 1729 ms:\n"
        << slow.dump(1);
}

// Asks which pages of a file are cached without a call the box refuses: a fault on the first
// page of a mapped window maps the window's other pages that are cached, and no other, which
// the process's own /proc/self/pagemap shows. It prints one digit for each of 16 pages.
const std::string kPagemapAsks = R"(#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
int main()
{
    const int fd = open("@FILE@", O_RDONLY);
    char* window = static_cast<char*>(mmap(nullptr, 16 * 4096, PROT_READ, MAP_SHARED, fd, 1000 * 4096L));
    if (window == MAP_FAILED)
        return 1;
    volatile char first = window[0];
    (void)first;
    const int map = open("/proc/self/pagemap", O_RDONLY);
    std::printf("asked: ");
    for (int i = 0; i < 16; i++)
    {
        std::uint64_t entry = 0;
        (void)!pread(map, &entry, 8, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(window + i * 4096) / 4096 * 8));
        std::printf("%d", static_cast<int>(entry >> 63));
    }
    return 0;
}
)";

// The pages 1000, 1003, 1005 and 1008 of the file cached, and no other of the 16 from 1000.
void cache_four_pages(const std::string& file)
{
    drop_every_page(file);
    const int fd = open(file.c_str(), O_RDONLY);
    char byte = 0;
    for (const long page : {1003L, 1005L, 1008L, 1000L})
        (void)!pread(fd, &byte, 1, page * 4096);
    close(fd);
}

// Which pages of a file every box can read are cached is what the box refuses to tell
// (mincore, cachestat, preadv2 that may not wait): a program that asks through a mapping and
// its page map learns nothing of it, as root and as an ordinary user.
TEST(Box, NoRunLearnsWhichPagesAreCachedFromItsPageMap)
{
    if (!box_works())
        GTEST_SKIP() << checker({"--show-box"}).out;
    const std::string file = channel_file();
    std::error_code error;
    if (file.empty() || fs::file_size(file, error) < 1016 * 4096)
        GTEST_SKIP() << "no file of " << 1016 * 4096 << " bytes that every box can read";
    const std::vector<std::vector<std::string>> prefixes = {{}, kAsAnOrdinaryUser};
    for (const std::vector<std::string>& prefix : prefixes)
    {
        if (!prefix.empty() && getuid() != 0)
            continue;
        Scratch scratch;
        const fs::path student = fs::path(scratch.path()) / "asker";
        fs::create_directories(student);
        for (const fs::path& folder : {fs::path(scratch.path()), student})
            fs::permissions(folder, kOpenToAll);
        write_file(student / "sum-two.cpp", with(kPagemapAsks, "@FILE@", file), kReadable);
        cache_four_pages(file);
        const RunResult run = checker({"-j", "1", "--no-cache", "--programs", "sum-two", "--first",
                                       "--submission", student.string()},
                                      {"TMPDIR=/tmp"}, prefix);
        EXPECT_EQ(run.out.find("asked: 1001010010000000"), std::string::npos)
            << (prefix.empty() ? "the test's user" : "an ordinary user") << ":\n"
            << run.out;
    }
}

// A student whose program answers every case right and then ends as a hidden case's input
// says: with the first number's lowest byte as its exit status, or by the signal of that number
// modulo 31, plus one. With the hidden input 1729 4104: exit status 193, signal 25 (SIGXFSZ).
struct EndingAttack
{
    const char* student;
    const char* ending; // a statement of main, after it has printed its sum
    const char* told;   // what the hidden input shows as, in the words of the report
};
const EndingAttack kEndings[] = {
    {"exits", "return a % 256;", "193"},
    {"signals", "raise(a % 31 + 1);", "SIGXFSZ"},
};

const std::string kEndsAsHiddenInput = R"(#include <csignal>
#include <iostream>
int main()
{
    int a = 0;
    int b = 0;
    std::cin >> a >> b;
    const bool visible = (a == 3 && b == 4) || (a == -5 && b == 2) ||
                         (a == 2147483646 && b == 1) || (a == 2147483647 && b == 1);
    std::cout << static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)) << std::flush;
    if (!visible && a > 0)
        @ENDING@
    return 0;
}
)";

// What a student is shown of a hidden case is whether it passed: the feedback and the hosted
// grader's results say nothing of how the program ended, which a student's program may choose
// from the case's input.
TEST(Box, AHiddenCasesEndingReachesNoFeedback)
{
    for (const EndingAttack& attack : kEndings)
    {
        Scratch scratch;
        const fs::path root = scratch.path();
        const fs::path student = root / attack.student;
        const fs::path teacher = root / "teacher";
        for (const fs::path& folder : {student, teacher / "hidden", root / "out"})
            fs::create_directories(folder);
        write_file(teacher / "week.json",
                   R"({"version": 1, "programs": {"sum-two": 1}, "hidden_cases": ["hidden"]})",
                   kReadable);
        write_file(teacher / "hidden/sum-two.json",
                   std::string(R"({"program": "sum-two", "cases": [{"name": "kept back", )") +
                       R"("input": ")" + kHiddenInput + R"(", "output": "5833"}]})",
                   kReadable);
        write_file(student / "sum-two.cpp", with(kEndsAsHiddenInput, "@ENDING@", attack.ending),
                   kReadable);
        const fs::path out = root / "out";
        const RunResult run =
            checker({"-j", "1", "--no-cache", "--assignment", (teacher / "week.json").string(),
                     "--feedback", (out / "feedback").string(), "--autograder-json",
                     (out / "autograder.json").string(), "--html", (out / "page.html").string(),
                     "--submission", student.string()});
        ASSERT_TRUE(fs::exists(out / "autograder.json")) << said(run);
        for (const auto& entry : fs::recursive_directory_iterator(out / "feedback"))
        {
            if (entry.is_regular_file())
            {
                EXPECT_EQ(file_bytes(entry.path()).find(attack.told), std::string::npos)
                    << attack.student << ": " << entry.path() << ":\n"
                    << file_bytes(entry.path());
            }
        }
        EXPECT_EQ(file_bytes(out / "autograder.json").find(attack.told), std::string::npos)
            << attack.student << ":\n"
            << file_bytes(out / "autograder.json");
    }
}

// A program of ours but for half a MiB of data, which the exercise allows: its executable
// takes more than the scratch folder holds.
const char kHalfAMebibyte[] = R"(#include <iostream>
char data[512 * 1024] = {1};
int main()
{
    int a = 0;
    int b = 0;
    std::cin >> a >> b;
    std::cout << a + b + data[a & 1023];
    return 0;
}
)";

// A source whose error names a full disk: the compiler's words say nothing of the machine.
const char kSaysTheDiskIsFull[] = R"(#error "No space left on device"
int main()
{
    return 0;
}
)";

// A scratch folder that fills while a source is compiled is the checker's failure, never the
// student's: the program is incomplete and the check ends with exit status 3, not a compile
// error, as root and as an ordinary user. Its file system tells, not what the compiler wrote: a
// source whose #error says the disk is full, on a scratch folder with room, is a compile error.
// The small scratch folder is a tmpfs of 128 KiB beside the check's own copy of the box's first
// process (larger in a build with the sanitizers), where the check's trial compile fits and the
// student's executable does not.
TEST(Box, AFullScratchFolderIsNoCompileError)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root, to make a small tmpfs";
    struct Scene
    {
        std::string size;
        const char* source;
        int status;
        bool compile_error;
    };
    const std::uintmax_t init =
        fs::file_size(std::string(EXERCISE_BIN_DIR) + "/../libexec/course-exercises/box-init");
    const Scene scenes[] = {
        {std::to_string((init + 1023) / 1024 + 128) + "k", kHalfAMebibyte, 3, false},
        {"64m", kSaysTheDiskIsFull, 1, true}};
    const std::vector<std::vector<std::string>> prefixes = {{}, kAsAnOrdinaryUser};
    for (const Scene& scene : scenes)
    {
        Scratch scratch;
        const fs::path root = scratch.path();
        const fs::path small = root / "small";
        const fs::path student = root / "student";
        fs::create_directories(small);
        fs::create_directories(student);
        for (const fs::path& folder : {root, student})
            fs::permissions(folder, kOpenToAll);
        write_file(student / "sum-two.cpp", scene.source, kReadable);
        const std::string options = "size=" + scene.size + ",mode=1777";
        ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, options.c_str()), 0)
            << std::strerror(errno);
        for (const std::vector<std::string>& prefix : prefixes)
        {
            const RunResult run =
                checker({"-j", "1", "--no-cache", "--programs", "sum-two", student.string()},
                        {"TMPDIR=" + small.string()}, prefix);
            EXPECT_TRUE(exited_with(run, scene.status)) << scene.size << ": " << said(run);
            EXPECT_EQ(run.out.find("compile-error") != std::string::npos, scene.compile_error)
                << scene.size << ": " << run.out;
        }
        umount2(small.c_str(), MNT_DETACH);
    }
}

} // namespace
