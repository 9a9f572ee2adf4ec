#pragma once
// TFolderView2: the canvas on which one picture folder is shown as a
// zoomable scene. It is an item view (TQueldaView) in its free mode: the
// root mat "matbase" holds the floating mat "floatingmat", and everything of
// the folder lies on that mat (pictures, links, controls of picture groups,
// interface icons, status items, the scene painter). The canvas adds the
// folder and its layout file, the pointing operations it hands to items,
// the fields of the camera and of the physics model, and the events through
// which its owner learns what happened.
//
// The unit is split by concern:
//   canvas/FolderView2.cpp          construction, destruction, the canvas's
//                                   own pointing operations
//   canvas/FolderView2Scene.cpp     scene operations: links, the painter,
//                                   commands
//   canvas/FolderView2Pointing.cpp  how a press becomes a command word and
//                                   an operation (status items, defaults)
//   canvas/FolderView2Layout.cpp    the layout file and the clean-ups that
//                                   keep a read scene consistent
//   canvas/FolderView2Camera.cpp    the camera, screen images and movie
//                                   frames
//   canvas/FolderView2ImageMap.cpp  the HTML image map of the scene
//   canvas/FolderView2Keys.cpp      the key values of a picture
//   canvas/FolderView2Physics.cpp   the physics model that keeps the
//                                   scene tidy (canvas/PhysicsOverlap.h:
//                                   its overlap search)
//   canvas/FolderViewPopulate.cpp   opening a folder: its layout, or a scan
//                                   laid out on a grid; item files
//   canvas/FolderViewRefresh.cpp    files that appear later, the key table,
//                                   side texts and the links they ask for
//   canvas/PictureGraph.cpp         the picture graph: its XML, CSV and
//                                   link list, and the remote graph read
//                                   into the leaf container
//
// Two canvases are paired while the program runs (the main window's and the
// tool console's): each is the other's HostView. A press on one that finds no
// status item of its own takes the host's, and an item command whose target
// is not "self" runs in the host.
//
// References that outlive the scene (the link operation's picked picture,
// the last zoom target, the palette pad, the host view) are handles that read
// nil once what they name is freed, so a press after a folder change never
// reaches a freed item.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "canvas/PictureFiles.h"
#include "canvas/PictureOps.h"
#include "foundation/QldIoHttpTask.h"
#include "foundation/QueldeGeometry.h"
#include "items/QldVirtualImgOps.h"
#include "items/QueldaTree.h"
#include "items/SimpleQueldeOps.h"
#include "items/SimpleQueldeView.h"
#include "platform/XmlDocument.h"

class IScenePainter;
class TFolderView2;
class TPixelMapRGB;
class TQldLink;
class TQldVirtualImg;
namespace PictureGraph {
struct TReading;
}

// The folder's key table: key name and label, in file order.
struct TLeafTemplateItem {
  std::string Name;
  std::string Label;
};
using TLeafTemplate = std::vector<TLeafTemplateItem>;

// The name=value lines of a key block's text (the text between its markers):
// every line with a name (the text before its first "="), in order and
// duplicates kept, each with the value after the "=" of the first line of
// its name (names compared without regard to case; commas belong to the
// value).
TLeafTemplate ParseLeafTemplate(std::string_view BlockText);

// For one picture: the Ids of the pictures that link to it, and of those it
// links to.
struct TFvFileInfo {
  TsText LinkedFrom;
  TsText LinksTo;
};

// Links the picture of one press to the item of the next. Two states: no
// picked item, or one picked (and marked current) item; the next press
// fires OnLink(picked, pressed) and returns to the first state.
class TLinkOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
  // The current item of Item's tree cleared; nothing picked.
  void ClearPick(TQuelda* Item);

  TQueldaRef PickedItem;
  std::function<void(TQuelda* From, TQuelda* To)> OnLink;
};

// The group operations of the canvas (canvas/FolderView2Groups.cpp). At the
// release, after the inherited end: when the target's control is a stem, the
// seat that holds the stem takes its new box and the stems seated in its
// group are fitted again; then the message's screen is updated.
class TSlideGroupOp2 : public TSlideGroupOp {
public:
  void EndOp(TPoint Pt, TPointF PtF) override;
};
class TZoomGroupOp2 : public TZoomGroupOp {
public:
  void EndOp(TPoint Pt, TPointF PtF) override;
};

// Hands the press's command word and its item to its view's GroupCommand.
class TFvCommandOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;

  TFolderView2* OwnerView = nullptr;  // the view that owns the operation
};

// Hands the press's command word and its item to the scene painter of the
// screen's floating mat.
class TPainterCommandOp : public TPointingOpEx {
public:
  void BeginOp(TPoint Pt, TPointF PtF) override;
};

class TFolderView2 : public TQueldaView, public TWeakTarget<TFolderView2> {
public:
  using TLinkedEvent = std::function<void(TQuelda* From, TQuelda* To)>;
  using TProgressEvent = std::function<void(int32_t Position, int32_t Count)>;
  using TMessageEvent =
      std::function<void(const std::string& Command, const std::string& Caption, const std::string& Value)>;

  static constexpr const char* DefaultLayoutFileName = "quelda01.qld2";
  // The marker lines around the layout block of a layout file.
  static constexpr const char* LayoutOpenMarker = "<queldatree syntax=\"2001a\">";
  static constexpr const char* LayoutCloseMarker = "</queldatree>";
  // The least time between two progress reports of a layout read.
  static constexpr int64_t ProgressIntervalMs = 50;

  // The view on Host in the free mode, with a new floating mat, fit
  // sub-mode 2 and a white background; the pointing operations (a menu
  // operation only for a menu given; none of the menus is owned, each must
  // outlive the view); the screen's press, acceptance, target and item
  // events bound to this view.
  TFolderView2(std::unique_ptr<IControlHost> Host, TItemMenu* GroupMenu, TQldNotifyEvent OnClick,
               TItemMenu* LinkMenu = nullptr, TItemMenu* AnchorMenu = nullptr, TItemMenu* PictureMenu = nullptr);
  // The scene first (its painter and pads let go of the view), then the
  // operations and the leaf container.
  ~TFolderView2() override;

  // ---- Scene operations (canvas/FolderView2Scene.cpp) ---------------------------------
  // Every virtual image of the scene keeps its view (org box and place),
  // and takes it back (then the root refreshed).
  void PushLayout();
  void PopLayout();
  // A new link "link" on the floating mat from From to To, then the link,
  // From and To shown. Refused (nothing made, false) unless both are
  // virtual images of this view's scene and differ. The handler of LinkOp.
  bool LinkPictures(TQuelda* From, TQuelda* To);
  // The same, only the link shown; the new link, or nil when refused.
  TQuelda* CreateLink(TQuelda* From, TQuelda* To);
  // Each folder picture after the first, in tree order, linked from the
  // one before it unless they are linked already.
  void ChainLinkPictures();
  // Folder pictures without a linked neighbour are hidden; all shown again.
  void HideUnlinkedPictures();
  void ShowAllPictures();
  // The painter and its faces deleted, then a new painter "sondalpainter"
  // of this view on the floating mat, 1000 x 1000 at (-300, -300) (nothing
  // while the painter's kind is not registered).
  void AttachRootPainter();
  void SetHostView(TFolderView2* View) { HostView = View; }
  void ResetPainter();
  // The painter's timer step, while Animating.
  void PainterTick();
  void RefreshScene();
  // A command section (name=value lines): parser "FView2" with command
  // "homeposition" or "savelayout", or parser "sondal2" for the painter;
  // anything else does nothing.
  void ExecuteCommand(const std::string& Text);
  // The screen's OnItem: the item's "context" section runs here when its
  // "quelde" target is "self", else in the host view (nothing without one).
  void CommandEvent(TQuelda* Item);
  // "changetofloat", "changetofixed", "changefloat" (any case) on Item's
  // group; other words do nothing.
  void GroupCommand(const std::string& Word, TQuelda* Item);
  static bool IsGuiObject(const TQuelda* Item);
  // The painter of this scene; nil when there is none.
  IScenePainter* ScenePainter();

