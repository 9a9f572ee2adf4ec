// One level of a cache pack: loading, saving, releasing, downscaling and
// its standing in the bank's memory accounts.

#include <filesystem>
#include <limits>
#include <unistd.h>

#include "foundation/QldIoLog.h"
#include "items/ImageCash.h"

// Keeps one level's picture in step with its file and with its entry in the bank's ledger. A
// change of the map, the lock or an ageing usage runs between Unfile, which takes the step out of
// the accounts, and Refile, which enters it again where it still qualifies. Unlock ends in
// Release, which drops the map unless the step is locked, so unlocking also empties the step.
TCashStep::TCashStep(TCashPack& Pack, int32_t Index) : FPack(&Pack), FIndex(Index) {}

TCashStep::~TCashStep() {
  SaveIfDirty();
  Unlock();
  Unfile();
}

TCashBank* TCashStep::Bank() const { return FPack->FBank; }

// ---- The bank's accounts ------------------------------------------------------------------

void TCashStep::Unfile() {
  TCashBank* bank = Bank();
  if (FInLedger && bank) bank->LedgerRemove(*this);
  FInLedger = false;
  if (FAging) {
    FUsage = Usage();
    FAging = false;
  }
}

// FUsage must hold a plain value here, as Unfile leaves it. Usage 5 at clock 100 is stored as 105,
// which Usage reads as 2 once the clock is at 103; a second Refile without Unfile would add the
// clock twice. A locked step ages too but stays out of the ledger.
void TCashStep::Refile() {
  TCashBank* bank = Bank();
  if (!bank || !FMap || !Enabled || !FPack->FListed) return;
  const int64_t usage = FUsage;
  FAging = true;
  FUsage = bank->FClock + usage;
  if (!FLocked) {
    bank->LedgerAdd(*this);
    FInLedger = true;
  }
}

int32_t TCashStep::Usage() const {
  const int64_t v = FAging ? FUsage - Bank()->FClock : FUsage;
  return static_cast<int32_t>(std::max<int64_t>(v, std::numeric_limits<int32_t>::min()));
}

void TCashStep::SetUsage(int32_t Value) {
  if (!FAging) {
    FUsage = Value;
    return;
  }
  Unfile();
  FUsage = Value;
  Refile();
}

void TCashStep::SetMap(std::unique_ptr<TPixelMap> Map) {
  Unfile();
  FMap = std::move(Map);
  if (FMap) Area = static_cast<int32_t>(std::min<int64_t>(int64_t{FMap->Width()} * FMap->Height(), INT32_MAX));
  else FTimestamp = -1;
  Refile();
}

void TCashStep::Lock() {
  Unfile();
  FLocked = true;
  Refile();
}

void TCashStep::Unlock() {
  if (FLocked) {
    Unfile();
    FLocked = false;
    Refile();
  }
  Release();
}

bool TCashStep::Fresh() const { return FMap && Enabled && Timestamp() >= FPack->GetTimestamp(); }

// ---- Files ----------------------------------------------------------------------------------

bool TCashStep::Load() {
  SetMap(nullptr);
  if (!Enabled || FileName.empty()) return false;
  // Taken before the read, so that a file replaced meanwhile counts as older than it is, not
  // newer.
  const int64_t age = ImageCash::FileAge(FileName);
  if (age < 0 || (SplitAlpha && ImageCash::FileAge(AlphaFileName) < 0)) return false;
  std::unique_ptr<TPixelMap> map = ImageCash::ReadLevel(*this);
  if (!map) return false;
  SetMap(std::move(map));
  FTimestamp = age;
  return true;
}

bool TCashStep::Save() {
  if (!Enabled) return true;
  // Having nothing worth writing counts as success and clears Dirty. The source level is exempt
  // from the age test.
  if (FileName.empty() || !FMap || (!IsSource && FPack->GetTimestamp() > Timestamp())) {
    Dirty = false;
    return true;
  }
  std::string error;
  switch (ImageCash::WriteLevel(*FMap, *this, error)) {
    case ImageCash::TWriteResult::Written:
      Dirty = false;
      return true;
    case ImageCash::TWriteResult::CannotHold:
      QldIo::LogLine("cache: the format of " + FileName + " cannot hold this picture");
      return false;
    case ImageCash::TWriteResult::Failed:
      QldIo::LogLine("cache: cannot write " + FileName + ": " + error);
      return false;
  }
  return false;
}

void TCashStep::Release() {
  if (FLocked) return;
  SaveIfDirty();
  SetMap(nullptr);
}

void TCashStep::ResampleFrom(const TCashStep& Src) {
  if (!Src.Map()) return;
  // Release does nothing on a locked step; its map is then replaced by SetMap below.
  if (FMap) Release();
  if (std::unique_ptr<TPixelMap> m = ImageCash::ResampleLevel(*Src.Map(), Frame, Quality)) SetMap(std::move(m));
}

void TCashStep::DeleteFiles(const std::string& Grave) {
  if (IsSource) return;
  // What is in memory and not yet written goes with the files, unwritten.
  Dirty = false;
  Unlock();
  TCashBank* bank = Bank();
  for (const std::string* name : {&FileName, SplitAlpha ? &AlphaFileName : nullptr}) {
    if (!name || name->empty()) continue;
    if (bank)
      bank->Discard(*name, Grave);
    else
      ::unlink(name->c_str());
  }
}
