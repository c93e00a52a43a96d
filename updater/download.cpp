/*
 * Finds the update server from the RENOVO_UPDATE_URL environment variable or a built-in default
 * address, and resolves its host name to an address, preferring IPv4. HttpClient fetches a URL
 * synchronously: it runs a local event loop until the reply finishes and reports progress through
 * its work and workBegin signals. It keeps a pointer to the running reply so that abort() can
 * cancel the transfer from elsewhere, for example from a progress handler. DownloadFile fetches a
 * body through HttpClient and writes it to a local file, first creating any missing folders and
 * showing a message when either step fails.
 */
#include "updater/download.h"

#include "common/prompts.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

// Trailing slashes are removed so that callers can append "/" and a path without doubling it.
QString UpdateBaseAddress() {
    QString address = qEnvironmentVariable("RENOVO_UPDATE_URL");
    if (address.isEmpty())
        address = QStringLiteral(RENOVO_DEFAULT_UPDATE_URL);
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QString UpdateHostName(const QString& baseAddress) {
    return QUrl(baseAddress).host();
}

// Blocks until the lookup ends; the done flag covers a result delivered before the loop starts.
// Returns an empty string for an empty name or a failed lookup.
QString HostToIP(const QString& hostName) {
    if (hostName.isEmpty())
        return QString();
    QHostInfo info;
    bool done = false;
    QEventLoop loop;
    QHostInfo::lookupHost(hostName, &loop, [&](const QHostInfo& result) {
        info = result;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    const QList<QHostAddress> addresses = info.addresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return addresses.isEmpty() ? QString() : addresses.constFirst().toString();
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent) {}

// Emitting work(0) first resets any progress display; workBegin follows on the first progress
// report with the total size Qt gives.
std::optional<QByteArray> HttpClient::get(const QString& url) {
    Q_EMIT work(0);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Aborts the transfer when no byte has arrived for that long.
    request.setTransferTimeout(m_stallTimeout);
    // The reply is deleted when get returns, which also ends the progress connection that refers
    // to begun.
    const std::unique_ptr<QNetworkReply> reply(m_manager.get(request));
    m_reply = reply.get();
    bool begun = false;
    connect(reply.get(), &QNetworkReply::downloadProgress, this, [&](qint64 received, qint64 total) {
        if (!begun) {
            begun = true;
            Q_EMIT workBegin(total);
        }
        Q_EMIT work(received);
    });
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The loop also ends when the application is told to quit.
    if (!reply->isFinished()) {
        reply->abort();
        return std::nullopt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status outside 200–299 counts as failure; a reply with no HTTP status passes as long as Qt
    // reports no error.
    if (reply->error() != QNetworkReply::NoError || (status.isValid() && status.toInt() / 100 != 2))
        return std::nullopt;
    return reply->readAll();
}

void HttpClient::abort() {
    if (m_reply)
        m_reply->abort();
}

bool DownloadFile(HttpClient& http, const QString& url, const QString& localFile) {
    const std::optional<QByteArray> body = http.get(url);
    if (!body)
        return false;
    // The folder is everything before the last '/', so the local path must use '/' as its
    // separator.
    const QString folder = localFile.left(localFile.lastIndexOf(u'/'));
    // The whole folder path is made: a local name may lie several folders
    // down, and the download folder starts out empty.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        ShowMessage(QStringLiteral("创建本地文件夹失败，请以管理员身份登陆操作系统！"));
        return false;
    }
    QFile file(localFile);
    // The file is truncated first, so a failed write or flush leaves it incomplete and the call
    // returns false.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*body) != body->size() ||
        !file.flush()) {
        ShowMessage(QStringLiteral("创建本地文件失败，请以管理员身份登陆操作系统！"));
        return false;
    }
    return true;
}
