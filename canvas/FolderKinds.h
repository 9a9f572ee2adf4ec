#pragma once
// The kinds of item the folder canvas tells apart, and the small interfaces
// through which it reaches the kinds of later units (the scene painter and
// its faces, interface icons, palette pads). Those are found by their kind
// word in the class registry: until a unit registers its kinds, every test
// for them answers false and the canvas steps that need them do nothing.
// Tests register stand-ins under the same kind words.

#include <string>
#include <string_view>

#include "items/QueldaTree.h"

class TFolderView2;
class TQldLink;
class TOnScreen;
class TPointingMsg;

namespace FolderKinds {

// Kind words of later units.
inline constexpr std::string_view RootPainterKind = "TQldRootPainter";
inline constexpr std::string_view PenFaceKind = "QldVPenFace";
inline constexpr std::string_view PolyFaceKind = "QldVPolyFace";
inline constexpr std::string_view UiIconKind = "TQldUI";
inline constexpr std::string_view PalettePadKind = "QldPalPad";

// Whether Item is of the registered class of that kind word or of a
// subclass; false for nil and for a word no class is registered under.
bool IsKind(const TQuelda* Item, std::string_view Kind);

// A link item (TQldLink).
bool IsLink(const TQuelda* Item);
// Item as a link item, when it is one; else nil.
const TQldLink* AsLink(const TQuelda* Item);
// A link named "link": the links the canvas makes and cleans up.
bool IsNamedLink(const TQuelda* Item);
// A virtual image (TQldVirtualImg or any of its kinds).
bool IsVirtualImg(const TQuelda* Item);
// The item of a folder picture (TQldViPack).
bool IsViPack(const TQuelda* Item);
// The head of a control group (TQldControl).
bool IsControl(const TQuelda* Item);
// An embedded view (TQldVView).
bool IsVView(const TQuelda* Item);
// A picture item: a TQldViPack named "imgfile".
bool IsPictureItem(const TQuelda* Item);
// A picture-like item: a virtual image named "imgfile" or "VView", or any
// control.
bool IsPictureLike(const TQuelda* Item);
// An interface object: an interface icon, a control or a palette pad.
bool IsGuiObject(const TQuelda* Item);
// One of the scene painter's drawing faces (pen or polygon face).
bool IsFace(const TQuelda* Item);

} // namespace FolderKinds

// What the canvas asks of its scene painter (the item "sondalpainter"). The
// painter holds its view by a handle that reads nil once the view is gone.
class IScenePainter {
public:
  virtual ~IScenePainter() = default;
  virtual void SetOwnerView(TFolderView2* View) = 0;
  // Tool selection on a press of a status item whose parser is "sondal2";
  // may set the screen's forced target.
  virtual void SelectTool(TOnScreen* Sender, TPointingMsg* Msg) = 0;
  // A command section (name=value lines) of parser "sondal2".
  virtual void ExecCommandLine(const std::string& Text) = 0;
  // An item command word given for Item.
  virtual void ExecItemCommand(const std::string& Word, TQuelda* Item) = 0;
  // A command word of the window's buttons and menus.
  virtual void ExecCommand(std::string_view Word) = 0;
  virtual void Reset() = 0;
  virtual void TimerStep() = 0;
};

namespace FolderKinds {

// Item as the scene painter, when it is one; else nil.
IScenePainter* AsScenePainter(TQuelda* Item);

} // namespace FolderKinds
