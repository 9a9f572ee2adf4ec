/*
 * Runs one fetch on its own thread and hands its reply to the owner. The constructor copies the
 * current limits, points their cancel flag at FCancel and starts the thread, which turns
 * exceptions into the reply's Error. Take joins the thread before moving the reply out; the
 * destructor cancels first, then joins.
 */
#include "foundation/QldIoHttpTask.h"

#include <exception>

#include "foundation/QldIoHttp.h"

namespace QldIo {

TFetchTask::TFetchTask(std::string URL, std::string LocalFile, bool Fallback, int64_t MaxBytes, TCheck Check)
    : FURL(std::move(URL)) {
  Http::TLimits limits = HttpLimits();
  if (MaxBytes > 0 && MaxBytes < limits.MaxBodyBytes) limits.MaxBodyBytes = MaxBytes;
  limits.Cancel = &FCancel;
  FThread = std::thread([this, limits, local = std::move(LocalFile), Fallback, check = std::move(Check)] {
    TReply reply;
    try {
      reply.Ok = HttpFetchWith(limits, FURL, local, reply.Content, Fallback);
      if (reply.Ok && check && !local.empty() && !reply.Content.empty()) reply.Refused = check(local);
    } catch (const std::exception& e) {
      reply.Ok = false;
      reply.Error = e.what();
    } catch (...) {
      reply.Ok = false;
      reply.Error = "the fetch failed";
    }
    FReply = std::move(reply);
    // Release pairs with the acquire in Done: whoever sees true also sees the finished FReply.
    FDone.store(true, std::memory_order_release);
  });
}

TFetchTask::~TFetchTask() {
  FCancel.store(true, std::memory_order_relaxed);
  if (FThread.joinable()) FThread.join();
}

void TFetchTask::Wait() {
  if (FThread.joinable()) FThread.join();
}

TFetchTask::TReply TFetchTask::Take() {
  if (!Done()) {
    TReply none;
    none.Error = "no reply yet";
    return none;
  }
  Wait();
  return std::move(FReply);
}

} // namespace QldIo
