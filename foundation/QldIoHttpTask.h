#pragma once
// TFetchTask (unit QldIo): one HTTP fetch with its local copy run on a
// thread of its own, so that the window's thread goes on painting and
// ticking while a slow server answers; the owner looks at Done on its
// ticks and takes the reply when it came. The fetch is QldIo::HttpFetch
// with the limits in force when the task was made (time-outs, redirects,
// body cap), so a task ends on its own within those time-outs.
//
// The thread touches nothing but the task's own state, the network, the
// local copy's file and the daily log. Dropping a task whose transfer still
// runs cancels the transfer and waits for the thread, which ends soon
// after (libcurl looks at the cancel flag at least once a second).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace QldIo {

class TFetchTask {
public:
  struct TReply {
    bool Ok = false;      // what HttpFetch answered
    std::string Content;  // the body, or with Fallback the local copy
    std::string Error;    // a fault that ended the fetch (the local copy not written), else empty
    std::string Refused;  // what the check said of the local copy it wrote, else empty
  };
  // Looks at the local copy a fetch has just written, on the task's thread:
  // the reason it is refused, or "" when it is taken. It touches nothing but
  // that file.
  using TCheck = std::function<std::string(const std::string& LocalFile)>;

  // Starts HttpFetch(URL, LocalFile, ..., Fallback) on a new thread;
  // MaxBytes, when above 0, lowers the body cap for this fetch (and so for
  // the local copy it falls back to). With Check, a fetch that wrote the
  // local copy (Ok, a body) has it looked at before the reply is done.
  TFetchTask(std::string URL, std::string LocalFile, bool Fallback, int64_t MaxBytes = 0, TCheck Check = {});
  ~TFetchTask();
  TFetchTask(const TFetchTask&) = delete;
  TFetchTask& operator=(const TFetchTask&) = delete;

  const std::string& URL() const { return FURL; }
  // The reply came: Take may be called.
  bool Done() const { return FDone.load(std::memory_order_acquire); }
  // Waits for the reply (tests and the end of the program).
  void Wait();
  // The reply; call once, after Done.
  TReply Take();

private:
  std::string FURL;
  std::atomic<bool> FDone{false};
  std::atomic<bool> FCancel{false};
  TReply FReply;
  std::thread FThread;
};

} // namespace QldIo
