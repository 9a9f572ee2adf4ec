#pragma once
// TTreeRead: item-tree text read into an item in steps, so that a long text
// (a folder's layout of many thousand pictures) can be read over several
// turns of the event loop, none of which holds the thread for long.
//
// The steps together do exactly what TQuelda::ParseTreeText does at once
// (which is one unbounded step of such a read): every line in order, then
// TreeLoaded on every item in pre-order. The whole read spends one load
// budget (the one running when it was made, else its own), keeps one count
// of faults and looks at each folder its file statements name once; each
// step makes them current while it runs, so that whatever runs between two
// steps spends, counts and sees nothing of the read.
//
// Rules: the item read into and the text outlive the read, and nothing but
// the read changes the item's subtree until it is done (it reads into an
// item that is in no scene). Main thread only, as all items.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "items/QueldaTree.h"

class TLoadBudget;
namespace Quelda {
class TScriptFaults;
}
namespace SafePath {
class TFolderCache;
}

class TTreeRead {
public:
  using TClock = std::chrono::steady_clock;

  // How far one step may go: at most Lines lines of text (the TreeLoaded
  // pass counts none), and no further once Deadline has passed (looked at
  // every few lines and items).
  struct TLimit {
    int64_t Lines = INT64_MAX;
    TClock::time_point Deadline = TClock::time_point::max();
  };

  // Text as ParseTreeText reads it (Source names it in the log; KeepUnknown
  // as there), or Lines as ParseTreeLines does.
  TTreeRead(TQuelda& Item, std::string_view Text, std::string_view Source, bool KeepUnknown);
  TTreeRead(TQuelda& Item, const TsText& Lines, std::string_view Source, bool KeepUnknown);
  ~TTreeRead();
  TTreeRead(const TTreeRead&) = delete;
  TTreeRead& operator=(const TTreeRead&) = delete;

  // Reads on within Limit; whether the read is done.
  bool Step(const TLimit& Limit);
  bool Done() const { return FStage == TStage::Done; }
  // Once done: whether nothing was skipped (ParseTreeText's answer).
  bool Clean() const;

private:
  enum class TStage : uint8_t { Lines, Loaded, Done };
  struct TCursor;

  void Start(std::string_view Source, bool KeepUnknown, int32_t Count);
  bool StepLines(const TLimit& Limit);
  bool StepLoaded(const TLimit& Limit);

  TQuelda& FItem;
  std::unique_ptr<TCursor> FCursor;
  TTreeReader FReader;
  std::shared_ptr<TLoadBudget> FBudget;
  std::unique_ptr<Quelda::TScriptFaults> FFaults;
  std::unique_ptr<SafePath::TFolderCache> FFolders;
  TStage FStage = TStage::Lines;
  int32_t FCount = 0;   // lines, for progress (0 without a progress event)
  int32_t FLine = 0;    // lines read so far
  int32_t FItems = 0;   // items the TreeLoaded pass visits
  int32_t FLoaded = 0;  // items it visited so far
  TQuelda* FNext = nullptr;
  bool FIndexing = false;
};
