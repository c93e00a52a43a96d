#include "updater/processes.h"

#include "common/helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <limits.h>
#include <unistd.h>

namespace {

// The path of a process's executable; empty when it cannot be read (kernel
// threads, processes that have ended, another user's processes).
QString ExecutablePath(pid_t pid) {
    char target[PATH_MAX];
    const QByteArray link = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + QByteArrayLiteral("/exe");
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(target, length));
    // A program whose file was replaced while it ran shows the old path so.
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

// The file as the kernel names it in /proc: links resolved.
QString KernelPath(const QString& file) {
    const QFileInfo info(file);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + u'/' + info.fileName();
}

const char* const ServiceName = "TolvarHost";

} // namespace

QString MainProgramName() {
    const QString name = qEnvironmentVariable("RENOVO_MAIN_PROGRAM");
    return name.isEmpty() ? QStringLiteral("Brimsoll") : name;
}

int KillProcess(const QString& programFile, int graceMilliseconds) {
    const QString wanted = KernelPath(programFile);
    if (wanted.isEmpty())
        return 0;
    const pid_t self = ::getpid();
    QList<pid_t> asked;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || pid == self || ExecutablePath(pid) != wanted)
            continue;
        if (::kill(pid, SIGTERM) == 0)
            asked.append(pid);
    }
    // A process that has ended no longer shows its executable (a zombie has none).
    const auto stillRunning = [&](pid_t pid) { return ExecutablePath(pid) == wanted; };
    QElapsedTimer waited;
    waited.start();
    QList<pid_t> running = asked;
    while (!running.isEmpty() && waited.elapsed() < graceMilliseconds) {
        Delay(50);
        running.removeIf([&](pid_t pid) { return !stillRunning(pid); });
    }
    for (const pid_t pid : std::as_const(running)) {
        if (stillRunning(pid))
            ::kill(pid, SIGKILL);
    }
    return int(asked.size());
}

void Delay(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void ControlServerService(const QString& action) {
    ShellRun(QStandardPaths::findExecutable(QStringLiteral("service")),
             QString::fromLatin1(ServiceName) + u' ' + action);
}