  // ---- Floating groups (canvas/FolderView2Groups.cpp) ------------------------------------
  // Item's control group (a virtual image's GetControlGroup) set floating:
  // its members are chained by links "link" of attribute type=group, so the
  // physics model lets them spread while the links hold them together.
  // Each call acts only on a group of more than one member.
  //
  // Every member not yet floating, in group order: floating, its group box
  // stored, linked from the one before it that started floating in this
  // call (a group link), a control shown. Members that float already are
  // passed over and start no chain.
  void GroupToFloat(TQuelda* Item);
  // Every floating member: its group links deleted (each once, whichever
  // end meets it first; one that holds items of its own stays, logged),
  // its stored group box back (a member read as floating without a stored
  // box stays where it is), not floating, a control hidden. Other links
  // stay.
  void GroupToFixed(TQuelda* Item);
  // The first member other than Item that is a picture (TQldViPack) or a
  // control decides: floating, the group is fixed, else floated; nothing
  // without one.
  void ToggleGroupFloat(TQuelda* Item);
  // Every member's DsMovable := On (a group of one included).
  void SetGroupMovable(TQuelda* Item, bool On);
  // The same on a group given by its members, in group order (as a stem's
  // group is known to the scene painter, which saves the walk).
  using TGroupList = std::vector<TQldVirtualImg*>;
  void GroupToFloat(const TGroupList& Members);
  void GroupToFixed(const TGroupList& Members);
  void SetGroupMovable(const TGroupList& Members, bool On);
  // Whether Link is a group link: a link whose attribute "type" is "group".
  static bool IsGroupLink(const TQuelda* Link);

  // ---- Pointing dispatch (canvas/FolderView2Pointing.cpp) ---------------------------
  // The screen's OnPressed: binds the pressed button to a command word
  // from the status items of this view or of the host view, or to the
  // button's default word.
  void ButtonDownCommand(TOnScreen* Sender, TPointingMsg* Msg);
  // The screen's OnAcceptPointing: which items may take a press under the
  // command word.
  void PickFilter(TQuelda* Item, TPointF PtF, bool& Accept, TPointingMsg* Msg);
  // The screen's OnTarget: the operation the item gets for the drag.
  void ChooseOperation(TOnScreen* Sender, TQuelda* Item, TPointingMsg* Msg);
  // Every palette pad of the scene reports its colour changes here; the
  // last one is PalettePad.
  void HookPalettePad();
  // The pad's colour and density to the first down "LBtnStat" item.
  void PaletteChanged(TQuelda* Pad);

  // ---- Layout file (canvas/FolderView2Layout.cpp) -----------------------------------
  // The floating mat's tree as a layout holds it: without the system
  // objects (IsSystemObject), which are never saved.
  void GetLayoutLines(TsText& Lines);
  // The painter and its faces, which the canvas makes for itself: flagged
  // ExcludeFromBounds.
  static bool IsSystemObject(const TQuelda& Item) { return Item.ExcludeFromBounds; }
  // The layout lines (GetLayoutLines) into the layout block of FileName; the
  // text around the block keeps its bytes (and a CP932 file its encoding).
  // The new file replaces the old one in one rename, the old bytes kept as
  // ".bak"; a layout that could not be read earlier is first copied to a
  // free numbered name beside it. When the file changed on disk since this
  // canvas last read or wrote it (another copy of the program on the same
  // folder), that version is kept as "<name>-conflictNNN<ext>" beside it and
  // OnMessage says so. A value holding the close marker reads back (the
  // block ends only at a close marker that begins a line, and an item's
  // line never holds a line break). Raises (EInOutError) when it cannot
  // write; the old layout then stays.
  void WriteLayoutFile(const std::string& FileName);
  // Reads the layout block of FileName into a new floating mat and, only
  // when the whole block read cleanly, puts it in place of the scene. False
  // (the scene as it was, a log line) for a missing file, one without a
  // layout block, or one whose block does not read cleanly.
  bool ReadLayoutFile(const std::string& FileName);
  // ReadLayoutFile, then the root refreshed.
  bool LoadLayoutFile(const std::string& FileName);
  // The opening's read of a large layout goes in steps (SetFolder): the
  // scene is reset at once and placed as the layout's own mat lines say, its
  // items are read into a mat of their own, LayoutStepLines lines in the
  // opening and then for LayoutStepMs on each Tick after it, and put in
  // place in one step once the whole text read cleanly, ahead
  // of what the scene was given meanwhile (the painter), as a read at once
  // would have put them; when it does not read cleanly, the folder is laid
  // out anew then. No item shows before its line and the TreeLoaded pass
  // were applied to it. What needs the whole scene (a save, the folder's new
  // files, a press, the owner's scene commands) finishes the read first, a
  // purge of missing files waits for its end, and a new folder or a reset
  // of the scene drops it.
  bool LayoutReading() const;
  // The tick under way put a read layout in place, which took LayoutPlaceMs
  // or more: it has spent its time, and the scene's first paint waits for
  // the next pass of the window's timer (true from that step until the next
  // Tick).
  bool LayoutPlacedOnThisTick() const { return FLayoutPlacedOnTick; }
  // The rest of the read under way at once (nothing without one).
  void FinishLayoutRead();
  // Writes the layout to Folder/LayoutFileName (nothing without a folder).
  void SaveLayout();
  // Every system object deleted (the painter and its faces: they are not
  // saved).
  void RemoveSystemObjects();
  // Picture items whose file is gone deleted, then PurgeDanglingLinks.
  void PurgeMissingFiles();
  // Links "link" not connected at both ends deleted.
  void PurgeDanglingLinks();
  // Every link item deleted, whatever its name.
  void RemoveAllLinks();
  // The first connected link "link" from the item with FromId to the one
  // with ToId (Ids compared upper-cased); nil when there is none.
  TQuelda* FindLinkByIds(const std::string& FromId, const std::string& ToId);
  // Every link "link" shown or hidden.
  void SetLinksVisible(bool Value);
  // The picture items of the scene in tree order.
  void GetPictureItems(TQlds& Items);

