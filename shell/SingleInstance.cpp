/*
 * Lets a later start hand its files to a running instance of the same user, through a flock-held
 * lock file and a local socket in a private runtime folder. A start takes the lock, then tries to
 * connect to the socket. If nothing answers, it keeps the lock, listens through CInstanceServer
 * and releases the lock when its start-up ends. If something answers, it sends each path as a
 * length-prefixed frame, waits for a one-byte reply and keeps the paths that were not taken. On
 * the server, each client's bytes collect in a Connection until a whole frame can go to the open
 * callback.
 */
#include "shell/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
bool IsWellFormedPath(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes[0] != '/' || bytes.contains('\0')) return false;
  // Decoding to QString and encoding back changes any invalid UTF-8 sequence, so byte equality
  // means the frame is well-formed UTF-8.
  return QString::fromUtf8(bytes).toUtf8() == bytes;  // strict UTF-8
}

std::string MakeAbsolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

void PutLength(char* out, uint32_t n) {
  out[0] = char(n >> 24);
  out[1] = char(n >> 16);
  out[2] = char(n >> 8);
  out[3] = char(n);
}

// One client of the server: what it sent so far, and whether a frame is
// being handled (opening a file may run a nested event loop).
struct Connection {
  QLocalSocket* socket = nullptr;
  QByteArray buffer;
  // busy makes a readyRead that arrives inside open's nested event loop only append to buffer; the
  // running pass re-reads the buffer size each round and handles those bytes too.
  bool busy = false;
  bool closed = false;
};

void Reply(Connection& c, bool took) {
  c.socket->write(took ? "\1" : "\0", 1);
  c.socket->flush();
}

// Whether the sender has closed its end: it stopped waiting for the answer
// (this program was stopped or busy for longer than the sender waits) and
// opens the file itself, so the request must not be carried out here too.
// Frames the sender wrote before closing can still be read, so only the
// hang-up tells.
bool SenderGaveUp(QLocalSocket* socket) {
  if (socket->state() != QLocalSocket::ConnectedState) return true;
  // With no events requested and a zero timeout, poll does not wait and reports only hang-up,
  // error or an invalid descriptor in revents.
  pollfd p{int(socket->socketDescriptor()), 0, 0};
  if (p.fd < 0) return true;
  while (::poll(&p, 1, 0) < 0 && errno == EINTR) {
  }
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void HandleFrames(Connection& c, const std::function<bool(const std::string&)>& open) {
  if (c.busy || c.closed) return;
  c.busy = true;
  while (!c.closed && c.buffer.size() >= 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(c.buffer.constData());
    uint32_t length = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    // After a zero or oversized length the stream cannot be resynchronised, so the sender gets 0
    // and the bytes after it are dropped.
    if (length == 0 || length > kHandOverMaxFrame) {
      Reply(c, false);
      c.closed = true;
      c.socket->disconnectFromServer();
      break;
    }
    // An incomplete frame stays in the buffer, header included, until more bytes arrive.
    if (size_t(c.buffer.size()) < 4 + size_t(length)) break;
    QByteArray bytes = c.buffer.mid(4, qsizetype(length));
    c.buffer.remove(0, qsizetype(4 + length));
    if (SenderGaveUp(c.socket)) {
      c.closed = true;
      c.socket->abort();
      break;
    }
    bool took = IsWellFormedPath(bytes) && open(bytes.toStdString());
    // open may run an event loop in which the client disconnects; closed then stops the reply from
    // being written.
    if (!c.closed) Reply(c, took);
  }
  c.busy = false;
}
}  // namespace

std::string HandOverFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return {};
  std::string folder = std::string(runtime) + "/tessarin";
  // EEXIST is accepted because an earlier run or a concurrent start may have made the folder; the
  // checks below decide whether it may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  // lstat makes a symlink fail the directory test; the folder must belong to this effective user
  // with no group or other bits, so 0700 passes and 0750 fails.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return folder;
}

std::string HandOverSocketPath(const std::string& folder) { return folder + "/instance.socket"; }
std::string HandOverLockPath(const std::string& folder) { return folder + "/instance.lock"; }

