// A small HTTP server on 127.0.0.1 for the tests, served by the test's own
// event loop: it records each request line and answers as told.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <string>
#include <vector>

namespace shelltest {

class LocalHttpServer {
 public:
  enum Mode { kAnswer, kSilent, kResetPost };

  LocalHttpServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Serve(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  // "127.0.0.1:<port>", the value a site would put in the setting.
  std::string Host() const { return "127.0.0.1:" + std::to_string(server.serverPort()); }
  // Serves the event loop until n requests came or the time is up.
  bool WaitFor(size_t n, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (requests.size() < n && !clock.hasExpired(ms)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return requests.size() >= n;
  }

  Mode mode = kAnswer;
  int status = 200;
  std::string body;
  std::vector<std::string> requests;  // "POST /wp/version.php?v=215&..."

 private:
  void Serve(QTcpSocket* s) {
    QByteArray& buffer = buffers[s];
    buffer += s->readAll();
    int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    buffers.erase(s);
    int second = line.lastIndexOf(' ');
    std::string request = line.left(second).toStdString();
    requests.push_back(request);
    if (mode == kSilent) return;
    if (mode == kResetPost && request.rfind("POST ", 0) == 0) {
      s->abort();
      return;
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                       QByteArray::number(qsizetype(body.size())) + "\r\nConnection: close\r\n\r\n" +
                       QByteArray::fromStdString(body);
    s->write(reply);
    s->disconnectFromHost();
  }

  QTcpServer server;
  std::map<QTcpSocket*, QByteArray> buffers;
};

}  // namespace shelltest
