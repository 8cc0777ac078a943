#pragma once
// A server that is reached and never answers, as a debug-information server (debuginfod) that
// does not answer looks to a client: it listens on 127.0.0.1, and the connections made to it
// wait in its queue unanswered until they are counted. A test names it in DEBUGINFOD_URLS for a
// child process and counts, once the child has ended, how many connections reached it.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvo::testing {

class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) throw std::runtime_error(std::string("silent server: socket: ") + std::strerror(errno));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;  // any free port
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            const int error = errno;
            ::close(fd_);
            throw std::runtime_error(std::string("silent server: ") + std::strerror(error));
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // The value of DEBUGINFOD_URLS that names this server.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // How many connections have reached it so far. Each is taken from the queue, counted and
    // closed; one whose client has gone is still in the queue, so after the child ends this is
    // every connection it made.
    int connections() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            ::close(c);
            ++count_;
        }
        return count_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int count_ = 0;
};

}  // namespace tarvo::testing
