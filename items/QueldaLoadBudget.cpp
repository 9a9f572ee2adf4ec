/*
 * Counts what a load asks for against fixed limits and refuses what would pass them. One
 * function-local static holds the current budget: the outermost TLoadScope sets it and clears it,
 * and TLoadPause takes it out for a while. The static Spend functions turn sides or a picture
 * file's header into an amount and charge that budget, or answer true when there is none.
 * TLoadHold remembers one charge through a weak pointer, so that it can return it to the same
 * budget later.
 */
#include "items/QueldaLoadBudget.h"

#include <algorithm>
#include <cstdint>

#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"

namespace {

std::shared_ptr<TLoadBudget>& CurrentBudget() {
  static std::shared_ptr<TLoadBudget> current;
  return current;
}

// How many TLoadPictureSized scopes live.
int32_t& PictureSizedScopes() {
  static int32_t scopes = 0;
  return scopes;
}

const char* CostName(TLoadCost Cost) {
  switch (Cost) {
  case TLoadCost::Views:
    return "views";
  case TLoadCost::OffScreenPixels:
    return "off-screen pixels";
  case TLoadCost::PicturePixels:
    return "picture and cel pixels";
  case TLoadCost::MeshTags:
    return "mesh tags";
  case TLoadCost::BlankPixels:
    return "pixels of maps a size alone asks for";
  }
  return "?";
}

} // namespace

TLoadBudget::TLoadBudget(std::string Source, const TLimits& Limits) : FSource(std::move(Source)), FLimits(Limits) {}

int64_t TLoadBudget::Limit(TLoadCost Cost) const {
  switch (Cost) {
  case TLoadCost::Views:
    return FLimits.Views;
  case TLoadCost::OffScreenPixels:
    return FLimits.OffScreenPixels;
  case TLoadCost::PicturePixels:
    return FLimits.PicturePixels;
  case TLoadCost::MeshTags:
    return FLimits.MeshTags;
  case TLoadCost::BlankPixels:
    return FLimits.BlankPixels;
  }
  return 0;
}

bool TLoadBudget::Spend(TLoadCost Cost, int64_t Amount) {
  if (Amount <= 0) return true;
  const bool blank = Cost == TLoadCost::BlankPixels;
  // Both limits are checked before either count grows, so a refusal leaves both as they were. With
  // the default limits, four blank maps of 1024 x 1024 use up the 4194304 BlankPixels; a fifth is
  // refused although PicturePixels still has room.
  if (blank && !Fits(TLoadCost::PicturePixels, Amount)) {
    Refuse(TLoadCost::PicturePixels);
    return false;
  }
  if (!Fits(Cost, Amount)) {
    Refuse(Cost);
    return false;
  }
  FSpent[Index(Cost)] += Amount;
  if (blank) FSpent[Index(TLoadCost::PicturePixels)] += Amount;
  return true;
}

void TLoadBudget::Refuse(TLoadCost Cost) {
  // Every refusal is counted, but only the one that finds the count at 0 writes the log line.
  if (FRefusals++ == 0)
    QldIo::LogLine(FSource + ": asks for more " + CostName(Cost) + " than one load may have (" +
                   std::to_string(Limit(Cost)) + "); this and whatever passes the load's budget from now on is "
                   "left empty");
}

void TLoadBudget::GiveBack(TLoadCost Cost, int64_t Amount) {
  const auto giveBack = [&](TLoadCost C) {
    int64_t& spent = FSpent[Index(C)];
    // Clamped at both ends: a negative Amount returns nothing, and returning 150 when 100 are
    // spent leaves 0, never a negative count that would widen the limit.
    spent -= std::min(std::max<int64_t>(Amount, 0), spent);
  };
  giveBack(Cost);
  if (Cost == TLoadCost::BlankPixels) giveBack(TLoadCost::PicturePixels);
}

const std::shared_ptr<TLoadBudget>& TLoadBudget::Current() { return CurrentBudget(); }

bool TLoadBudget::SpendCurrent(TLoadCost Cost, int64_t Amount) {
  const std::shared_ptr<TLoadBudget>& b = CurrentBudget();
  return !b || b->Spend(Cost, Amount);
}

namespace {

// Sides past 2^31 are no picture: what they ask passes any budget.
int64_t Pixels(int64_t W, int64_t H) {
  if (W <= 0 || H <= 0) return 0;
  // With both sides at most 2^31 the product is at most 2^62, which int64_t holds; larger sides
  // skip the multiplication.
  return W > (int64_t{1} << 31) || H > (int64_t{1} << 31) ? INT64_MAX : W * H;
}

} // namespace

bool TLoadBudget::SpendPixels(int64_t W, int64_t H) { return SpendCurrent(TLoadCost::PicturePixels, Pixels(W, H)); }

bool TLoadBudget::SpendBlankPixels(int64_t W, int64_t H) { return SpendCurrent(BlankCost(), Pixels(W, H)); }

TLoadCost TLoadBudget::BlankCost() {
  return PictureSizedScopes() > 0 ? TLoadCost::PicturePixels : TLoadCost::BlankPixels;
}

bool TLoadBudget::SpendPictureFile(const std::string& FileName) {
  // Outside a load the file's header is not read at all.
  if (!CurrentBudget()) return true;
  QldIo::TPictureSize size;
  if (!QldIo::ReadPictureSize(FileName, size)) return true;
  return SpendPixels(size.Width, size.Height);
}

TLoadBudget::TLimits& TLoadBudget::Limits() {
  static TLimits limits;
  return limits;
}

void TLoadHold::Hold(TLoadCost Cost, int64_t Amount) {
  // Comes before the early return, so holding an Amount of 0 still gives back the earlier charge.
  Release();
  if (Amount <= 0 || !TLoadBudget::Current()) return;
  FBudget = TLoadBudget::Current();
  FCost = Cost;
  FAmount = Amount;
}

void TLoadHold::Release() {
  // The charge returns to the budget it came from, even if another load is current by now.
  if (const std::shared_ptr<TLoadBudget> b = FBudget.lock()) b->GiveBack(FCost, FAmount);
  FBudget.reset();
  FAmount = 0;
}

TLoadPictureSized::TLoadPictureSized() { ++PictureSizedScopes(); }

TLoadPictureSized::~TLoadPictureSized() { --PictureSizedScopes(); }

TLoadScope::TLoadScope(std::string_view Source) {
  std::shared_ptr<TLoadBudget>& current = CurrentBudget();
  if (!current) {
    current = std::make_shared<TLoadBudget>(std::string(Source), TLoadBudget::Limits());
    FOutermost = true;
  }
  FBudget = current;
}

TLoadScope::TLoadScope(std::shared_ptr<TLoadBudget> Budget) {
  std::shared_ptr<TLoadBudget>& current = CurrentBudget();
  if (!current && Budget) {
    current = std::move(Budget);
    FOutermost = true;
  }
  FBudget = current;
}

TLoadScope::~TLoadScope() {
  // An inner scope leaves the current budget in place for the scope around it.
  if (FOutermost) CurrentBudget().reset();
}

TLoadPause::TLoadPause() : FPaused(std::move(CurrentBudget())) { CurrentBudget().reset(); }

TLoadPause::~TLoadPause() {
  // The paused budget comes back only if no other has become current meanwhile.
  if (!CurrentBudget()) CurrentBudget() = std::move(FPaused);
}
