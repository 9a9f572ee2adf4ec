#pragma once
// TFolderView2::TLayoutRead: a layout file being read into a mat of its own
// (canvas/FolderView2Layout.cpp), in one step or over several ticks. It owns
// what the read needs between its steps; the text's views (the read's lines,
// the mat's own scripts) point into Bytes, which never changes while it
// lives.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/FolderView2.h"
#include "items/SimpleQueldeMat.h"
#include "items/QueldaLoadBudget.h"
#include "items/QueldaTreeRead.h"

struct TFolderView2::TLayoutRead {
  std::string FileName;
  std::string Bytes;  // the file, decoded
  std::string_view Body;
  std::vector<std::string_view> MatScripts;
  TQueldaPtrOf<TQldMat> Mat;
  // Goes before the mat it reads into.
  std::unique_ptr<TTreeRead> Read;
  // The packs opened at once so far (TCashBank::TOpenLater).
  int32_t OpenedAtOnce = 0;
  // The opening's read: the scene it is for, and the folder's load budget,
  // which its items and a laying out anew spend.
  TArrangeStamp Stamp;
  std::shared_ptr<TLoadBudget> Budget;
  // A purge of missing files was asked for meanwhile.
  bool PurgeMissing = false;
  // All of it read (by a tick: the next one puts it in place).
  bool Whole = false;
};
