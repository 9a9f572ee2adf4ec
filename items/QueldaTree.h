#pragma once
// TQuelda: the item. Every visible thing of the program (a mat, a picture, a
// cel, a link arrow, a virtual image, a pad, an icon) is a TQuelda or a
// subclass, held in a tree.
//
// How to write an item class
// --------------------------
// 1. Derive, inherit the constructor, give field defaults in the class body:
//
//      class TQldMat : public TQuelda {
//      public:
//        using TQuelda::TQuelda;
//        static constexpr std::string_view StaticKind() { return "QldMat"; }
//        std::string_view ClassKind() const override { return StaticKind(); }
//        void Create() override;                      // second phase, below
//        void ParseStatement(std::string& Statement) override;
//        std::string GetScript() override;
//        int32_t Margin = 4;
//      };
//
// 2. Two-phase construction. The C++ constructor only sets fields; it cannot
//    reach overrides. Everything that calls virtual slots goes into the slot
//    Create(), which runs once right after construction and always calls the
//    inherited Create() first:
//
//      void TQldMat::Create() { TQuelda::Create(); SetColor(0x404040); }
//
//    Items are therefore never made with new or on the stack, only through
//    the factories, which run both phases:
//      TQuelda::New<TQldMat>()                  free-standing, in a TQueldaPtr
//      Parent->NewChild<TQldMat>("name(m);")     appended as last child, script run
//      TQuelda::FindClass("QldMat").New()        by kind word (tree text)
//    The constructor takes a TCreateKey that only TQuelda can make, so
//    `using TQuelda::TQuelda;` is all a subclass writes.
//
// 3. Ownership. Every item owns its children (FirstChild and their siblings),
//    its attribute list and its graph node. A free-standing root is owned by
//    whoever holds it, normally a TQueldaPtr, whose deleter frees the whole
//    tree leaves first. Inside a tree, remove items with DeleteItem (or
//    Free, which refuses an item that still has children with EQuelde
//    "have children error" before anything is freed). Unlink hands the item
//    back to the caller, who links it elsewhere or deletes it.
//
// 4. Script statements. ParseStatement receives one statement; call the
//    inherited ParseStatement first and try your own keywords only while the
//    statement is not empty; clear it when you consume it:
//
//      void TQldMat::ParseStatement(std::string& S) {
//        TQuelda::ParseStatement(S);
//        if (S.empty()) return;
//        std::string a[1];
//        if (QueldeLow::ParseCall("margin", 1, S, a)) {
//          Margin = QueldeLow::StrToIntDef(a[0], 4);
//          S.clear();
//        }
//      }
//
//    GetScript writes the inherited statements first, then its own with
//    QueldeLow::FormatCall; string values go through Quelda::QuotedArg /
//    Quelda::BareArg so that a value that could not be read back raises
//    instead of corrupting the file. String arguments read in
//    ParseStatement go through Quelda::QuotedValue / Quelda::BareValue, which
//    refuse (raise) what the writer could not write back: whatever loads
//    then saves. Readers of files run scripts inside a Quelda::TScriptFaults,
//    so such a refusal costs only its statement.
//
// 5. Registering a kind. Each item unit has a registration routine called
//    once at start-up, in unit order, after TQuelda::ResetRegistry():
//      TQuelda::RegisterClass<TQldMat>();
//    Only registered kinds can be named by tree text and item files.
//
// The slots below keep the names of the program's design. Geometry, moves
// and invalidation live in items/QueldaGeometry.cpp, the draw ring and the
// painting passes in items/QueldaDraw.cpp, the screen side in
// items/OnScreen.cpp; slots of pointing have minimal defaults until that
// part is built.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Color.h"
#include "foundation/QueldeGeometry.h"
#include "foundation/QueldeText.h"
#include "foundation/nodesys.h"
#include "items/ItemEvent.h"
#include "items/QueldaAttributes.h"
#include "items/QueldaPointing.h"
#include "items/QueldaScript.h"
#include "items/QueldaWeakRef.h"
#include "items/SparseText.h"

class TQuelda;
class TQldNode;
class TOnScreen;
class TPixelMapRGB;
class TPixelMapARGB;
class TQueldaClass;
struct TSampleBlock;
struct TWorldSamples;

using TQlds = std::vector<TQuelda*>;
// A handle on an item that reads nil once the item is freed (see
// items/QueldaWeakRef.h): for code that calls handlers which may free the
// item it works on, and for references kept across events (menus, timers).
using TQueldaRef = TWeakRef<TQuelda>;