  // ---- Camera, screen images and movie capture (canvas/FolderView2Camera.cpp) --------
  // The camera eases the view toward CameraTarget, one CameraStep per timer
  // tick: each edge of the visible rectangle covers Ease of the way to the
  // same edge of the target (fitted to the screen's aspect, 10 % margin);
  // the camera stops once all four are within 1 % of the view's size. The
  // target operations only set CameraTarget and raise CameraMoving (the
  // caller sets Ease first). A target, scene bounds or screen without a
  // positive, finite width and height changes nothing: no target is set, no
  // zoom or position is touched (a camera moving toward such a target
  // stops).
  // The scene rectangle shown is the screen's GetViewRectF: (-X, -Y,
  // -X + W / Z, -Y + H / Z) with (X, Y) the floating mat's position, Z the
  // zoom and W x H the screen's size.
  // The union of the group boxes of the visible picture-like items of Items;
  // the empty rectangle (1, 1, -1, -1) when there are none.
  void GetItemsBounds(const TQlds& Items, TRectF& R);
  // GetItemsBounds of the whole scene (pre-order).
  void GetSceneBounds(TRectF& R);
  // While Animating: with Fit, the whole scene fills 95 % of the screen's
  // limiting side, centred, at once (CameraMoving stays as it is); then, and
  // without Fit, the root refreshed.
  void GoHomePosition(bool Fit);
  // One step of the camera: of the first animated link's flight while one
  // waits (LinkByIds), else toward CameraTarget (nothing while CameraMoving
  // is false).
  void CameraStep();
  // An animated link's flight has steps to go.
  bool LinkFlightRunning() const { return !FLinkFlights.empty(); }
  // A picture (TQldViPack): its group box; other items do nothing.
  void ZoomToItem(TQuelda* Item);
  // A link: the union of its ends' group boxes; other items do nothing.
  void ZoomToLink(TQuelda* Link);
  // A picture: its group box enlarged 2.5 times about its centre, joined
  // with the boxes of its linked neighbours that are pictures.
  void ZoomToNeighbourhood(TQuelda* Item);
  // The floating mat's content; whether a target was set.
  bool ZoomToAll();
  // ZoomToAll, unless AnimatedLinking.
  void AutoZoomToAll();
  // Halfway between the view and the floating mat's content; then the
  // console cleared to the folder title.
  void ZoomHalfway();
  // The folder title, then Item's value of every key of KeyTable that has
  // one (label and value), or "nodata" when none has; only with OnMessage.
  void ShowItemInfo(TQuelda* Item);
  // The visible scene rendered into a new picture the size of ImageRect
  // (rounded): the view widened to the picture's aspect, centred. Nil when
  // the view or the rectangle has no area. Every picture shows as it is:
  // one whose levels are not made yet is waited for (the cache's waiting
  // request), never drawn as the placeholder.
  std::unique_ptr<TPixelMapRGB> RenderViewImage(const TRectF& ImageRect);
  // While CaptureOn: the next frame of MoviePath (its trailing digits
  // numbered on, in the format of its extension) rendered from CaptureRect
  // and saved; its folder is made first. A frame that cannot be named,
  // rendered or written stops the capture (CaptureOn false), said once
  // through OnMessage and the daily log.
  void CaptureMovieFrame();

