// One running instance per user: a later start hands its files to the
// running one. A lock file orders the start-ups and a local socket carries
// the paths, both in $XDG_RUNTIME_DIR/tessarin (user-only). Each path
// travels as one frame: a 4-byte big-endian length and the UTF-8 path;
// the receiver answers one byte, 1 when it took the path, else 0.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

inline constexpr size_t kHandOverMaxFrame = 64 * 1024;
inline constexpr int kHandOverLockWaitMs = 1500;
inline constexpr int kHandOverReplyMs = 30000;

// $XDG_RUNTIME_DIR/tessarin, created 0700 when missing; empty when there is
// no runtime folder or the folder is not a private one of this user (then
// there is no hand-over at all: nothing goes to a shared place).
std::string HandOverFolder();
std::string HandOverSocketPath(const std::string& folder);  // folder + "/instance.socket"
std::string HandOverLockPath(const std::string& folder);    // folder + "/instance.lock"

// Sends the paths in order to the instance listening at socketPath (each
// made absolute first) and returns those it did not take: refused, no
// reply within replyMs, or after the connection broke. connected tells
// whether anyone listened at all.
std::vector<std::string> SendPathsToInstance(const std::string& socketPath, const std::vector<std::string>& paths,
                                             int replyMs, bool* connected);

// The receiving side: each well-formed frame (absolute UTF-8 path without
// NUL) goes to open, whose answer is the reply; any other frame is
// answered 0 and the connection closed.
class CInstanceServer {
 public:
  explicit CInstanceServer(std::function<bool(const std::string& path)> open);
  ~CInstanceServer();
  // Listens at socketPath (user-only access), first removing what is left
  // there; only the lock holder may call this.
  bool Listen(const std::string& socketPath);

 private:
  std::unique_ptr<QLocalServer> m_server;
  std::function<bool(const std::string&)> m_open;
};

// The start-up's side of it, in the order start-up needs.
class CSingleInstance {
 public:
  ~CSingleInstance();
  // Waits up to kHandOverLockWaitMs for the start-up lock. When another
  // instance listens, files go to it: those it took are removed from
  // files, and false is returned when none is left (this process ends).
  // firstInstance is false when another instance runs or the lock could not
  // be had. A process without files that finds another instance runs on its
  // own.
  bool ForwardToRunningInstance(std::vector<std::string>& files, bool& firstInstance);
  // The first instance listens once its main window can take files...
  bool Listen(std::function<bool(const std::string& path)> open);
  // ...and lets waiting starts go at the end of its start-up.
  void ReleaseLock();
  void Close();

  int m_replyMs = kHandOverReplyMs;

 private:
  std::string m_folder;
  int m_lockFd = -1;
  std::unique_ptr<CInstanceServer> m_server;
};
