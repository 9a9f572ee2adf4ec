#include "canvas/FolderKinds.h"

#include "items/QldLink.h"
#include "items/QueldaRegistry.h"

namespace FolderKinds {

namespace {

// Kind words of the virtual images.
constexpr std::string_view kViPack = "QldViPack";
constexpr std::string_view kControl = "QldControl";
constexpr std::string_view kVView = "QldVView";
constexpr std::string_view kVImg = "QldVImg";
constexpr std::string_view kVCel = "QldVCel";

} // namespace

bool IsKind(const TQuelda* Item, std::string_view Kind) {
  if (!Item) return false;
  const TQueldaClass& cls = TQuelda::FindClass(Kind);
  return &cls != &TQueldaClass::Of<TNullClass>() && cls.IsClassOf(Item);
}

bool IsLink(const TQuelda* Item) { return dynamic_cast<const TQldLink*>(Item) != nullptr; }

bool IsNamedLink(const TQuelda* Item) { return Item && Item->Name == "link" && IsLink(Item); }

bool IsVirtualImg(const TQuelda* Item) {
  return IsKind(Item, kViPack) || IsKind(Item, kControl) || IsKind(Item, kVView) || IsKind(Item, kVImg) ||
         IsKind(Item, kVCel);
}

bool IsViPack(const TQuelda* Item) { return IsKind(Item, kViPack); }
bool IsControl(const TQuelda* Item) { return IsKind(Item, kControl); }
bool IsVView(const TQuelda* Item) { return IsKind(Item, kVView); }

bool IsPictureItem(const TQuelda* Item) { return Item && Item->Name == "imgfile" && IsViPack(Item); }

bool IsPictureLike(const TQuelda* Item) {
  if (!Item) return false;
  if (IsControl(Item)) return true;
  return (Item->Name == "imgfile" || Item->Name == "VView") && IsVirtualImg(Item);
}

bool IsGuiObject(const TQuelda* Item) {
  return IsKind(Item, UiIconKind) || IsControl(Item) || IsKind(Item, PalettePadKind);
}

bool IsFace(const TQuelda* Item) { return IsKind(Item, PenFaceKind) || IsKind(Item, PolyFaceKind); }

IScenePainter* AsScenePainter(TQuelda* Item) {
  return IsKind(Item, RootPainterKind) ? dynamic_cast<IScenePainter*>(Item) : nullptr;
}

} // namespace FolderKinds
