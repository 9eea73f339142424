#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A listening port whose accept queue is full: the kernel drops each further SYN, and an
// attempt hangs as towards a host that has gone.
struct FullAcceptQueue
{
    int listener = -1;
    int filler = -1;
    quint16 port = 0;

    FullAcceptQueue() = default;
    FullAcceptQueue(const FullAcceptQueue &) = delete;
    FullAcceptQueue &operator=(const FullAcceptQueue &) = delete;

    bool make()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // One connection that is never accepted fills a queue of length 0.
        if (listener < 0 || filler < 0
            || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0
            || ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        port = ntohs(address.sin_port);
        return true;
    }
    ~FullAcceptQueue()
    {
        for (int fd : {filler, listener})
            if (fd >= 0)
                ::close(fd);
    }
};