std::vector<std::string> SendPathsToInstance(const std::string& socketPath, const std::vector<std::string>& paths,
                                             int replyMs, bool* connected) {
  std::vector<std::string> left;
  QLocalSocket s;
  s.connectToServer(QString::fromStdString(socketPath));
  bool up = s.waitForConnected(2000);
  if (connected) *connected = up;
  size_t i = 0;
  // i outlives the loop: after a break, paths from i on, the unanswered one included, go back to
  // the caller.
  for (; up && i < paths.size(); ++i) {
    std::string path = MakeAbsolute(paths[i]);
    QByteArray bytes = QByteArray::fromStdString(path);
    if (bytes.isEmpty() || size_t(bytes.size()) > kHandOverMaxFrame) {
      left.push_back(path);
      continue;
    }
    char head[4];
    PutLength(head, uint32_t(bytes.size()));
    s.write(head, 4);
    s.write(bytes);
    // One clock covers both writing and waiting for the reply, so each path gets at most replyMs
    // in all; each wait gets the time left, at least 1 ms.
    QElapsedTimer clock;
    clock.start();
    while (s.bytesToWrite() > 0 && s.state() == QLocalSocket::ConnectedState && !clock.hasExpired(replyMs))
      s.waitForBytesWritten(int(std::max<qint64>(1, replyMs - clock.elapsed())));
    while (s.bytesAvailable() < 1 && s.state() == QLocalSocket::ConnectedState && !clock.hasExpired(replyMs))
      s.waitForReadyRead(int(std::max<qint64>(1, replyMs - clock.elapsed())));
    char reply = 0;
    if (s.bytesAvailable() < 1 || s.read(&reply, 1) != 1) break;  // no answer: the rest stays here
    if (reply != 1) left.push_back(path);
  }
  for (; i < paths.size(); ++i) left.push_back(MakeAbsolute(paths[i]));
  s.abort();
  return left;
}

CInstanceServer::CInstanceServer(std::function<bool(const std::string& path)> open) : m_open(std::move(open)) {}

CInstanceServer::~CInstanceServer() {
  if (m_server) m_server->close();
}

bool CInstanceServer::Listen(const std::string& socketPath) {
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  QString name = QString::fromStdString(socketPath);
  // Removes a socket file left at that name, which would otherwise make listen fail.
  QLocalServer::removeServer(name);
  if (!m_server->listen(name)) return false;
  QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
      auto c = std::make_shared<Connection>();
      c->socket = socket;
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, c] {
        c->buffer += c->socket->readAll();
        HandleFrames(*c, m_open);
      });
      // deleteLater rather than delete, because the signal is emitted from within the socket's own
      // code.
      QObject::connect(socket, &QLocalSocket::disconnected, socket, [c] {
        c->closed = true;
        c->socket->deleteLater();
      });
      // Bytes that arrived before readyRead was connected would otherwise wait for the next
      // signal.
      if (socket->bytesAvailable() > 0) {
        c->buffer += socket->readAll();
        HandleFrames(*c, m_open);
      }
    }
  });
  return true;
}

CSingleInstance::~CSingleInstance() { Close(); }

bool CSingleInstance::ForwardToRunningInstance(std::vector<std::string>& files, bool& firstInstance) {
  firstInstance = true;
  m_folder = HandOverFolder();
  if (m_folder.empty()) return true;
  int fd = ::open(HandOverLockPath(m_folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverLockWaitMs);
  // flock has no timeout, so the lock is retried every 20 ms until the deadline.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // The running instance is still starting: this one opens its files.
      ::close(fd);
      firstInstance = false;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_lockFd = fd;
  bool connected = false;
  std::vector<std::string> left = SendPathsToInstance(HandOverSocketPath(m_folder), files, m_replyMs, &connected);
  if (!connected) return true;  // the first instance: it keeps the lock until its start-up ends
  firstInstance = false;
  ReleaseLock();
  bool hadFiles = !files.empty();
  files = std::move(left);
  // Returns false only when there were files and all were taken: three paths all answered 1 leave
  // files empty and this process ends, while an empty files list returns true.
  return !hadFiles || !files.empty();
}

bool CSingleInstance::Listen(std::function<bool(const std::string& path)> open) {
  if (m_lockFd < 0) return false;  // only the lock holder may replace the socket
  m_server = std::make_unique<CInstanceServer>(std::move(open));
  return m_server->Listen(HandOverSocketPath(m_folder));
}

void CSingleInstance::ReleaseLock() {
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
}

void CSingleInstance::Close() {
  m_server.reset();
  ReleaseLock();
}
