/*
 * Carries window messages between the processes of a session over one local socket per process, as
 * a fixed header frame followed, for WM_COPYDATA, by its payload. A sender's Transact connects to
 * the socket named after the target window's process, writes the frame and blocks for a short
 * reply. In the receiving process, Server accepts connections one at a time on a detached thread,
 * checks each frame against IsRemoteMessageAllowed, then posts or sends it to the local window.
 * StartMessageServer must run in the receiving process before others can reach its windows, and
 * each connection carries exactly one frame.
 */
#include "toolkit/remote_messages.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "platform/file_io.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "platform/session_dir.h"
#include "toolkit/message_loop.h"

namespace {

// Every frame must open with this and kVersion; a header that differs is logged and the connection
// dropped without a reply.
constexpr uint32_t kMagic = 0x4D4C4551;  // "QELM"
constexpr uint16_t kVersion = 1;
constexpr uint16_t kKindPost = 1;
constexpr uint16_t kKindSend = 2;
// The payload cap of 1,048,576 bytes, checked by the sender before connecting and again by the
// listener on receipt.
constexpr uint32_t kMaxData = 1 << 20;

// Packed so both sides agree on the same 56 bytes with no padding; for WM_COPYDATA, sender carries
// the caller's wparam, copy_tag and size carry the COPYDATASTRUCT fields, and wparam and lparam
// travel as zero.
struct __attribute__((packed)) FrameHeader {
  uint32_t magic;
  uint16_t version;
  uint16_t kind;
  uint64_t hwnd;
  uint64_t sender;
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
  uint64_t copy_tag;
  uint32_t size;
};

// The 12-byte answer to every well-formed frame; delivered is 0 when the listener refused the
// message.
struct __attribute__((packed)) FrameReply {
  uint32_t delivered;
  int64_t result;
};

// The listener of this process. It follows the session folder: when that
// moved (a test's sandbox), the next Start listens there instead.
class Server {
 public:
  // Reuses the current listener only when it already listens on this process's path and its socket
  // file still exists; otherwise the old one is shut down and a fresh one listens.
  bool Start() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string path = MessageSocketPath(OwnProcessId());
    if (path.empty())
      return false;
    if (socket_ && socket_->path() == path && FileExists(path))
      return true;
    if (socket_)
      socket_->Shutdown();
    auto socket = std::make_shared<LocalSocketServer>();
    if (!socket->Listen(path))
      return false;
    socket_ = socket;
    // The thread holds its own reference, so resetting socket_ here or in Stop does not free the
    // socket under a blocked Accept.
    std::thread([socket] { Run(socket); }).detach();  // ends when Shutdown wakes it
    return true;
  }
  void Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    if (socket_)
      socket_->Shutdown();
    socket_.reset();
  }

 private:
  static void Run(std::shared_ptr<LocalSocketServer> socket) {
    for (;;) {
      LocalConnection peer = socket->Accept();
      if (!peer.valid())
        return;
      Serve(peer);
    }
  }
  static void Serve(LocalConnection& peer) {
    FrameHeader header;
    if (!peer.ReadAll(&header, sizeof(header)) || header.magic != kMagic ||
        header.version != kVersion || header.size > kMaxData) {
      LOG_WARN("[WARN] RemoteMessage, bad frame from pid=[%d]", peer.peer_pid());
      return;
    }
    std::vector<char> data(header.size);
    // An empty payload skips the read; a short read drops the connection without any reply.
    if (header.size && !peer.ReadAll(data.data(), data.size()))
      return;
    bool is_send = header.kind == kKindSend;
    FrameReply reply{0, 0};
    // Delivery needs a known kind, a handle of this process with a live target, and an allowed
    // message; anything else is logged and answered with delivered 0.
    if ((header.kind == kKindPost || is_send) && IsLocalWindowHandle(header.hwnd) &&
        FindMessageTarget(header.hwnd) && IsRemoteMessageAllowed(header.message, is_send)) {
      reply.delivered = 1;
      if (!is_send) {
        // A post reports PostMessage's own success in place of the preset 1.
        reply.delivered = PostMessage(header.hwnd, header.message, header.wparam, header.lparam);
      } else if (header.message == WM_COPYDATA) {
        COPYDATASTRUCT copy;
        // The struct is rebuilt around the received bytes, and the sender's original wparam comes
        // back as the message's wparam.
        copy.dwData = header.copy_tag;
        copy.cbData = header.size;
        copy.lpData = data.data();
        reply.result =
            SendMessage(header.hwnd, WM_COPYDATA, header.sender, reinterpret_cast<LPARAM>(&copy));
      } else {
        reply.result = SendMessage(header.hwnd, header.message, header.wparam, header.lparam);
      }
    } else {
      LOG_WARN("[WARN] RemoteMessage, refused msg=[0x%x] for hwnd=[%llx] from pid=[%d]",
               header.message, static_cast<unsigned long long>(header.hwnd), peer.peer_pid());
    }
    peer.WriteAll(&reply, sizeof(reply));
  }

  std::mutex lock_;
  std::shared_ptr<LocalSocketServer> socket_;
};

