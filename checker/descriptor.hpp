// A descriptor with one owner, closed when the owner is done with it.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <utility>

class Descriptor
{
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            take(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Descriptor()
    {
        reset();
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const
    {
        return fd_;
    }
    bool valid() const
    {
        return fd_ >= 0;
    }
    void reset()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    void take(int fd)
    {
        reset();
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// A pipe, both ends closed on exec: false where none could be made.
inline bool open_pipe(Descriptor& read_end, Descriptor& write_end)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read_end.take(fds[0]);
    write_end.take(fds[1]);
    return true;
}
