// The service thread's request queue is that thread's message queue. No logic here,
// only the Windows form of the boundary.
#include "backends/win32/Win32Include.h"
#include "os/Os.h"
#include "os/WinValues.h"

namespace Os {
namespace {

// Returns true iff the message is a request. A request is a thread message; the same
// number sent to a window (a dialog's DM_SETDEFID, say) is not a request.
bool IsRequest(const MSG& message) {
  return message.hwnd == nullptr && message.message == Win::CmServiceControlCode;
}

}  // namespace

void PrepareRequestQueue() {
  // A thread has no message queue until it first asks for messages; peeking makes one.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

bool PostRequest(std::uint32_t threadId, std::uint32_t code) {
  // A thread refuses posts until it has made its queue; the service thread publishes its
  // id only after PrepareRequestQueue, so a refusal here is final.
  return PostThreadMessageW(threadId, Win::CmServiceControlCode, static_cast<WPARAM>(code), 0) != 0;
}

bool TakeRequest(std::uint32_t& code) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (IsRequest(message)) {
      code = static_cast<std::uint32_t>(message.wParam);
      return true;
    }
    // Every other message that lands here (COM's, a library's window's) is dispatched as
    // usual.
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return false;
}

void WaitForRequest() {
  // Unlike WaitMessage this also returns for messages that a peek has already seen
  // but left in the queue.
  MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace Os