  // ---- HTML image map (canvas/FolderView2ImageMap.cpp) ---------------------------------
  // The scene rendered into a picture file, with a rectangular hot area per
  // picture item ("imgfile") of the whole scene, later items (painted on
  // top) first. The content of the floating mat, reduced to TrimRect (in
  // units of the content: (0, 0, 1, 1) is all of it), is fitted into
  // ImageRect by FitKeyword with centre alignment; the picture is exactly
  // the fitted size rounded (its width and height are those the HTML
  // states), and an area is a picture's bounds in its pixels, rounded.
  // Written with QldIo::TrySavePixelMap (100 tries, 500 ms apart, not
  // waiting for the disk: web output can be made again) at Quality; raises when it still cannot be written. A scene without
  // content, or whose fitted picture has no pixels or too many
  // (TPixelMap::SizeAllowed), writes nothing and gives an empty result.
  // Links: a picture's "HrefStr" is taken only when it starts no scheme but
  // http, https or mailto (QldIo::IsSafePageLink; another is left out, with
  // a log line); a link made from a name is QldIo::RelativeFileLink ("./"
  // and the name percent-encoded), so no name starts a scheme.
  struct TImageMapArea {
    std::string Name;  // the picture's Id without its extension
    std::string Href;  // the attribute "HrefStr", or a link to the Id
    std::string Alt;   // the attribute "AltStr", or "HrefStr", or the Id
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const TImageMapArea&) const = default;
  };
  using TImageMapAreas = std::vector<TImageMapArea>;
  // The areas as records (the text as it is) and as lines "name,href,alt,
  // x1,y1,x2,y2" (href and alt HTML-escaped, since the lines go into pages).
  void CollectImageMapAreas(const std::string& ImageFileName, const TRectF& ImageRect, const std::string& FitKeyword,
                            const TRectF& TrimRect, int32_t Quality, TsText& Lines, TImageMapAreas* Areas = nullptr);
  // The img element and its map, lines ending CR LF. The href is "HrefStr",
  // or a link to the Id with ".jpg" (DirectReference) or ".htm" (its sub
  // page); the alt by AltMode: 1 the keys id, comment and title joined by
  // "/", 2 the key id, else empty; an empty alt is "HrefStr" or that name.
  // Every attribute value is HTML-escaped.
  void BuildImageMapHtml(const std::string& MapName, const std::string& ImageFileName, const TRectF& ImageRect,
                         const std::string& FitKeyword, const TRectF& TrimRect, bool DirectReference, int32_t AltMode,
                         int32_t Quality, std::string& Html);

  // ---- Keys of a picture (canvas/FolderView2Keys.cpp) ------------------------------------
  // Item's value of Key (upper-cased first): "FILENAMEEXT", "FILENAME",
  // "FILEPATH", "FILEXMLTIME" and "FILETIME" from its file (the times empty
  // when the file does not exist), any other key from its "qldkeys"
  // description section (names matched ignoring case); empty when absent.
  static std::string GetKeyValue(const TQuelda* Item, std::string_view Key);

  // ---- Physics model (canvas/FolderView2Physics.cpp) ---------------------------------------
  // One entry of the collected list: a picture (Picture set) or a link
  // (Link set), in the order of the scene's pre-order walk.
  struct TPhysicsEntry {
    TQuelda* Item = nullptr;
    TQldVirtualImg* Picture = nullptr;
    TQldLink* Link = nullptr;
    // A picture's place (the centre of its group box) and size (the box's
    // diagonal) when it was collected; nothing moves before the force that
    // gets the list has read them.
    TPointF Centre;
    double Diagonal = 0;
  };
  using TPhysicsItems = std::vector<TPhysicsEntry>;

  // One step of every enabled force, while Animating: overlap, springs
  // (and, with Untangle, untangling), both twice in turn, then magnets and
  // the attraction; each force works on the places as they are then (the
  // scene is walked once, and the list's places read anew before each
  // force, just as a fresh collect would read them) and is followed by
  // IntegrateMoves. Forces only add to the pictures' PendingMove; untangling
  // alone moves pictures itself. Deterministic: the order of accumulation is
  // fixed and untangling draws from the one random generator in order.
  void PhysicsStep(bool Untangle);
  // The graph's reply taken when it came (TakeGraphReply); the scene's
  // StepTree; TickCount counted up; the root's own answer.
  bool Tick();
  // Every magnet picture (description "dynamics", act=magnet) made inactive
  // and shown or hidden; MagnetsOn := On; the root refreshed.
  void SetMagnetsActive(bool On);
  // Every link shown or hidden; LinkForcesOn := On; the root refreshed.
  void SetLinkForcesActive(bool On);
  // The visible pictures and controls with opacity above 0 (each offset
  // committed, its place and size taken and its PendingMove cleared) and
  // the connected links "link", in pre-order.
  TPhysicsItems CollectPhysicsItems();
  // The same into Items (its room kept).
  void CollectPhysicsItems(TPhysicsItems& Items);
  // The forces; see canvas/FolderView2Physics.cpp for each rule.
  void ApplyOverlap(const TPhysicsItems& Items);
  void ApplyLinkSprings(const TPhysicsItems& Items);
  void ApplyLinkSpringsLong(const TPhysicsItems& Items);
  void UntangleLinks(const TPhysicsItems& Items, int32_t& Cursor);
  void ApplyCentroidAttraction(const TPhysicsItems& Items);
  void ApplyRingAttraction(const TPhysicsItems& Items);
  void ApplyMagnets(const TPhysicsItems& Items);
  // Control groups move by the mean PendingMove of their members (unless a
  // member blocks), then single pictures by their own.
  void IntegrateMoves(const TPhysicsItems& Items);
  // Outside a step: Picture invalidated where it is now. Inside one, the
  // picture is noted as moved, and where it shows is kept (see
  // ShowStepMoves).
  void InvalidateInStep(TQldVirtualImg& Picture);
  // Within a step, after Picture moved: its place in the step's list
  // follows.
  void NoteStepMove(TQldVirtualImg& Picture);
  // At the end of a step, each picture it moved is repainted where it
  // showed and where it is now, only when the two differ
  // by VisibleShift screen pixels or more: a scene at rest, whose pictures
  // tremble by fractions of a pixel, repaints nothing.
  // Answers how many pictures it repainted.
  size_t ShowStepMoves() noexcept;
  static constexpr double VisibleShift = 0.5;
  // The model comes to rest when, over a window of RestSteps steps (with
  // untangling, at least a whole sweep of the links), no picture went
  // RestShift screen pixels or more from where it was and no crossing was
  // found: a crowd that trembles or creeps by a pixel or two a second. At
  // rest a step does nothing (it only carries the untangling sweep on,
  // which finds nothing new) until the scene changes: a picture moved,
  // added or removed, a link made or parted, a switch of the forces
  // turned. A settled scene then costs nothing.
  static constexpr int32_t RestSteps = 50;
  static constexpr double RestShift = 3;
  bool PhysicsResting(bool Untangle) const { return FResting && RestKey(Untangle) == FRestKey; }
  // The ends of the link Items[K] that are virtual images (nil for the
  // others), with their places in Items (-1 for an end Items does not
  // hold), found once per step.
  struct TLinkEnds {
    const TQldLink* Link = nullptr;
    TQldVirtualImg* From = nullptr;
    TQldVirtualImg* To = nullptr;
    int32_t FromSlot = -1;
    int32_t ToSlot = -1;
  };
  TLinkEnds LinkEndsOf(const TPhysicsItems& Items, size_t K);

  // ---- Opening a folder (canvas/FolderViewPopulate.cpp) -----------------------------
  // Nothing when NewFolder is Folder (exact text) or not a folder. Else the
  // default layout file name, Folder := NewFolder, StopAdding, CaptureOn and
  // ArrangedAnew cleared, the leaves emptied; then LayoutMode 0 arranges the
  // folder, LayoutMode 1 reads its layout (links to nothing purged) or,
  // when there is none or it cannot be read, arranges it and sets
  // ArrangedAnew; the painter attached (its magnets off), TickCount :=
  // 1000000. An arrangement that this call interrupted (it let events run)
  // ends, and the new folder opens in full all the same.
  void SetFolder(const std::string& NewFolder);
  // Opens the folder again (after LayoutMode changed); nothing without one.
  void ReloadFolder();
  void SetLayoutMode(uint8_t Mode) { LayoutMode = Mode; }
  // Saves the layout under the old name, then (unless KeepScene) loads the
  // layout file Name of the folder when it reads, purging and adding the
  // files it lacks; LayoutFileName := Name. Nothing for the same name.
  void SetLayoutFileName(const std::string& Name, bool KeepScene);
  // An empty floating mat of this folder.
  void ResetCanvas();
  // The folder laid out anew: scanned, or from the remote graph.
  void ArrangeFolder();
  // Nothing while Busy. A new floating mat, the grid from (10, 10), and an
  // item for every picture and item file of the folder, in name order, the
  // grid fitted to the screen first.
  void ScanFolder();
  // N cells of the cell's aspect about fill the screen: GridColumns from
  // the screen's size (at least 1), the zoom that makes the grid as wide as
  // the screen, and the floating mat at the screen's top-left. Nothing for
  // N <= 0 or a screen without size.
  void FitGridToScreen(int32_t N);
  // A grid fitted to the screen and not moved or zoomed since (the zoom and
  // the floating mat's place are still the fit's) is fitted again, with its
  // columns, to the screen's new width: the window's panes settle after the
  // folder opened (an activation resizes the console), and the right
  // column would be cut.
  void Resized() override;
  // The grid cursor one cell on, snaking: right along even rows from column
  // 0, left along odd ones from column GridColumns, so odd rows sit one cell
  // to the right (with 6 columns the 7th cell is (6, 1), the 12th (1, 1)).
  void AdvanceGrid();
  // The top-left corner of the grid cursor's cell on the floating mat.
  TPointF GridCell() const;
  // A picture item "imgfile" of the file at the grid cursor (an interface
  // icon when its description says class QldUI), drawn without waiting for
  // the cache; the cursor advances. Nil, and nothing done, while StopAdding.
  TQuelda* AddPictureItem(const std::string& Path);
  // An interface icon in place of a picture item, with its place and org
  // box; the picture item deleted. Item when it is no picture item or
  // interface icons are not registered.
  TQuelda* MakeUiIcon(TQuelda* Item);
  // An item of Class made from Script at the grid cursor (a virtual image
  // takes a W x H box there, the default box when either is 0); the cursor
  // advances. Nil for the class of unknown kind words.
  TQuelda* AddClassItem(const TQueldaClass& Class, const std::string& Script, int32_t W, int32_t H);
  // The item an item file names ("Class" and "DefaultParam" of its
  // "<quelde>" block), described by the file itself; a control goes to the
  // next cell at its own size. Nil for a file without a registered class.
  TQuelda* LoadItemFile(const std::string& Path);

  // ---- Files that appear later (canvas/FolderViewRefresh.cpp) -----------------------
  // New files of a local folder and its key table, or the remote graph.
  void UpdateFolderContents();
  // Nothing while Busy. Every picture and item file of the folder that has
  // no item yet gets one, below the present content and as wide as it; a
  // new picture's side texts are applied. Events run after each file (see
  // platform/EventPump.h); the loop ends once the folder or the scene
  // changed under it, or StopAdding was set meanwhile.
  void AddNewFolderFiles();
  // The key table from the first key block of the folder's key file; kept
  // as it was when there is no such file, or its name leads out of the
  // folder (logged).
  void LoadKeyTable();
  void AddKey(const std::string& Name, const std::string& Label) { KeyTable.push_back({Name, Label}); }
  // The "linkfrom" key of a picture's side text: "*" fires OnLinked(nil,
  // nil) and takes the line out of the file; a picture's Id links that
  // picture to this one, unless they are linked already.
  void ApplySideText(const std::string& PicturePath, const std::string& SideFile);
  // The first line of SideFile named "linkfrom" taken out; every other byte
  // stays. A write that fails leaves the file as it was and is logged.
  void RemoveLinkFromKey(const std::string& SideFile);
  // Links the picture with FromId to the one with ToId and fires OnLinked.
  // When AnimatedLinking, the link's flight is queued for the timer's
  // camera steps, one step a tick, so the window never waits for it: the
  // camera flies to From's neighbourhood (Ease 0.1; From's information at
  // the fifth step), the scene settles through LinkSettleSteps physics steps
  // (untangling), then the camera flies to To's neighbourhood. Flights run
  // one after the other; an end that is gone by its turn is passed over.
  // False, and nothing fired or queued, when either is missing or no link
  // was made.
  bool LinkByIds(const std::string& FromId, const std::string& ToId);
  // The most camera steps a flight takes toward each end: the camera
  // arrives well before (a few dozen at an Ease of 0.1).
  static constexpr int32_t MaxCameraRounds = 300;
  static constexpr int32_t LinkSettleSteps = 15;

  // ---- The picture graph (canvas/PictureGraph.cpp) ------------------------------------
  // The graph of the scene: every picture-like item in export order with
  // its depth, file time, keys, links and group box, and the folder's
  // properties, background colour, keys and variations. Ids are written
  // lower-cased (ASCII letters) in the XML and the CSV, as they are in the
  // link list. The key file (KeyFileName inside the folder) is read once
  // per build; without one there are no keys.
  //
  // The XML text of the graph ("VindleGraph"). A key whose name is no XML
  // name keeps its "key" element but gets no element in the leaves'
  // "qldkeys" (logged once per build).
  void BuildVindleGraphXml(std::string& Text);
  // The CSV of the graph: a header line, one row per picture; nothing is
  // quoted or escaped beyond the double quotes around key values. Lines
  // end CR LF.
  void BuildVindleCsv(std::string& Text);
  // The same rows for Items as GetExportOrder left them (in its order, with
  // its ExportDepth and ExportTime).
  void BuildVindleCsv(const TQlds& Items, std::string& Text);
  // "link " + source Id + " " + picture Id for each link into a picture,
  // in export order, lines ending CR LF; every Id in double quotes, as the
  // chain scripts write it, and a link whose Ids a script cannot hold left
  // out (logged).
  void BuildLinkListText(std::string& Text);
  // The XML and the CSV written to Folder/"vindlegraph.xml" and
  // Folder/"vindle.csv" through a temporary file (busy files tried again);
  // raise EFileError when they cannot be written, the old file then kept.
  void SaveVindleGraphXml();
  void SaveVindleCsv();

  // The remote graph (GraphSourceUrl) read into the leaf container, from
  // which the timer grows the scene. Nothing while Busy; holding Busy: an
  // empty scene of this folder, the grid from (10, 10), StartGraphFetch.
  void ArrangeFromGraph();
  // The same for a scene that stays: only while the host control is
  // visible, not Busy and no fetch is under way; new pictures go below the
  // content, as wide as it.
  void RefreshFromGraph();
  // Starts fetching GraphSourceUrl on a worker thread (GraphBaseUrl and
  // GraphFileName set from it, GraphText emptied, GraphRead false), so the
  // window goes on while the server answers; a fetch under way is dropped.
  // The next Tick after the reply came takes it (TakeGraphReply).
  void StartGraphFetch();
  // When the reply of the fetch under way came: it is read as
  // FetchVindleGraph says, and the result is GraphRead. False, and nothing
  // read, while none came, and for a reply that came after the folder or
  // the graph's address changed (dropped).
  bool TakeGraphReply();
  // The fetch under way, if any (tests wait for it).
  std::unique_ptr<QldIo::TFetchTask> GraphFetch;
  // The whole fetch at once, waiting for the reply: a reply is taken only
  // when it parses and its root is "VindleGraph": then it becomes the local
  // copy Folder/"vindlegraph.xml" (through a temporary file) and is read.
  // Anything else (a failed fetch, an empty body, a text that does not
  // parse or is not a graph) is logged and the local copy is read instead.
  // GraphRead := whether a graph was read.
  bool FetchVindleGraph();
  // The local copy read, when it exists and parses; false otherwise (the
  // leaf container then keeps its children).
  bool ReadLocalVindleGraph();
  // Reads a parsed graph whose root is Element into Container (its children
  // deleted first). Only an element "VindleGraph" is a graph: for anything
  // else the container stays empty, nothing else changes, and the result is
  // false. A graph sets the folder's type, id, title, description,
  // background colour, LowerCaseLeafNames and key table, rewrites the key
  // file with the graph's blocks (only a file inside the folder, through a
  // temporary file; a write that fails is logged), and makes a leaf item
  // "leaf" per "leaf" element and a link "link" per "linkfrom" whose source
  // leaf came earlier. Leaves whose id is no plain file name, or holds a
  // ":" (which could start a scheme in a page's link), are skipped (logged); texts that go into the key file or a leaf's description are
  // made one line; reading stops after MaxGraphLeaves leaves or
  // MaxGraphLinks links (logged).
  bool ReadVindleGraph(TXmlNode Element, TQuelda* Container);
  static constexpr int32_t MaxGraphLeaves = 100000;
  static constexpr int32_t MaxGraphLinks = 400000;
  static constexpr const char* GraphLocalName = "vindlegraph.xml";
  static constexpr const char* CsvFileName = "vindle.csv";

  // ---- Growing from the remote graph (canvas/FolderView2Growth.cpp) ----------------------
  // The timer grows the scene from the leaf container one picture at a time.
  // What a graph names is outside input: a leaf is fetched only when its Id
  // is a plain file name with a picture extension (IsLeafPictureName), and a
  // fetched file replaces the folder's copy only when it reads as a picture.
  //
  // The timer's step, when its countdown ran out: GrowOneLeaf, Delay the
  // next countdown. While the graph is still being fetched the step counts
  // as one that grew (Delay 0), so the cycle does not end before it came.
  bool GrowStep(int32_t& Delay);
  // The leaves not yet grown, in tree order, each marked grown: one whose Id
  // is no picture name is passed over; a picture in the scene with exactly
  // its Id and the same creation time takes the leaf's key text; one with
  // another time is deleted (dangling links purged) and the leaf added
  // again, forced, as is a leaf with no picture. A picture added makes the
  // result true and Delay := GrowthDelay (+5 while AnimatedLinking); the
  // walk stops at a Delay above 0.
  //
  // A leaf whose picture must be fetched starts the fetch on a worker
  // (LeafFetch) and ends the step (true, Delay 0): the window goes on while
  // the server answers, one fetch at a time. A later step takes the reply
  // when it came (until then it only says true, Delay 0), adds the leaf's
  // picture and goes on with the walk after it; so a step takes at most one
  // reply, failed or not, whatever the graph holds. The walk goes on from
  // the leaf it last reached.
  bool GrowOneLeaf(int32_t& Delay);
  // The fetch of a leaf's picture under way, if any (tests wait for it).
  std::unique_ptr<QldIo::TFetchTask> LeafFetch;
  // The leaf's picture fetched (waiting for it) when its file is missing or
  // Force; then PlaceLeafPicture.
  TQuelda* AddLeafPicture(TQuelda* Leaf, bool Force);
  // GraphBaseUrl + Name percent-encoded (its extension lower-cased when
  // LowerCaseLeafNames) fetched into a hidden temporary file of the folder,
  // waiting for it; only a complete body that reads as a picture of its
  // kind replaces Folder/Name. False, the folder's copy left alone,
  // otherwise (logged).
  bool DownloadLeafPicture(const std::string& Name);
  // The pause before the next leaf, drawn from the one random generator:
  // Random(5) picks Random(20), Random(8), 0, 0 or Random(3); then 70 more
  // for at most one picture in the scene, 40 for two, Random(50 div N) for
  // 3 to 30.
  int32_t GrowthDelay();
  // The leaf container emptied, a leaf's fetch under way dropped; GraphRead
  // := false (it holds no graph now).
  void ClearLeaves();
  // Every picture-like item whose Id no leaf has deleted, dangling links
  // purged, and every link "link" of the scene deleted unless the leaf
  // container links the same two Ids. Only when the leaf container holds
  // the graph this refresh read (GraphRead): while the fetch is under way
  // it is done once the reply is read, and a refresh that read no graph
  // prunes nothing (so a failed fetch never empties the scene).
  void PruneToLeaves();
  // Every link of the leaf container between two Ids that the scene lacks
  // made (LinkByIds).
  void LinkLeaves();
  // A plain file name whose extension, lower-cased, is ".jpg", ".jpeg",
  // ".png" or ".bmp".
  static bool IsLeafPictureName(std::string_view Name);

  // ---- Picture operations (canvas/PictureOps.cpp) ----------------------------------------
  // Picture items and picture-like items as canvas/PictureOps.h tells
  // them apart; each operation walks the scene in tree order.
  //
  // The picture-like items sorted by depth in the link graph and the time
  // of their files (ExportDepthFirst: depth first), ExportDepth and
  // ExportTime set on each.
  void GetExportOrder(TQlds& Items);
  // Link-source steps from Item to an item without a source; 0 when more
  // than 2000 (a cycle).
  int32_t GetDepth(TQuelda* Item);
  // Some key of KeyTable has a non-empty "qldkeys" value of Item that holds
  // Text (ASCII letters in any case).
  bool KeyTextMatches(TQuelda* Item, const std::string& Text);
  // Every picture item that matches selected (none deselected); how many.
  int32_t SelectByKeyText(const std::string& Text);
  // The walk from Item along link sources meets Target within 2000 steps.
  bool BranchReaches(TQuelda* Item, TQuelda* Target);
  // Target and every picture item below it in the link graph selected.
  void SelectBranch(TQuelda* Target);
  // Frames in the colour of each picture-like item's "ndc1" class; a value
  // with no colour (negative, 1000 and more) leaves the frame as it was.
  void ColorFramesByNdc();
  void ClearColorFrames();
  // Every picture-like item to the end of its sibling list, above the links.
  void BringPicturesToFront();
  void SelectAll(bool On);
  void SetCaptionsOfSelected(bool On);
  // Picture items, and links "link".
  void CountPicturesAndLinks(int32_t& Pictures, int32_t& Links);
  // For the picture items whose Id is Id exactly: the Ids at the other
  // ends of their connected links (an index of Ids kept while the tree
  // stands, so one call per picture costs no walk of the scene).
  void GetLinkedFiles(const std::string& Id, TFvFileInfo& Info);
  // Every picture item's file, with the item.
  void ListPictureFiles(PictureOps::TPictureFiles& List);

  // ---- Sorts and chain scripts (canvas/PictureSorts.cpp) ------------------------------
  // The picture-like items sorted by GetKeyValue(Key1) followed by
  // GetKeyValue(Key2) (when Key2 is not empty).
  void SortByKeys(const std::string& Key1, const std::string& Key2, TQlds& Items);
  // Sorted by the "eto" text of their "year" and "ndc1" values.
  void SortByEto(TQlds& Items);
  // Every link removed; Script links the pictures sorted by Key ("eto": by
  // SortByEto) into one chain; a picture whose Id a script cannot hold is
  // left out (logged) and its neighbours join.
  void BuildKeyChainScript(const std::string& Key, std::string& Script);
  // Every link removed; sorted by Key1 and Key2, each run of equal "qldkeys"
  // values of Key1 becomes one chain.
  void BuildEqualKeyChainScript(const std::string& Key1, const std::string& Key2, std::string& Script);

  // ---- File operations on the selected pictures (canvas/PictureFiles.cpp) ------------
  // Each returns the files that stayed, with the reason (canvas/PictureFiles.h).
  //
  // Copies (Mode 0) or moves (Mode 1) each selected picture's file, or its
  // side file of Extension, into the folder Destination; nothing when no
  // picture is selected or Destination is no folder. A moved picture's
  // cache files and item go, then dangling links.
  PictureFiles::TFailures CopySelectedFiles(const std::string& Destination, int32_t Mode,
                                            const std::string& Extension);
  // A copy of FileName beside it under the first free numbered name (its
  // ".txt" free too), with its side text when WithText; Copy (when given)
  // the copy's name, empty when none was made.
  PictureFiles::TFailures DuplicateFile(const std::string& FileName, bool WithText, std::string* Copy = nullptr);
  bool SelectedHaveBoardFolders();
  // Each selected picture's file (and, WithBoardFolder, its board folder),
  // or its side file of Extension, to the trash; a trashed picture's cache
  // files and item go, then dangling links.
  PictureFiles::TFailures DeleteSelectedFiles(const std::string& Extension, bool WithBoardFolder);
  // Each selected picture's file turned (1 right, 2 half a turn, 3 left);
  // a turned picture's org box turns with it and its cache is made anew.
  PictureFiles::TFailures RotateSelected(int32_t Mode);

  // ---- Fields ---------------------------------------------------------------------------
  std::string Folder;
  std::unique_ptr<TClickOp> ClickOp;
  std::unique_ptr<TSelectOp> SelectOp;
  std::unique_ptr<TLinkOp> LinkOp;
  std::unique_ptr<TPopUpMenuOp> PictureMenuOp;
  std::unique_ptr<TPopUpMenuOp> LinkMenuOp;
  std::unique_ptr<TPopUpMenuOp> AnchorMenuOp;
  std::unique_ptr<TZoomVImgOp> ZoomVImgOp;
  std::unique_ptr<TSlideGroupOp2> SlideGroupOp;
  std::unique_ptr<TZoomGroupOp2> ZoomGroupOp;
  std::unique_ptr<TSelectGroupOp> SelectGroupOp;
  std::unique_ptr<TPopUpMenuOp> GroupMenuOp;
  std::unique_ptr<TPainterCommandOp> PainterCommandOp;
  std::unique_ptr<TFvCommandOp> FvCommandOp;
  std::unique_ptr<TGuiOp> GuiOp;
  uint8_t LayoutMode = 1;  // 0 arranged on a grid, 1 the layout file
  TWeakRef<TFolderView2> HostView;
  bool GuiKeyDown = false;
  int32_t UntangleCursor = 0;
  std::string GraphBaseUrl;
  std::string GraphFileName;
  std::string GraphText;
  TQueldaRef LastZoomTarget;
  int32_t SweepCrossings = 0;
  bool AnimatedLinking = false;
  int32_t GridColumn = 0;
  int32_t GridRow = 0;
  int32_t GridStep = 0;
  TQueldaRef PalettePad;
  std::string FolderType;
  std::string FolderTitle;
  std::string FolderId;
  std::string FolderDescription;
  std::string GraphSourceUrl;
  std::string KeyFileName;
  TLeafTemplate KeyTable;
  std::string LayoutFileName = DefaultLayoutFileName;
  std::unique_ptr<TSlideVImgOp> SlideVImgOp;
  int32_t GridColumns = 6;
  // The zoom FitGridToScreen gave, 0 when none or when the view moved since.
  double FFittedZoom = 0;
  int32_t CellWidth = 90;
  int32_t CellHeight = 90;
  double GridOriginX = 0;
  double GridOriginY = 0;
  bool SkipHiddenFiles = true;
  TLinkedEvent OnLinked;
  TProgressEvent OnProgress;
  bool StopAdding = false;
  bool Busy = false;
  int32_t BoxWidth = 80;
  int32_t BoxHeight = 80;
  bool CameraMoving = false;
  TRectF CameraTarget;
  double Ease = 0.1;
  bool Animating = true;
  bool LinkForcesOn = true;
  bool MagnetsOn = false;
  bool CircleAttraction = false;
  int32_t SpringMode = 0;
  bool OverlapOn = true;
  std::string MoviePath;
  TRectF CaptureRect{0, 0, 719, 479};
  bool CaptureOn = false;
  TQueldaPtr Leaves;
  // Whether the last fetch of the remote graph read a graph into Leaves:
  // pruning the scene to the leaves is sound only then.
  bool GraphRead = false;
  bool ExportDepthFirst = true;
  TMessageEvent OnMessage;
  int32_t TickCount = 1000000;
  int32_t CalmSweeps = 0;
  bool ArrangedAnew = false;
  bool AnimateNewLinks = true;
  bool ForceLinkAnimation = false;
  std::string DefaultLeftCommand;
  std::string DefaultRightCommand;
  bool LowerCaseLeafNames = false;
  // Milliseconds of a steady clock, for the pace of progress reports
  // (tests replace it).
  std::function<int64_t()> ProgressClock;
  // The steps of a layout read (see LayoutReading).
  int32_t LayoutStepLines = 1000;
  int32_t LayoutStepMs = 8;
  // A tick whose step ended the read in less than this (the last few lines
  // of a usual layout) puts the layout in place at once; a longer one
  // leaves that to the next tick.
  int32_t LayoutShortStepMs = 2;
  // See LayoutPlacedOnThisTick.
  int32_t LayoutPlaceMs = 8;

