// TFolderView2: scene operations (links between pictures, the scene
// painter, command texts of status items and buttons, group commands;
// the groups' own operations are in canvas/FolderView2Groups.cpp).

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QueldaRegistry.h"

using namespace FolderKinds;

namespace {

// Whether Item lies in the tree under Root.
bool InTree(const TQuelda* Item, const TQuelda* Root) {
  // The walk starts at Item itself, so Root counts as inside its own tree, and a null Item gives
  // false.
  for (const TQuelda* q = Item; q; q = q->Parent())
    if (q == Root) return true;
  return false;
}

} // namespace

// ---- Saved views --------------------------------------------------------------------------------

void TFolderView2::PushLayout() {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (auto* v = dynamic_cast<TQldVirtualImg*>(q)) v->PushView();
}

// Counterpart of PushLayout. The saved views are held by the pictures, not by the canvas, so a
// picture added between the two calls has none from that push.
void TFolderView2::PopLayout() {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (auto* v = dynamic_cast<TQldVirtualImg*>(q)) v->PopView();
  Root->Refresh();
}

// ---- Links ------------------------------------------------------------------------------------

TQuelda* TFolderView2::CreateLink(TQuelda* From, TQuelda* To) {
  // The link becomes a child of the mat, so without a mat there is none. An existing link between
  // the pair is not looked for here; ChainLinkPictures checks that before it calls.
  TQuelda* mat = FloatingMat();
  // Both ends are pictures of this scene: a link joins two items of one
  // tree, and never ends at a link.
  if (!mat || !From || !To || From == To || !IsVirtualImg(From) || !IsVirtualImg(To) || !InTree(From, Root.get()) ||
      !InTree(To, Root.get()))
    return nullptr;
  // Read before NewChild, so both calls below get the value from before the link joined the tree.
  const uint64_t generation = TQuelda::TreeGeneration();
  auto* link = mat->NewChild<TQldLink>("name(link)");
  link->Connect(From, To);
  link->SetVisible(true);
  Root->KeepIdIndexAfterAdding(link, generation);
  NoteNewLink(link, generation);
  return link;
}

// A refused pair keeps its visibility; a successful link brings back ends that
// HideUnlinkedPictures had hidden.
bool TFolderView2::LinkPictures(TQuelda* From, TQuelda* To) {
  if (!CreateLink(From, To)) return false;
  From->SetVisible(true);
  To->SetVisible(true);
  return true;
}

// Joins the pictures in tree order. With A, B, C and A-B already neighbours, only B-C is made:
// previous moves on even where no link was needed.
void TFolderView2::ChainLinkPictures() {
  TQuelda* previous = nullptr;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsViPack(q)) continue;
    if (previous && !TQuelda::ItemsContain(q->GetNeighbours(), previous)) LinkPictures(previous, q);
    previous = q;
  }
}

void TFolderView2::HideUnlinkedPictures() {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsViPack(q) && q->GetNeighbours().empty()) q->SetVisible(false);
}

// Shows every picture pack, whatever it was hidden for, not just those HideUnlinkedPictures hid.
void TFolderView2::ShowAllPictures() {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsViPack(q)) q->SetVisible(true);
}

// ---- The scene painter ------------------------------------------------------------------------

IScenePainter* TFolderView2::ScenePainter() { return AsScenePainter(Root->FindByName("sondalpainter")); }

void TFolderView2::AttachRootPainter() {
  // The old items go before the checks below, so a missing mat or an unregistered painter class
  // leaves the scene without a painter.
  for (const char* name : {"penface", "polyface", "sondalpainter"}) TQuelda::DeleteItem(Root->FindByName(name));
  TQuelda* mat = FloatingMat();
  const TQueldaClass& cls = TQuelda::FindClass(RootPainterKind);
  // FindClass answers an unknown kind with the null class, recognised by its address.
  if (!mat || &cls == &TQueldaClass::Of<TNullClass>()) return;
  TQuelda* painter = mat->NewChild(cls, "name(sondalpainter)");
  if (IScenePainter* p = dynamic_cast<IScenePainter*>(painter)) p->SetOwnerView(this);
  painter->SetSize(1000, 1000);
  painter->SetPosF(-300.0, -300.0);
}

void TFolderView2::ResetPainter() {
  if (IScenePainter* p = ScenePainter()) p->Reset();
}

void TFolderView2::PainterTick() {
  if (!Animating) return;
  // Looked up by name on each tick, so no painter pointer outlives a replaced scene.
  if (IScenePainter* p = ScenePainter()) p->TimerStep();
}

void TFolderView2::RefreshScene() { Root->Refresh(); }

// ---- Commands ---------------------------------------------------------------------------------

void TFolderView2::ExecuteCommand(const std::string& Text) {
  const std::string parser = QueldeLow::ValueOf(Text, "parser");
  const std::string command = QueldeLow::ValueOf(Text, "command");
  if (parser == "FView2") {
    if (command == "homeposition") {
      GoHomePosition(true);
      Root->Refresh();
    } else if (command == "savelayout") {
      SaveLayout();
    }
  } else if (parser == "sondal2") {
    // The painter gets the whole text, not just the command word.
    if (IScenePainter* p = ScenePainter()) p->ExecCommandLine(Text);
  }
}

void TFolderView2::CommandEvent(TQuelda* Item) {
  if (!Item) return;
  // Both texts are copied out first: the command may change the scene, and Item is not touched
  // after it starts.
  const std::string target = Item->GetDescriptionValue("quelde", "target");
  const std::string context = Item->GetDescriptionTag("context");
  if (target == "self")
    ExecuteCommand(context);
  else if (TFolderView2* host = HostView.Get())
    host->ExecuteCommand(context);
}

void TFolderView2::GroupCommand(const std::string& Word, TQuelda* Item) {
  // Case does not matter here, unlike in ExecuteCommand: "ChangeToFloat" matches "changetofloat".
  // Unknown words do nothing.
  const std::string word = Low::LowerCase(Word);
  if (word == "changetofloat")
    GroupToFloat(Item);
  else if (word == "changetofixed")
    GroupToFixed(Item);
  else if (word == "changefloat")
    ToggleGroupFloat(Item);
}

// The qualifier is needed: unqualified, the name would find this member and recurse without end.
bool TFolderView2::IsGuiObject(const TQuelda* Item) { return FolderKinds::IsGuiObject(Item); }
