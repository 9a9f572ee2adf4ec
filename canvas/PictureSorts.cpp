// TFolderView2: pictures sorted by keys and by the "eto" text, and the chain
// scripts that link them in that order.

#include "canvas/PictureSorts.h"

#include <algorithm>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/PictureOps.h"
#include "foundation/QueldeText.h"
#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "items/QueldaScript.h"

using namespace FolderKinds;

namespace PictureSorts {

bool KeyLess(std::string_view A, std::string_view B) { return Low::CompareText(A, B) < 0; }

// The keys are folded in place, so the caller's Keyed no longer holds the original texts
// afterwards.
void SortKeyed(std::vector<TKeyed>& Keyed, TQlds& Items) {
  // Each key folded once: KeyLess is then the plain byte order of the
  // folded keys.
  for (TKeyed& k : Keyed)
    for (char& c : k.Key) c = Low::UpperChar(c);
  // Stable, so pictures with equal keys stay in the order they were added, which for the callers
  // is tree order.
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const TKeyed& A, const TKeyed& B) { return A.Key < B.Key; });
  Items.clear();
  Items.reserve(Keyed.size());
  for (const TKeyed& k : Keyed) Items.push_back(k.Item);
}

// The remainder goes in front of the classification without padding: "1999" and "750" give 1999 %
// 12 = 7 and so "7750". Sorted as text, a remainder of 10 comes before one of 7. A year that
// cannot be read counts as 1.
std::string EtoText(std::string_view Year, std::string_view Ndc) {
  const int32_t year = QueldeLow::StrToIntDef(Year, 1);
  std::string text = std::to_string(year % 12);
  text.append(Ndc);
  return text;
}

bool ScriptHoldsId(std::string_view Id) { return !Id.empty() && Quelda::ReadsBack(Id, true); }

// Puts quotes round Id without escaping anything, so Id must have passed ScriptHoldsId.
std::string ScriptId(std::string_view Id) {
  std::string token;
  token.reserve(Id.size() + 2);
  token.append(1, '"').append(Id).append(1, '"');
  return token;
}

bool AppendLinkLine(std::string& Script, const std::string& FromId, const std::string& ToId) {
  // Both Ids are tested before anything is appended, so a refusal leaves Script as it was.
  if (!ScriptHoldsId(FromId) || !ScriptHoldsId(ToId)) return false;
  Script.append("link ").append(ScriptId(FromId)).append(" ").append(ScriptId(ToId)).append("\r\n");
  return true;
}

TQlds ScriptableItems(const TQlds& Items, std::string_view What) {
  TQlds kept;
  kept.reserve(Items.size());
  int32_t left = 0;
  for (TQuelda* q : Items) {
    if (ScriptHoldsId(q->GetId())) {
      kept.push_back(q);
    } else if (++left <= 10) {
      QldIo::LogLine(std::string(What) + ": a picture whose Id a script cannot hold left out: \"" +
                     QldIo::Excerpt(q->GetId()) + "\" (" + QldIo::Excerpt(q->GetFileName()) + ")");
    }
  }
  // With 13 pictures left out, the log gets ten single lines and then this total.
  if (left > 10) QldIo::LogLine(std::string(What) + ": " + std::to_string(left) + " pictures left out in all");
  return kept;
}

} // namespace PictureSorts

void TFolderView2::SortByKeys(const std::string& Key1, const std::string& Key2, TQlds& Items) {
  const PictureOps::TKeyReader first(Key1), second(Key2);
  std::vector<PictureSorts::TKeyed> keyed;
  std::string value;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsPictureLike(q)) continue;
    PictureSorts::TKeyed k{std::string(), q};
    first.Read(q, k.Key);
    // An empty Key2 means sorting by Key1 alone. Otherwise the second value is appended and the
    // pair is compared as one text.
    if (!Key2.empty()) {
      second.Read(q, value);
      k.Key += value;
    }
    keyed.push_back(std::move(k));
  }
  PictureSorts::SortKeyed(keyed, Items);
}

void TFolderView2::SortByEto(TQlds& Items) {
  std::vector<PictureSorts::TKeyed> keyed;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsPictureLike(q)) continue;
    // The section is fetched once and serves both look-ups.
    const std::string_view keys = q->DescriptionSection("qldkeys");
    keyed.push_back(
        {PictureSorts::EtoText(QueldeLow::ValueOfView(keys, "year"), QueldeLow::ValueOfView(keys, "ndc1")), q});
  }
  PictureSorts::SortKeyed(keyed, Items);
}

void TFolderView2::BuildKeyChainScript(const std::string& Key, std::string& Script) {
  Script.clear();
  // The scene's links are gone once this returns, and the new ones exist only as lines in Script
  // until it is run.
  RemoveAllLinks();
  TQlds items;
  // Compared exactly, so "ETO" is taken as the name of an ordinary key.
  if (Key == "eto")
    SortByEto(items);
  else
    SortByKeys(Key, std::string(), items);
  // Filtering before pairing keeps the chain whole: the neighbours of a picture left out are
  // linked to each other.
  items = PictureSorts::ScriptableItems(items, "chain script");
  // Starting at 1 gives one line fewer than there are pictures, and an empty script for none or
  // one.
  for (size_t i = 1; i < items.size(); ++i) PictureSorts::AppendLinkLine(Script, items[i - 1]->GetId(), items[i]->GetId());
}

void TFolderView2::BuildEqualKeyChainScript(const std::string& Key1, const std::string& Key2, std::string& Script) {
  Script.clear();
  RemoveAllLinks();
  TQlds items;
  SortByKeys(Key1, Key2, items);
  items = PictureSorts::ScriptableItems(items, "chain script");
  // Only neighbours with the same Key1 value are linked: the values a, a, b, b give two lines and
  // none between a and b. Two pictures that both lack the key count as equal.
  for (size_t i = 1; i < items.size(); ++i)
    if (PictureOps::KeysValue(items[i], Key1) == PictureOps::KeysValue(items[i - 1], Key1))
      PictureSorts::AppendLinkLine(Script, items[i - 1]->GetId(), items[i]->GetId());
}