// Frees a whole tree, leaves first; never raises.
struct TQueldaDeleter {
  void operator()(TQuelda* Item) const noexcept;
};
template <typename T = TQuelda>
using TQueldaPtrOf = std::unique_ptr<T, TQueldaDeleter>;
using TQueldaPtr = TQueldaPtrOf<TQuelda>;

// The argument of HandleMessage: two strings and an object.
struct TQldMessage {
  std::string Text1;
  std::string Text2;
  void* Obj = nullptr;
};

using TQldNotifyEvent = std::function<void(TQuelda* Sender)>;
using TQldPointingEvent = std::function<void(TQuelda* Sender, TPoint Pt, TPointF PtF, TPointingMsg* Msg)>;
using TQldAcceptPointingEvent = std::function<bool(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg)>;
using TQldRefusePointingEvent = std::function<bool(TQuelda* Sender)>;
using TQldProgressEvent = std::function<void(int32_t Position, int32_t Total)>;

// The cursor of one read of item-tree text. Every read makes its own, so no
// reference of a read outlives it.
struct TTreeReader {
  // Blocks nested deeper than this below the item read into are skipped
  // (logged); the rest of the text still reads.
  static constexpr int32_t MaxDepth = 1000;

  TQuelda* Current = nullptr;  // receives new children; nil: the top level
  TQuelda* Last = nullptr;     // the item of the last item line
  int32_t CurrentDepth = 0;    // levels of Current below the item read into
  int32_t LastDepth = 0;
  int32_t Skipping = 0;        // open blocks being skipped past MaxDepth
  int64_t SkippedLines = 0;    // item lines dropped with them
  // A line of an unknown kind word, with the block that follows it, becomes
  // a TQldKeptText of the current item rather than being skipped.
  bool KeepUnknown = false;
};

class TQuelda : public TGraphOwner, public TWeakTarget<TQuelda> {
  class TCreateKeyTag {};

  // The tree links come first of the fields, in the item's first bytes
  // with its type: a walk of a large tree reads little else of most items.
  TQuelda* FParent = nullptr;
  TQuelda* FFirstChild = nullptr;
  TQuelda* FLastChild = nullptr;  // kept so that appending costs nothing
  TQuelda* FPrevSibling = nullptr;
  TQuelda* FNextSibling = nullptr;

public:
  // Only TQuelda makes these; see "Two-phase construction" above.
  class TCreateKey {
    friend class TQuelda;
    explicit TCreateKey(TCreateKeyTag) {}
  };

  explicit TQuelda(TCreateKey);
  TQuelda(const TQuelda&) = delete;
  TQuelda& operator=(const TQuelda&) = delete;

  // ---- Factories (both construction phases) ------------------------------
  template <typename T = TQuelda>
  static TQueldaPtrOf<T> New() {
    TQueldaPtrOf<T> item(new T(TCreateKey(TCreateKeyTag{})));
    item->Create();
    return item;
  }
  // A new item of ItemClass appended as the last child, then its
  // SetScript(Script) (so its parent, and through it GetFolder, is known
  // while the script runs).
  virtual TQuelda* NewChild(const TQueldaClass& ItemClass, std::string_view Script);
  // (A class that overrides NewChild adds `using TQuelda::NewChild;` to
  // keep this form visible.)
  template <typename T>
  T* NewChild(std::string_view Script = {});

  // ---- Class registry --------------------------------------------------------
  static constexpr std::string_view StaticKind() { return "Quelde"; }
  // Appends the class to the registry (no duplicate check).
  static void RegisterClass(const TQueldaClass& ItemClass);
  template <typename T>
  static void RegisterClass();
  // The first registered class whose kind word equals Kind ignoring case;
  // TNullClass when none.
  static const TQueldaClass& FindClass(std::string_view Kind);
  // Empties the registry and registers TQuelda (start-up, tests).
  static void ResetRegistry();
  static std::vector<const TQueldaClass*> RegisteredClasses();

