/*
 * Serves test requests on the loopback address. Each accepted socket collects its bytes in a
 * dynamic property until the blank line that ends the headers. answer() then takes the path from
 * the request line and replies. Stalled paths come before slow ones, slow ones before redirects,
 * and redirects before files; every other path gets 404.
 */
#include "httpserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

bool TestHttpServer::listen() {
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::serve);
    // Port 0 lets the system pick a free port, which serverPort() reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TestHttpServer::baseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

quint16 TestHttpServer::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void TestHttpServer::setSlowFile(const QString& path, const QByteArray& body, int pieceSize, int intervalMs) {
    m_slow.insert(path, {body, pieceSize, intervalMs});
}

void TestHttpServer::serve() {
    // One newConnection signal can stand for several pending sockets, so all of them are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Headers can arrive over several reads, so the bytes gather on the socket until the
            // header end appears. Any request body is ignored.
            QByteArray request = socket->property("request").toByteArray() + socket->readAll();
            socket->setProperty("request", request);
            if (request.contains("\r\n\r\n"))
                answer(socket, request);
        });
    }
}

void TestHttpServer::answer(QTcpSocket* socket, const QByteArray& request) {
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() >= 2 ? QUrl::fromPercentEncoding(words[1]) : QString();
    // Recorded before the lookup, so stalled and unknown paths are listed too.
    m_requests.append(path);
    if (m_stalled.contains(path)) {
        socket->write(m_stalled.value(path));
        return;
    }
    if (m_slow.contains(path)) {
        const SlowFile slow = m_slow.value(path);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(slow.body.size()) + "\r\nConnection: close\r\n\r\n");
        auto* timer = new QTimer(socket);
        // The timer belongs to the socket and goes with it.
        connect(timer, &QTimer::timeout, socket, [socket, timer, slow, sent = qsizetype(0)]() mutable {
            socket->write(slow.body.mid(sent, slow.pieceSize));
            // For example, a 10-byte body in pieces of 4 goes out as 4, 4 and 2 bytes. After the
            // third tick sent is 12, so the timer stops and the connection closes.
            sent += slow.pieceSize;
            if (sent >= slow.body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(slow.intervalMs);
        return;
    }
    QByteArray head;
    QByteArray body;
    if (m_redirects.contains(path)) {
        head = "HTTP/1.1 302 Found\r\nLocation: " + m_redirects.value(path).toUtf8() + "\r\n";
    } else if (m_files.contains(path)) {
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
        body = m_files.value(path);
    } else {
        head = "HTTP/1.1 404 Not Found\r\n";
        body = "not found";
    }
    // Content-Length is always sent, and it is 0 for a redirect. The connection closes after the
    // reply.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}
