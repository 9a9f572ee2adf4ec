#include "canvas/FolderKinds.h"

#include <typeinfo>

#include "items/QldLink.h"
#include "items/QldVirtualImgControl.h"
#include "items/QldVirtualImgPack.h"
#include "items/QldVirtualImgView.h"
#include "items/QueldaRegistry.h"

namespace FolderKinds {

bool IsKind(const TQuelda* Item, std::string_view Kind) {
  if (!Item) return false;
  const TQueldaClass& cls = TQuelda::FindClass(Kind);
  return &cls != &TQueldaClass::Of<TNullClass>() && cls.IsClassOf(Item);
}

const TQldLink* AsLink(const TQuelda* Item) {
  if (!Item) return nullptr;
  // Links and pictures, the most items of a scene, by their exact type
  // without a cast.
  const std::type_info& type = typeid(*Item);
  if (type == typeid(TQldLink)) return static_cast<const TQldLink*>(Item);
  if (type == typeid(TQldViPack)) return nullptr;
  return dynamic_cast<const TQldLink*>(Item);
}

bool IsLink(const TQuelda* Item) { return AsLink(Item) != nullptr; }

bool IsNamedLink(const TQuelda* Item) { return Item && Item->Name == "link" && IsLink(Item); }

bool IsVirtualImg(const TQuelda* Item) {
  return Item && (typeid(*Item) == typeid(TQldViPack) || dynamic_cast<const TQldVirtualImg*>(Item) != nullptr);
}
bool IsViPack(const TQuelda* Item) { return dynamic_cast<const TQldViPack*>(Item) != nullptr; }
bool IsControl(const TQuelda* Item) {
  // Pictures and links, the most items of a scene, by their exact type
  // without a cast.
  if (!Item) return false;
  const std::type_info& type = typeid(*Item);
  return type != typeid(TQldViPack) && type != typeid(TQldLink) && dynamic_cast<const TQldControl*>(Item) != nullptr;
}
bool IsVView(const TQuelda* Item) { return dynamic_cast<const TQldVView*>(Item) != nullptr; }

bool IsPictureItem(const TQuelda* Item) { return Item && Item->Name == "imgfile" && IsViPack(Item); }

bool IsPictureLike(const TQuelda* Item) {
  if (!Item) return false;
  // A control is a virtual image: the name decides which cast to try.
  if (Item->Name == "imgfile" || Item->Name == "VView") return IsVirtualImg(Item);
  return IsControl(Item);
}

bool IsGuiObject(const TQuelda* Item) {
  return IsKind(Item, UiIconKind) || IsControl(Item) || IsKind(Item, PalettePadKind);
}

bool IsFace(const TQuelda* Item) { return IsKind(Item, PenFaceKind) || IsKind(Item, PolyFaceKind); }

IScenePainter* AsScenePainter(TQuelda* Item) {
  return IsKind(Item, RootPainterKind) ? dynamic_cast<IScenePainter*>(Item) : nullptr;
}

} // namespace FolderKinds