  // ---- Virtual slots ---------------------------------------------------------
  virtual void SetVisible(bool Value);
  virtual bool IsVisible() const;
  virtual void DoPress();
  virtual void SetId(const std::string& Value);
  virtual std::string GetId() const;
  virtual std::string GetFileName() const;
  virtual void SetFileName(const std::string& Value);
  // The folder of this item, or of its nearest ancestor that has one.
  virtual const std::string& GetFolder() const;
  virtual void SetFolder(const std::string& Value);
  virtual void TreeLoaded(TQuelda* Root);
  virtual void SetDown(bool Value);
  virtual void SetCreationTime(const std::string& Value);
  virtual std::string GetCreationTime() const;
  virtual std::string_view ClassKind() const { return StaticKind(); }
  virtual void Create();
  virtual void ParseStatement(std::string& Statement);
  virtual std::string GetScript();
  virtual void Flush(const std::string& FileName);
  virtual void Loaded();
  // One line of tree text, read at Reader's cursor.
  virtual void ParseTreeLine(TTreeReader& Reader, std::string_view Line);
  virtual void SetPosF(double X, double Y);
  virtual void PlaceAfterPrevF(double DX, double DY);
  virtual void PlaceAfterPrev(int32_t DX, int32_t DY);
  virtual void SetSize(int32_t W, int32_t H);
  virtual void SetSizeF(double W, double H);
  virtual TRectF GetLocalBoundsF() const;
  virtual void SetLocalBoundsF(const TRectF& R);
  virtual void SetSelected(bool Value);
  virtual bool HandleMessage(TQldMessage& Msg);
  virtual void Invalidate();
  virtual void MoveTo(int32_t X, int32_t Y);
  virtual void MoveToF(double X, double Y);
  virtual void MoveBy(int32_t DX, int32_t DY);
  virtual void MoveByF(double DX, double DY);
  virtual void Offset(int32_t DX, int32_t DY);
  virtual void OffsetF(double DX, double DY);
  virtual void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                      TPixelMapRGB* Target);
  virtual void DrawTransformed(TPointF Offset, TRectF LocalRect, double Zoom, TPixelMapRGB* Target,
                               int32_t Draft, double Ratio);
  virtual void DrawToARGB(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                          TPixelMapARGB* Target);
  virtual void AttachScreen(TOnScreen* AScreen);
  virtual void DetachScreen();
  virtual void FitToScreen();
  virtual void FitScreen();
  virtual void ResetDrawList();
  virtual void AddToDrawList(TQuelda* Item);
  virtual void CollectDrawList(TQuelda* Ring, const TRectF& Rect);
  // Builds the draw ring of this item's tree; the ring built last is kept
  // as long as no scene or tree change happened and no other ring was made.
  virtual void BuildDrawList(const TRectF& Rect);
  virtual bool CoversRect(const TRect& R);
  virtual void Changed();
  virtual void Refresh();
  virtual void RefreshWithLinks();
  virtual bool AcceptsPointing(TPointF PtF, TPointingMsg* Msg);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void Redraw();
  virtual void HandlePointing(TPointingMsg* Msg);
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromResource(const std::string& Name);
  virtual void ApplyDescription();
  // One timer step of the item; true lets StepTree go on below it. The
  // base does nothing, answers true and marks the item as one that StepTree
  // need not visit again (an override never calls it).
  virtual bool Step();
  // After the design's slots: the world-scale pass of a reduced view, which
  // paints only the world pixels the screen samples (items/WorldSamples.h).
  // The default paints through DrawTo and is exact for any DrawTo whose
  // pixel depends only on its own position; a plain TQuelda fills directly.
  virtual void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target);
  // Runs once as the item is freed, while it is still whole: before its
  // node is disconnected and before handles on it read nil. A class that
  // holds graph connectors of its own (a link) detaches them here, so that
  // the handlers at their other ends meet the item as it was. A fault is
  // logged and the item goes all the same. Nothing in the base.
  virtual void BeforeDestruction();

  // ---- Tree links and queries ------------------------------------------------
  TQuelda* Parent() const { return FParent; }
  TQuelda* FirstChild() const { return FFirstChild; }
  TQuelda* GetFirstChild() const { return FFirstChild; }
  TQuelda* LastChild() const { return FLastChild; }
  TQuelda* PrevSibling() const { return FPrevSibling; }
  TQuelda* NextSibling() const { return FNextSibling; }
  TQuelda* Root();
  TQuelda* FirstSibling();
  TQuelda* LastSibling();
  int32_t SiblingCount() const;
  // The first sibling for N = 0, else the N-th item after it; nil outside.
  TQuelda* GetSibling(int32_t N);
  TQlds GetSiblings();
  // An item never goes inside itself: AddChild, AppendSibling, InsertAfter
  // and MoveAfter raise EQuelde, before anything changes, when the new place
  // is the item itself or lies in its subtree.
  //
  // Appends Item (free-standing) as the last child; the tree owns it then
  // (when refused, Item keeps it).
  void AddChild(TQuelda* Item);
  template <typename T>
  T* AddChild(TQueldaPtrOf<T>&& Item) {
    AddChild(Item.get());
    return Item.release();
  }
  void AppendSibling(TQuelda* Item);
  // Links Item (free-standing) right after After, under After's parent;
  // nothing when Item is After.
  void InsertAfter(TQuelda* Item, TQuelda* After);
  // Takes the item out of its sibling list; it becomes free-standing and its
  // caller's to keep or delete.
  void Unlink();
  // Unlink, then InsertAfter Sibling; nothing when Sibling is the item.
  void MoveAfter(TQuelda* Sibling);
  // 0 when the item is Ancestor or has no parent, else the parent's + 1.
  int32_t Depth(const TQuelda* Ancestor) const;
  // Pre-order index into the subtree, the item itself being 0.
  TQuelda* GetDescendant(int32_t Index);
  int32_t DescendantCount() const;
  TQlds GetTreeItems();
  // The item after Item in a pre-order walk of this item's subtree; nil at
  // the end.
  TQuelda* NextInTree(const TQuelda* Item) const;
  void ForEachInTree(const std::function<void(TQuelda*)>& Callback);
  // Descends below an item only when Callback answered true for it.
  void ForEachInTreeWhile(const std::function<bool(TQuelda*)>& Callback);
  static void AppendItem(TQuelda* Item, TQlds& List) { List.push_back(Item); }
  static bool ItemsContain(const TQlds& List, const TQuelda* Item);

  // ---- Geometry (items/QueldaGeometry.cpp) -------------------------------------
  // Position and size are in the parent's coordinates; the item's own
  // coordinates start at its top-left corner. Integer views floor the
  // doubles; integer sums saturate instead of overflowing.
  int32_t GetLeft() const;
  int32_t GetTop() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetMaxX() const;
  int32_t GetMaxY() const;
  void SetLeft(int32_t Value) {
    X = Value;
    SceneChanged();
  }
  void SetTop(int32_t Value) {
    Y = Value;
    SceneChanged();
  }
  void SetWidth(int32_t Value) {
    W = Value;
    SceneChanged();
  }
  void SetHeight(int32_t Value) {
    H = Value;
    SceneChanged();
  }
  TPoint GetPos() const { return TPoint{GetLeft(), GetTop()}; }
  TPointF GetPosF() const { return TPointF{X, Y}; }
  TRect GetLocalRect() const;     // (0, 0, MaxX, MaxY)
  TRectF GetOwnBoundsF() const;   // (0, 0, W, H), not floored
  TRectF GetBoundsInParentF() const;
  TRect GetBoundsRect() const;
  TRectF GetBoundsRectF() const;
  void SetBoundsRectF(const TRectF& R);
  // The parent's local bounds in this item's coordinates; own bounds at a root.
  TRectF GetParentBoundsF() const;
  TPoint PointToParent(TPoint Pt) const;
  TPointF PointFToParent(TPointF Pt) const;
  TRect RectToParent(const TRect& R) const;
  TRectF RectFToParent(const TRectF& R) const;
  // Sum of the positions of the item and its ancestors, the root excluded.
  TPoint AbsPos() const { return PosIn(nullptr); }
  TPointF AbsPosF() const { return PosInF(nullptr); }
  // A point of From's coordinates in this item's (From nil: the root's).
  TPoint MapPoint(TPoint Pt, const TQuelda* From) const;
  TPointF MapPointF(TPointF Pt, const TQuelda* From) const;
  TRect MapRect(const TRect& R, const TQuelda* From) const;
  TRectF MapRectF(const TRectF& R, const TQuelda* From) const;
  // Sum of the positions below Ancestor; (0, 0) for Ancestor and for a root.
  TPoint PosIn(const TQuelda* Ancestor) const;
  TPointF PosInF(const TQuelda* Ancestor) const;
  TRect RectIn(const TQuelda* Ancestor) const;
  TRectF BoundsInF(const TQuelda* Ancestor) const;
  // The local bounds placed at Pos, the item's PosInF for some ancestor:
  // that BoundsInF without the walk up the tree again.
  TRectF BoundsAtF(TPointF Pos) const;
  // Local bounds united with those of every visible, not excluded item met
  // by the walk from this item (into children of visible items, on to the
  // following siblings of every item met).
  TRectF GetTreeBoundsF() const;
  // The same walk from the first child; false when nothing contributes.
  bool GetChildrenBoundsF(TRectF& R) const;

  // ---- Invalidation (items/QueldaGeometry.cpp) ---------------------------------
  // Each climbs to the root; every item on the way that roots a screen
  // passes the area, in its parent's coordinates, to that screen.
  void InvalidateRectF(const TRectF& R);
  void InvalidateRect(const TRect& R);
  void InvalidatePoint(TPoint Pt);
  void InvalidatePointF(TPointF Pt);
  // Invalidate on the item and its whole subtree, then on the link items at
  // its node.
  void InvalidateWithLinks();
  // Step on the subtree in pre-order, below an item only when it answered
  // true; the answer of the item's own Step. Items whose Step does nothing
  // are visited once: afterwards the walk passes them by, and a subtree of
  // such items costs nothing, so a scene at rest steps at no cost.
  bool StepTree();

  // ---- Draw ring and painting (items/QueldaDraw.cpp) ---------------------------
  // Links Item into this ring before the first member (from DrawNext on)
  // whose z is not greater than Item's.
  void InsertByZOrder(TQuelda* Item);
  // The world-scale pass over an inclusive world rectangle into Target, which
  // the first PrepareTarget member prepares: Rect's bounds (memory Target
  // holds of that size is kept) and the map's colour over it. True when a
  // member prepared it; else Target is left as it came.
  bool PaintDrawList(const TRect& Rect, TPixelMapRGB& Target);
  // The same where only the pixels of Read (inside Rect) will be looked at.
  // Both leave out the members whose pixels there an opaque member above
  // paints over (items/QueldaDraw.cpp), so the rest of Rect may miss what
  // they would have painted.
  bool PaintDrawList(const TRect& Rect, const TRect& Read, TPixelMapRGB& Target);
  // The same pass over only the world pixels that Target names; the ring
  // must have been built (BuildDrawList) on this item.
  void PaintDrawListSampled(TWorldSamples& Target);
  // The screen-resolution pass of the ScreenPass members.
  void PaintTransformedList(const TRectF& ViewRect, TPixelMapRGB& Target, double Zoom, int32_t Draft);
  // Round(GetOpacity x 255) as a byte (clamped), the alpha of DrawTo.
  uint8_t GetAlpha() const;

  // ---- Finding and naming ------------------------------------------------------
  // First descendant (pre-order, the item itself excluded) with this exact
  // Name.
  TQuelda* FindByName(std::string_view AName);
  // First descendant whose GetId is AId exactly, else the first whose GetId
  // equals AId ignoring case (names that differ only in case are different
  // files, and the exact one wins); nil for "".
  // While TreeLoaded runs after ParseTreeLines, the root answers from an
  // index built once; change Ids there through SetId (which keeps it right).
  TQuelda* FindById(std::string_view AId);
  // FindById through the index of the subtree's Ids whatever IndexIds says:
  // built on the first look after the tree changed, so that a run of looks
  // between changes costs one walk (the canvas looks up both ends of every
  // link it makes by Id).
  TQuelda* FindByIdIndexed(std::string_view AId);
  // Keeps that index good across the one change of the tree since
  // GenerationBefore that the caller vouches for: Item, new and without
  // children, linked in below this item. An item without an Id changes no
  // answer; any other leaves the index to be built again.
  void KeepIdIndexAfterAdding(const TQuelda* Item, uint64_t GenerationBefore);
  // Prefix + (largest number after Prefix among the subtree's Ids + 1),
  // zero-padded to Digits places.
  std::string NextId(std::string_view Prefix, int32_t Digits);
  // Prefix + Counter (padded) for the first Counter that no descendant uses;
  // Counter ends one past it.
  std::string MakeUniqueId(std::string_view Prefix, int32_t Digits, int32_t& Counter);
  // The item of the subtree whose Id starts with Prefix and is greatest in
  // plain string order (an Id equal to Prefix does not count).
  TQuelda* FindLastWithPrefix(std::string_view Prefix, bool VisibleOnly);

  // ---- Buttons and groups --------------------------------------------------------
  void ReleaseGroup(std::string_view AGroup);
  TQuelda* FindDownInGroup(std::string_view AGroup);
  TQuelda* FindFirstInGroup(std::string_view AGroup);
  void SetCurrentItem(TQuelda* Item);

  // ---- Colours, opacities, z order ------------------------------------------------
  void SetColor(TColor Value);
  void SetFaceColor(TColor Value);
  void SetLineColor(TColor Value);
  void SetOpacity(float Value);
  void SetFaceOpacity(float Value);
  void SetLineOpacity(float Value);
  void SetInkDensity(float Value);
  void SetZOrder(double Value);
  // PaintZ := Value (-1: none); a value that is not finite is kept out.
  void SetPaintZ(double Value);
  // Own value when not negative, else the parent's, else 1 at the root.
  float GetOpacity() const;
  float GetFaceOpacity() const;
  float GetLineOpacity() const;
  float GetInkDensity() const;
  // ZOrder when set, else the parent's + ZStep; 0 at the root.
  double GetZOrder() const;
  double GetPaintZ() const;
  // Opacity := Value (not marked as set), visible while above 0.
  void FadeTo(float Value);

  // ---- Pointing operations and hover -------------------------------------------------
  void SetPrimaryOp(TPointingOp* Op);
  void SetSecondaryOp(TPointingOp* Op);
  void SetOps(TPointingOp* Primary, TPointingOp* Secondary);
  bool HasPointingHandlers() const;
  // Enter: EnterOp of the primary operation (else of the secondary), then
  // OnEnter (else MouseEnter); leaving likewise; then Hover := Enter.
  // Stops once a handler frees the item.
  void SetHover(bool Enter);
  // An OnAcceptPointing handler that takes every message.
  static bool AcceptAlways(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg);
  // Offers Msg to the secondary operation, then (when that did not take
  // it) to the primary one: press, drag with its button, release. Pt and
  // PtF are item-local.
  void DispatchToOps(TPoint Pt, TPointF PtF, TPointingMsg* Msg);

  // ---- Hit test (items/QueldaHitTest.cpp) ----------------------------------------------
  // Called on a root with a point of its coordinates: among the visible
  // items of its tree (an invisible item hides its subtree) whose
  // BoundsInF(root) hold the point (edges included) and whose
  // AcceptsPointing takes it, the one with the highest GetPaintZ, the later
  // in pre-order on ties; the root when there is none. Answers from an index
  // of the tree once the scene has stood still between two calls, so a
  // pointer moving over a still scene costs little whatever its size; the
  // index follows every change that SceneChanged counts. AcceptsPointing is
  // asked of the candidates from the top down, until one takes the point.
  TQuelda* HitTest(TPointF PtF, TPointingMsg* Msg);

  // ---- Scene changes -------------------------------------------------------------------
  // Counts every change of what the pointer can hit: tree links, position,
  // size, visibility and z. The setters count their own changes. Code that
  // writes X, Y, W, H, Visible, ZOrder, ZStep or PaintZ directly, and a
  // class whose GetLocalBoundsF or IsVisible answers from data of its own,
  // calls SceneChanged after such a change. (The test build checks every
  // indexed hit test against the tree and stops on a change that was not
  // counted.)
  static void SceneChanged() noexcept { ++FSceneGeneration; }
  static uint64_t SceneGeneration() noexcept { return FSceneGeneration; }
  // Counts the changes of every tree: items linked in or out, and SetId,
  // SetFileName and SetFolder (what an index of Ids depends on; a kind whose
  // Id comes from elsewhere calls SetFileName when it changes). Main thread
  // only.
  static uint64_t TreeGeneration() noexcept { return FTreeGeneration; }

  // ---- Links through the node --------------------------------------------------------
  // Owner items of the connectors at this item's node, newest first.
  TQlds GetLinks() const;
  // The item at the other end of each of those connectors.
  TQlds GetNeighbours() const;

  // ---- Descriptions ------------------------------------------------------------------
  void LoadDescriptionBeside();
  void LoadDescription();
  // The file statement's way into an item file (Quelda::ReadItemFile) of
  // this item's own kind: its default script runs on the item, which then
  // keeps the item file as its file, and its description is read from it.
  // So an item that a folder's item file made comes back with its state
  // from a layout. False, and nothing done, for any other file.
  bool ApplyItemFile(const std::string& Path);
  std::string GetDescriptionTag(std::string_view Tag) const;
  // The same section as a view into Description (valid until it changes).
  std::string_view DescriptionSection(std::string_view Tag) const;
  std::string GetDescriptionValue(std::string_view Section, std::string_view Key) const;

  // ---- Scripts -------------------------------------------------------------------------
  void SetScript(std::string_view Script);
  // The statement of GetScript with this keyword, ";" included; "" when none.
  std::string FindStatement(std::string_view Keyword);
  std::string GetTreeLine();

  // ---- Tree text -----------------------------------------------------------------------
  // Reads Lines into the item and its subtree, then calls TreeLoaded on
  // every item. A text is outside input: a statement or a TreeLoaded that
  // raises, or blocks nested past TTreeReader::MaxDepth, are logged (naming
  // Source and the line) and skipped, and the rest still reads. True when
  // nothing was skipped.
  // With KeepUnknown, a line whose kind word names no registered class is
  // kept with its block as a TQldKeptText (see TTreeReader); without, it is
  // skipped.
  bool ParseTreeLines(const TsText& Lines, std::string_view Source = "item tree text", bool KeepUnknown = false);
  // The same on a whole text, its lines taken one at a time as they are
  // read: a text of many short lines costs no list of them.
  bool ParseTreeText(std::string_view Text, std::string_view Source = "item tree text", bool KeepUnknown = false);
  // The subtree as tree text, the item at depth 0. Only valid UTF-8 is
  // written. Items below this one for which LeaveOut answers true are left
  // out with their subtrees (a parent left with no child gets no braces).
  using TLeaveOut = std::function<bool(const TQuelda&)>;
  void GetTreeLines(TsText& Lines, const TLeaveOut& LeaveOut = {});
  // Raises EInOutError when the file cannot be written.
  void SaveTreeToFile(const std::string& AFileName);
  // Raises EInOutError when the file cannot be read, before the tree
  // changes; else ParseTreeLines, whose answer it gives.
  bool LoadTreeFromFile(const std::string& AFileName);
  // A free-standing item built from Lines (nil when no item line was read),
  // read as tolerantly as ParseTreeLines. A text with more than one
  // top-level item frees all it read and raises EQuelde "have children
  // error". TreeLoaded is not called.
  static TQueldaPtr ParseTree(const TsText& Lines);

  // ---- Removal -------------------------------------------------------------------------
  // Frees every descendant, leaves first, each after its screen references
  // are released.
  void DeleteChildren();
  // Nothing for nil; else its children, Unlink, release, free.
  static void DeleteItem(TQuelda* Item);
  // Frees this item; EQuelde "have children error" (nothing freed) when it
  // still has children.
  void Free();

  // ---- Fields --------------------------------------------------------------------------
  // The texts most items leave empty (file name and folder, creation and
  // export times, group, description, uid) are TSparseText: a pointer
  // while empty.
  std::string Name;
  std::string Id;
  double Y = 0;
  double X = 0;
  double W = 0;
  double H = 0;
  bool Visible = false;
  bool Selected = false;
  float InkDensity = -1.0f;
  float Opacity = -1.0f;
  TColor Color = 0;
  TColor FaceColor = 0x777777;
  TColor LineColor = 0xFFFFFF;
  float FaceOpacity = 1.0f;
  float LineOpacity = 1.0f;
  // Scratch of a hit test run from this item as root.
  TPointF HitPointF;
  TPointingMsg* HitMsg = nullptr;
  TQuelda* HitItem = nullptr;
  double ZOrder = 0;
  double PaintZ = -1.0;  // -1: none, GetZOrder applies
  bool ColorSet = false;
  bool FaceColorSet = false;
  bool LineColorSet = false;
  bool OpacitySet = false;
  bool InkDensitySet = false;
  bool ZOrderSet = false;
  // The flags below sit with those above, so that they pack together.
  bool PosFSeen = false;
  bool Down = false;
  bool PrepareTarget = true;
  bool Grown = false;
  uint8_t BtnMode = 0;  // 0 single, 1 alt, 2 radio
  bool GrabsPointer = false;
  bool Confine = false;
  bool RefusePointing = false;
  bool Hover = false;
  bool IsCurrent = false;
  bool Active = false;
  bool ScreenPass = false;
  bool Anchored = false;
  bool ExcludeFromBounds = false;
  TItemEvent<void(TQuelda*, TPoint, TPointF, TPointingMsg*)> OnPointing;
  TItemEvent<void(TQuelda*)> OnEnter;
  TItemEvent<void(TQuelda*)> OnLeave;
  TItemEvent<bool(TQuelda*, TPointF, TPointingMsg*)> OnAcceptPointing;
  TItemEvent<bool(TQuelda*)> OnRefusePointing;
  // Not owned; read nil once the operation is freed.
  TWeakRef<TPointingOp> PrimaryOp;
  TWeakRef<TPointingOp> SecondaryOp;
  TItemEvent<void(TQuelda*)> OnSelect;
  TSparseText CreationTime;
  TSparseText FileName;
  TSparseText Folder;  // with a trailing "/" when not empty
  TQuelda* DrawNext = nullptr;
  TQuelda* DrawPrev = nullptr;
  TOnScreen* Screen = nullptr;  // set only on the root of a screen
  TSparseText ExportTime;
  int32_t ExportDepth = 0;
  TAtrb Atrb;
  TSparseText Group;
  TSparseText Description;
  TWeakRef<TPointingMsg> CaptureMsg;  // reads nil once the message is freed
  TPoint PressPoint;
  TPointF PressPointF;
  TItemEvent<void(TQuelda*)> OnPress;
  TOnScreen* HoverScreen = nullptr;
  double ZStep = 0.01;
  std::unique_ptr<TQldNode> Node;
  TItemEvent<void(int32_t, int32_t)> OnProgress;
  TSparseText Uid;
  // The screen whose view target this item is; the item clears that
  // screen's view target when it is freed (TOnScreen::SetViewTarget).
  TOnScreen* ViewTargetOf = nullptr;

