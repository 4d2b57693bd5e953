#include "tests/support/LocalPorts.h"

#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
using Socket = SOCKET;
using AddressLength = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
using AddressLength = socklen_t;
#endif

namespace testing_support {

namespace {

Socket NewSocket() {
#ifdef _WIN32
    // WSAStartup must come before other Winsock calls; the static runs it once.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
#endif
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

} // namespace

SilentListener::SilentListener() {
    const Socket listener = NewSocket();
    m_socket = static_cast<long long>(listener);
    // The port stays zero here, which asks the system for a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    AddressLength length = sizeof address;
    // When one of these steps fails, m_port stays 0.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 8) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
#ifdef _WIN32
    ::closesocket(static_cast<Socket>(m_socket));
#else
    ::close(static_cast<Socket>(m_socket));
#endif
}

bool SilentListener::Reached() const {
    const Socket listener = static_cast<Socket>(m_socket);
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    // A zero timeout makes select answer at once; a listening socket is readable while a
    // connection waits to be accepted.
    timeval none{};
    return ::select(static_cast<int>(listener) + 1, &ready, nullptr, nullptr, &none) > 0;
}

int ClosedPort() {
    const SilentListener taken;
    return taken.Port();
}

} // namespace testing_support
