#include "app/termination.h"

#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte to this pair; the event loop reads it.
int RequestPipe[2] = {-1, -1};

void OnTerminationRequest(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(RequestPipe[0], &byte, 1);
}

} // namespace

void CloseOnTerminationRequest(QWidget* window) {
    if (RequestPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, RequestPipe) != 0)
        return;
    // The notifier belongs to the window and goes with it.
    auto* notifier = new QSocketNotifier(RequestPipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(RequestPipe[1], &byte, 1);
        window->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}