Server& TheServer() {
  static Server* server = new Server();  // its thread may outlive static destruction
  return *server;
}

// True only when the peer answered and reported delivery; result is written only after a complete
// reply was read.
bool Transact(uint16_t kind,
              HWND hwnd,
              UINT message,
              WPARAM wparam,
              LPARAM lparam,
              LRESULT* result) {
  FrameHeader header{};
  header.magic = kMagic;
  header.version = kVersion;
  header.kind = kind;
  header.hwnd = hwnd;
  header.message = message;
  header.wparam = wparam;
  header.lparam = lparam;
  const void* data = nullptr;
  // Its lparam is a pointer into this process, so the bytes it points at replace it in the frame;
  // a null struct, an oversized payload or a null pointer with a nonzero size fail before any
  // connection is made.
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!copy || copy->cbData > kMaxData || (copy->cbData && !copy->lpData))
      return false;
    header.sender = wparam;
    header.wparam = 0;
    header.lparam = 0;
    header.copy_tag = copy->dwData;
    header.size = copy->cbData;
    data = copy->lpData;
  }
  // The target is reached through its owning process, e.g. a window of pid 4242 at the session
  // folder followed by msg-4242.sock.
  std::string path = MessageSocketPath(ProcessOfWindow(hwnd));
  LocalConnection connection = ConnectLocalSocket(path);
  if (!connection.valid())
    return false;
  FrameReply reply{};
  if (!connection.WriteAll(&header, sizeof(header)) ||
      (header.size && !connection.WriteAll(data, header.size)) ||
      !connection.ReadAll(&reply, sizeof(reply)))
    return false;
  if (result)
    *result = reply.result;
  return reply.delivered != 0;
}

}  // namespace

std::string MessageSocketPath(int pid) {
  std::string folder = SessionDir();
  // Without a session folder the path is empty, which makes Start fail.
  if (folder.empty())
    return {};
  return folder + "msg-" + std::to_string(pid) + ".sock";
}

bool StartMessageServer() {
  return TheServer().Start();
}

void StopMessageServer() {
  TheServer().Stop();
}

bool IsRemoteMessageAllowed(UINT message, bool is_send) {
  if (message == WM_COPYDATA)
    return is_send;
  return message >= WM_USER || message == WM_NULL || message == WM_CLOSE || message == WM_COMMAND ||
         message == WM_SYSCOMMAND || message == WM_QEL_ACTIVATE;
}

bool RemotePostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Checked before Transact too, so a refused message never opens a connection.
  if (!IsRemoteMessageAllowed(message, false))
    return false;
  return Transact(kKindPost, hwnd, message, wparam, lparam, nullptr);
}

LRESULT RemoteSendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Zero both for a refused message and for a failed transaction, so callers cannot tell those
  // apart from a genuine zero result.
  if (!IsRemoteMessageAllowed(message, true))
    return 0;
  LRESULT result = 0;
  Transact(kKindSend, hwnd, message, wparam, lparam, &result);
  return result;
}