protected:
  // Whether GetScript writes the size after the file statement instead of
  // before it: a kind whose file replaces what a size gave answers true
  // when it was sized after its file was read, so that its script reads
  // back as it stands. Asked after the file statement's flush. False here.
  virtual bool SizedAfterFile() const { return false; }
  // Items are freed through TQueldaDeleter, DeleteItem, DeleteChildren or
  // Free, never with delete.
  ~TQuelda() override;
  friend struct TQueldaDeleter;

private:
  // Forgets hover and capture that point at this item.
  void ReleaseScreenReferences() noexcept;
  // Frees an item already taken out of its tree, children first, without
  // recursion.
  static void FreeSubtree(TQuelda* Item) noexcept;
  // Frees one item without children; handlers that fail are logged.
  static void FreeLeaf(TQuelda* Item) noexcept;
  // EQuelde when Place is Item or lies in Item's subtree.
  static void RefuseCycle(const TQuelda* Item, const TQuelda* Place);
  std::string FileStatement();
  // Reads tree text into an item, in steps (items/QueldaTreeRead.h); the
  // Id index below is its.
  friend class TTreeRead;

  // While the TreeLoaded pass of ParseTreeLines runs, FindById on the item
  // it runs on answers from an index of Ids built once (and again after any
  // change of the tree, SetId or SetFileName), instead of walking the tree
  // for every call.
  struct TIdIndex;
  void IndexIds(bool On) noexcept;
  // IndexIds(true) with the index built at once, in the walk that counts
  // the subtree (the item included), which it answers: the TreeLoaded pass
  // looks Ids up as a rule, and on a large tree one walk costs about as
  // much as all the lookups.
  int32_t IndexIdsCounting();
  // Counts the changes of every tree, for the Id index above. Main thread
  // only, as all of the item tree: no worker thread may touch it.
  static inline uint64_t FTreeGeneration = 0;
  // Counts the changes of every scene, for the hit index; main thread only.
  static inline uint64_t FSceneGeneration = 0;

  // The hit index of this item as the root of hit tests, and the scene
  // generation of the last hit test that walked the tree
  // (items/QueldaHitTest.cpp).
  struct THitIndex;
  TQuelda* WalkHitTest(TPointF PtF, TPointingMsg* Msg);

  // Whether the item's Step is the base's, which does nothing (learnt by
  // StepTree), and whether an item below it may step. Rule: an item that
  // may step (FStepless false) or has FStepBelow set has a parent with
  // FStepBelow set. Linking sets the flags up the tree as far as needed;
  // StepTree clears them where it finds nothing that steps.
  // The draw ring last built with this item as its head is kept while
  // nothing it depends on can have changed: no scene or tree change (the
  // rule of SceneChanged covers visibility and z), and no other ring built
  // or edited since (rings share the items' DrawNext and DrawPrev).
  static inline uint64_t FRingBuilds = 0;

  // What only an item that heads a walk keeps (the root of a scene, of hit
  // tests, of a read): the Id index, the hit index with the generation of
  // the last hit-test walk, and the stamps of the ring built last. Made by
  // the first of them; most items never head one.
  struct THeadState {
    std::unique_ptr<TIdIndex> IdIndex;
    std::unique_ptr<THitIndex> HitIndex;
    uint64_t HitWalkGeneration = ~uint64_t{0};
    uint64_t RingStamp = 0;
    uint64_t RingScene = 0;
    uint64_t RingTree = 0;
  };
  std::unique_ptr<THeadState> FHead;
  THeadState& HeadState();

  bool FIndexIds = false;
  bool FStepless = false;
  bool FStepBelow = false;
  bool MayStep() const noexcept { return !FStepless || FStepBelow; }
  // FStepBelow set here and up the tree until an item that had it.
  void MarkStepBelow() noexcept {
    for (TQuelda* q = this; q && !q->FStepBelow; q = q->FParent) q->FStepBelow = true;
  }
};

// The graph node of an item: a TNode that knows its item.
class TQldNode : public TNode {
public:
  explicit TQldNode(TQuelda* AItem) : Item(AItem) { Owner = AItem; }
  TQuelda* Item = nullptr;
  // The item owning N; nil for nil and for a node owned by anything else.
  static TQuelda* ItemOf(const TNode* N);
};

// The class registry: TQueldaClass, TNullClass.
#include "items/QueldaRegistry.h"