private:
  // CameraTarget := Target and CameraMoving raised, when Target has a
  // positive, finite width and height; whether it was set.
  bool AimCamera(const TRectF& Target);
  // Stops the movie capture and says why, once (OnMessage and the log).
  void StopCapture(const std::string& Why);
  // The pattern the frame numbers below belong to, and the number the next
  // search for a free frame name starts from (so a long capture does not
  // test every earlier frame's name again on every tick).
  std::string FMoviePattern;
  int32_t FMovieNext = 0;
  // The number of the running PhysicsStep (0 outside one), what
  // InvalidateInStep tells the steps apart by, and the last one given.
  uint64_t FPhysicsStep = 0;
  uint64_t FPhysicsStepsRun = 0;
  // What the running step finds once for all its forces: the picture ends
  // of each link, by the link's place in the collected list (the link kept
  // to check the place), and every virtual image of the scene by control
  // group. Nothing connects, parts or leaves the scene during a step;
  // emptied when the step ends.
  using TGroupMembers = std::unordered_map<std::string_view, std::vector<TQldVirtualImg*>>;
  std::vector<TLinkEnds> FStepLinkEnds;
  // The pictures the running step moved, each once.
  std::vector<TQldVirtualImg*> FStepMoved;
  TGroupMembers FStepGroups;
  bool FStepGroupsMade = false;
  // The running step's collected list, walked once per step; its room is
  // kept between steps.
  TPhysicsItems FStepItems;
  // The places in a collected list of the pictures of each control group,
  // ascending: the step's (for its own list), made at its first use, or
  // made into Local.
  using TGroupPositions = std::unordered_map<std::string_view, std::vector<size_t>>;
  TGroupPositions FStepPositions;
  bool FStepPositionsMade = false;
  TGroupPositions& GroupPositions(const TPhysicsItems& Items, TGroupPositions& Local);
  // UntangleLinks's room for what it learns of each picture of its list.
  std::vector<int8_t> FUntangleFewEnds;
  // Cursor positions UntangleLinks tests per call on a list of N.
  static int32_t UntanglePasses(int32_t N);
  // The cursor's next place in a sweep over a list of N; a sweep that ends
  // counts as calm when it found no crossing.
  int32_t NextSweepPlace(int32_t& Cursor, int32_t N);
  // Rest: whether the running step found a crossing; the window: open, its
  // steps so far and its length, a crossing found in it, each list entry's
  // place when it opened; the last step's list length, and what the scene
  // and the switches were when the last step ended.
  struct TRestKey {
    uint64_t Scene = 0;
    uint64_t Tree = 0;
    const TQuelda* Root = nullptr;
    bool Overlap = false, Links = false, Magnets = false, Circle = false;
    int32_t SpringMode = 0;
    bool Untangle = false;
    bool operator==(const TRestKey&) const = default;
  };
  struct TRestPlace {
    const TQuelda* Item = nullptr;  // compared, never followed
    TPointF Place;
  };
  bool FStepCrossed = false;
  bool FResting = false;
  bool FRestWindowOpen = false;
  int32_t FRestWindowSteps = 0;
  int32_t FRestWindowLength = RestSteps;
  bool FRestWindowCrossed = false;
  std::vector<TRestPlace> FRestStart;
  int32_t FRestItems = 0;
  TRestKey FRestKey;
  TRestKey RestKey(bool Untangle) const;
  // At the end of a step: the window counted on, and judged when it ends.
  void NoteRest(bool Untangle) noexcept;
  // Every virtual image of the scene with a control name, by that name, in
  // tree order: the step's, made at its first use, or (outside a step)
  // made into Local.
  const TGroupMembers& GroupMembers(TGroupMembers& Local);

  // The picture under a "ZoomInQld" press: the camera's moves in turn.
  void ZoomInPress(TQuelda* Item);
  // The operation that the "FView2" command word gives Item.
  TPointingOp* OperationForCommand(const std::string& Word, TQuelda* Item);
  // Whether the floating mat may be slid and zoomed by the floater lock.
  bool FloaterUnlocked();
  // A layout being read: its text, the mat its items are read into, the
  // read (canvas/FolderView2Layout.cpp).
  struct TLayoutRead;
  // Reads FileName's text and starts its read; nil (logged, the layout
  // noted as unread) for a file without a layout block or one that cannot
  // be read.
  std::unique_ptr<TLayoutRead> StartLayoutRead(const std::string& FileName);
  // One step of Read, at most Lines lines, and with Timed for at most
  // LayoutStepMs; whether it is done.
  bool StepRead(TLayoutRead& Read, int64_t Lines, bool Timed);
  // Once done: whether all of it read cleanly (else refused, logged); the
  // read pictures then deferred, and with QueueNow those not opened yet put
  // in the cache's opening queue.
  bool ReadCleanly(TLayoutRead& Read, bool QueueNow);
  // The pictures of Items and below not opened yet into the cache's opening
  // queue, in tree order (those a request placed keep their place).
  static void QueueUnopenedPictures(TQuelda& Items);
  // Set when a tick put a read in place: a later tick queues the scene's
  // pictures, once the screen painted and so asked the cache for those it
  // shows (the cache has openings waiting), or after QueueWaitTicks ticks
  // without that.
  bool FQueueScenePictures = false;
  int32_t FQueueWaits = 0;
  static constexpr int32_t QueueWaitTicks = 4;
  bool FLayoutPlacedOnTick = false;
  // One step of the opening's read; at its end, the items in place (or the
  // folder laid out anew).
  void StepLayoutRead(int64_t Lines, bool Timed);
  void CompleteLayoutRead(TLayoutRead& Read, bool Tick);
  // The scene reset to a new floating mat, as a folder change makes it
  // (placed by the view's mode while it is still empty, so that nothing is
  // painted or invalidated item by item), then the scripts of a read mat's
  // own lines run on it (where it lies, how the screen shows it).
  void PrepareFloatingMat(const std::vector<std::string_view>& MatScripts);
  // The items of a read mat onto the floating mat, ahead of what it holds.
  void MoveReadItems(TQuelda& Mat);
  std::unique_ptr<TLayoutRead> FLayoutRead;
  // The read while a step of it runs (FLayoutRead is nil meanwhile, so that
  // whatever runs inside the step cannot free it).
  TLayoutRead* FSteppingRead = nullptr;
  // Folder/LayoutFileName; empty without a folder.
  std::string LayoutPath() const;
  // A layout that could not be read is copied to a free numbered name
  // beside it (named in the log) before the first write over it; raises
  // when the copy cannot be made.
  void KeepUnreadLayout(const std::string& FileName);
  // What a layout file was when this canvas last read or wrote it: its
  // device, inode, size and modification time, or that there was none.
  struct TLayoutStamp {
    bool Exists = false;
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0, Seconds = 0, Nanoseconds = 0;
    bool operator==(const TLayoutStamp&) const = default;
  };
  static TLayoutStamp StampOf(const std::string& FileName);
  // Remembers the layout FileName as it is now.
  void NoteLayoutStamp(const std::string& FileName);
  // When FileName changed since it was remembered and is there, copies it
  // to "<name>-conflictNNN<ext>" beside it (raising when that fails) and
  // says so.
  void KeepConflictingLayout(const std::string& FileName);
  // Keeps the link index up to date with a link CreateLink just made.
  void NoteNewLink(TQuelda* Link, uint64_t GenerationBefore);

  // Connected links "link" by the upper-cased Ids of their ends, the first
  // in tree order for each pair; good for the tree generation it was built
  // in (FindLinkByIds builds it on the second look at the same scene, and
  // CreateLink keeps it up to date).
  struct TLinkIndex {
    using TKey = std::pair<std::string, std::string>;
    struct THash {
      size_t operator()(const TKey& K) const noexcept;
    };
    static TKey KeyOf(const TQuelda* Link);
    void Add(TQuelda* Link);
    // The links of each pair (Ids upper-cased), in tree order.
    std::unordered_map<TKey, std::vector<TQueldaRef>, THash> Pairs;
    uint64_t Generation = 0;
  };
  std::unique_ptr<TLinkIndex> FLinkIndex;
  uint64_t FLinkLookGeneration = ~uint64_t{0};
  // Layouts that could not be read (normalised paths), not yet copied aside.
  std::set<std::string> FUnreadLayouts;
  // Layout files (normalised paths) as last read or written.
  std::map<std::string, TLayoutStamp> FLayoutStamps;

  // Folder/Name.
  std::string InFolder(const std::string& Name) const;
  // The key file: KeyFileName inside the folder. Empty without a folder or
  // a name, or when the name leads out of the folder (logged).
  std::string KeyFilePath() const;
  // The grid cursor at (0, 0) going right, the origin at (10, 10).
  void StartGrid();
  // StartGrid with 6 columns; when the floating mat has content, the grid
  // below it and as wide as it.
  void PrepareGridBelowContent();
  // The key file replaced by Lines (each ending CR LF), when it lies inside
  // the folder; a refusal or a failed write is logged.
  void RewriteKeyFile(const TsText& Lines);
  // The pictures and item files of the folder as the scan finds them, in
  // name order.
  std::vector<std::string> ScanFolderFiles() const;
  // Whether the scanned Name is a link that leads out of the folder (then
  // logged: such a file is left out).
  bool LeadsOutOfFolder(const std::string& Name) const;
  // Holds Busy for one arrangement; let go only by the arrangement that
  // took it (a SetFolder may have ended it meanwhile), and not at all once
  // the view is gone.
  class TBusyHold {
  public:
    explicit TBusyHold(TFolderView2& View) : FView(&View), FEpoch(View.FArrangeEpoch) { View.Busy = true; }
    ~TBusyHold() {
      TFolderView2* view = FView.Get();
      if (view && view->FArrangeEpoch == FEpoch) view->Busy = false;
    }
    TBusyHold(const TBusyHold&) = delete;
    TBusyHold& operator=(const TBusyHold&) = delete;

  private:
    TWeakRef<TFolderView2> FView;
    uint64_t FEpoch = 0;
  };
  // What an arrangement that lets other code run checks afterwards: it ends
  // when the folder, the scene or this count changed (SetFolder counts).
  struct TArrangeStamp {
    std::string Folder;
    TQueldaRef Mat;
    uint64_t Epoch = 0;
  };
  TArrangeStamp ArrangeStamp() const;
  // An animated link waiting for the camera, and how far its flight went.
  struct TLinkFlight {
    enum TStage : uint8_t { AimFrom, ToFrom, Settle, AimTo, ToTo };
    TQueldaRef From;
    TQueldaRef To;
    TStage Stage = AimFrom;
    int32_t Rounds = 0;  // camera steps toward the present end, or physics steps while settling
  };
  std::deque<TLinkFlight> FLinkFlights;
  // PruneToLeaves asked for while the graph was being fetched: done once
  // the reply is read as a graph.
  bool FPruneOnRead = false;
  // The pruning itself, against the leaf container as it is.
  void PruneScene();
  // The growth's walk: the leaf it last reached, the leaf whose picture
  // LeafFetch fetches, and what that fetch was started for (its reply
  // counts only while the folder is the same).
  TQueldaRef FGrowLeaf;
  struct TLeafFetchFor {
    TQueldaRef Leaf;
    std::string Folder, Name, Temp;
    bool Force = false;
    bool Replaced = false;  // the walk's mark when the fetch started
  };
  TLeafFetchFor FLeafFetchFor;
  // The fetch of Folder/Name into its hidden temporary file started on a
  // worker, which also reads what came as a picture; nil (logged) for a
  // name that is no picture's or without a folder.
  std::unique_ptr<QldIo::TFetchTask> StartLeafDownload(const std::string& Name, std::string& Temp);
  // The reply of such a fetch, done: the picture put in its place when it
  // came whole and reads as one; the temporary file gone in every case.
  // Whether the folder got the picture.
  bool StoreLeafDownload(QldIo::TFetchTask& Task, const std::string& Name, const std::string& Temp);
  // The reply of LeafFetch taken (it is done): the picture placed for its
  // leaf, or dropped when the folder or the leaf went meanwhile. Replaced
  // := the walk's mark when it started; the placed picture or nil.
  TQuelda* TakeLeafFetch(bool& Replaced);
  // LeafFetch dropped unread, its temporary file gone.
  void DropLeafFetch();
  // The leaf's picture item after a fetch that Downloaded or none: the
  // picture item of the folder's file (AddPictureItem) with the leaf's
  // creation time and key text, linked from the leaf's sources as the
  // container links them. Nil when the file is no picture or missing,
  // while StopAdding, and when a forced fetch failed (the old file's item
  // then stays, unlinked).
  TQuelda* PlaceLeafPicture(TQuelda* Leaf, bool Force, bool Downloaded);
  // What the graph fetch under way was started for: its reply counts only
  // while both still hold.
  std::string FGraphFetchFolder;
  std::string FGraphFetchSource;
  // The reply text read as a graph, or the local copy when it is none.
  bool ReadGraphReply(QldIo::TFetchTask::TReply& Reply, const std::string& Url);
  // One step of the first flight; false when none is left (or the view went).
  bool StepLinkFlight();
  // One camera step toward Item's neighbourhood within a flight; false once
  // the camera arrived (or gave up, or Item or the view went).
  bool FlightStep(TLinkFlight& Flight, const TQueldaRef& Item);
  // The eased step toward CameraTarget.
  void MoveCamera();
  // While it lives, the deferred pictures under Root draw with the cache's
  // waiting request (an output render); then they are deferred again.
  class TWaitingPictures {
  public:
    explicit TWaitingPictures(TQuelda* Root);
    ~TWaitingPictures();
    TWaitingPictures(const TWaitingPictures&) = delete;
    TWaitingPictures& operator=(const TWaitingPictures&) = delete;

  private:
    std::vector<TQueldaRef> FPictures;
  };
  // Holds the screen's updates while items are added one by one, so the
  // batch paints once (TOnScreen::UpdateHolds).
  class TUpdateHold {
  public:
    explicit TUpdateHold(TOnScreen& Screen) : FScreen(&Screen) { ++Screen.UpdateHolds; }
    ~TUpdateHold() {
      if (TOnScreen* screen = FScreen.Get()) --screen->UpdateHolds;
    }
    TUpdateHold(const TUpdateHold&) = delete;
    TUpdateHold& operator=(const TUpdateHold&) = delete;

  private:
    TWeakRef<TOnScreen> FScreen;
  };
  bool StillArranging(const TArrangeStamp& Stamp) const;
  uint64_t FArrangeEpoch = 0;

  // A picture item "imgfile" of the scene with its rectangle in the image
  // map's picture.
  struct TImageMapPicture {
    TQuelda* Item = nullptr;
    std::string Id;
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  };
  // The image map's picture (nil when there is none to make) and the
  // picture items of the whole scene, the last in pre-order first; a
  // picture without an Id (no file name that a page could link) is left
  // off the map.
  struct TImageMapRender {
    std::unique_ptr<TPixelMapRGB> Picture;
    std::vector<TImageMapPicture> Pictures;
  };
  TImageMapRender RenderImageMap(const TRectF& ImageRect, const std::string& FitKeyword, const TRectF& TrimRect);

  // Picture items by Id, for GetLinkedFiles.
  std::unique_ptr<PictureOps::TPictureIdIndex> FPictureIds;
};
