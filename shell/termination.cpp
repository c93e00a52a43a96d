#include "shell/termination.h"

#include "common/openwindow.h"
#include "common/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte to this pair; the event loop reads it.
int RequestPipe[2] = {-1, -1};
volatile std::sig_atomic_t Requests = 0;
unsigned GraceSeconds = 5;
bool Requested = false;

[[noreturn]] void EndNow(int) {
    ::_exit(128 + SIGTERM);
}

void OnTerminationRequest(int) {
    if (Requests != 0)
        EndNow(SIGTERM);
    Requests = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(RequestPipe[0], &byte, 1);
    ::alarm(GraceSeconds);
}

// Dismisses what is on the screen: open menus, then every dialog as if
// cancelled (each one's event loop returns), then every window.
void CloseEverything(QWidget* window) {
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
            dialog->reject();
    }
    if (window)
        window->close();
    QApplication::closeAllWindows();
}

void EndProgram(QWidget* window) {
    Requested = true;
    // Nothing more is asked and no further dialog is shown: questions are
    // answered No, dialogs come back cancelled.
    DeclineAllPrompts(true);
    SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    CloseEverything(window);
    // Every event loop returns, the nested ones of modal dialogs included;
    // whatever opens a loop after this gets none.
    QCoreApplication::exit(0);
}

} // namespace

bool TerminationRequested() {
    return Requested;
}

void EndOnTerminationRequest(QWidget* window, std::chrono::seconds grace) {
    if (RequestPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, RequestPipe) != 0)
        return;
    GraceSeconds = unsigned(std::max<std::chrono::seconds::rep>(grace.count(), 1));
    // The notifier belongs to the window and goes with it.
    auto* notifier = new QSocketNotifier(RequestPipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window = QPointer<QWidget>(window)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(RequestPipe[1], &byte, 1);
        EndProgram(window);
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction late = {};
    late.sa_handler = EndNow;
    sigemptyset(&late.sa_mask);
    ::sigaction(SIGALRM, &late, nullptr);
}
