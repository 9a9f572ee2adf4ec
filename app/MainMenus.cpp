// TAppForm: the six menus of the menu bar and the hidden crossbreeding
// menu, the tool buttons, the states a menu takes as it opens, and the
// link-edit arrangement ("P", "L", "f").
//
// Every command runs through RunCommand, so a fault shows in a message box
// and never leaves the Qt event handler.

#include <QAction>
#include <algorithm>
#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "app/Main.h"
#include "app/Panes.h"

namespace {

// The layout file name set in the canvas is what tells whether link edit is on. EnterLinkEdit acts
// only on the first name and SpeedButton21Click only on the second; with any other name both do
// nothing.
constexpr const char* OwnLayoutName = "quelda01.qld2";
constexpr const char* LinkEditLayoutName = "linkedit.qld2";

// The parent owns the button. A parent that should line its buttons up must have its layout before
// this is called, since without one the button is left unplaced.
QToolButton* NewButton(QWidget* Parent, const char* Name, const char* Caption, const char* Hint, bool Checkable) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(QString::fromUtf8(Caption));
  b->setToolTip(QString::fromUtf8(Hint));
  b->setCheckable(Checkable);
  // At least 22 x 22, and as wide as its caption needs.
  b->setFixedHeight(22);
  // The caption is set earlier because the size hint depends on it: a hint of 18 gives 22, a hint
  // of 31 stays 31. FitButtonStrip reads this minimum to size the strip.
  b->setMinimumWidth(std::max(22, b->sizeHint().width()));
  b->setAutoRaise(true);
  if (Parent->layout()) Parent->layout()->addWidget(b);
  return b;
}

} // namespace

// ---- Buttons ---------------------------------------------------------------------------------------

void TAppForm::MakeButtons() {
  // Connects to clicked, which setChecked does not emit. Code that changes a button and wants its
  // handler to run has to go through PressButton.
  auto click = [this](QToolButton* Button, void (TAppForm::*Handler)()) {
    connect(Button, &QToolButton::clicked, this, [this, Handler] { RunCommand([this, Handler] { (this->*Handler)(); }); });
  };

  SpeedButton9 = NewButton(Panel4, "SpeedButton9", "Z", "オートズーム", true);
  SpeedButton12 = NewButton(Panel4, "SpeedButton12", "F", "フローティングモード", true);
  // The cast holds because MakePanes gave Panel4 a vertical box layout. The stretch keeps the two
  // buttons at the top.
  static_cast<QBoxLayout*>(Panel4->layout())->addStretch(1);
  click(SpeedButton9, &TAppForm::SpeedButton9Click);
  click(SpeedButton12, &TAppForm::SpeedButton12Click);

  // The pointing tools: one radio group without handlers; the status items
  // of the scene read which is down.
  auto* column = Panes::BareLayout<QVBoxLayout>(BtnPanel);
  SpeedButton1 = NewButton(BtnPanel, "SpeedButton1", "W", "全体を 左：スライド 右：ズーム", true);
  SpeedButton2 = NewButton(BtnPanel, "SpeedButton2", "I", "個々を 左：移動 右：拡大縮小", true);
  SpeedButton8 = NewButton(BtnPanel, "SpeedButton8", "S", "左：選択 右：選択メニュー", true);
  SpeedButton14 = NewButton(BtnPanel, "SpeedButton14", "K", "リンク", true);
  SpeedButton16 = NewButton(BtnPanel, "SpeedButton16", "E", "エディット", true);
  // Auto-exclusive buttons with the same parent form one group, so pressing one releases the
  // others. None is down at first. SpeedButton3 shares the parent but is left out, so it switches
  // independently of them.
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton8, SpeedButton14, SpeedButton16})
    b->setAutoExclusive(true);

  SpeedButton3 = NewButton(BtnPanel, "SpeedButton3", "X", "交配", true);
  SpeedButton4 = NewButton(BtnPanel, "SpeedButton4", "pl", "ジーン・プールも表示", false);
  SpeedButton5 = NewButton(BtnPanel, "SpeedButton5", "Lnk", "ジーンのリンクも表示", false);
  SpeedButton6 = NewButton(BtnPanel, "SpeedButton6", "all", "全パラダイム表示", false);
  SpeedButton7 = NewButton(BtnPanel, "SpeedButton7", "phs", "１フェーズ表示", false);
  SpeedButton10 = NewButton(BtnPanel, "SpeedButton10", "nxt", "次のプール", false);
  SpeedButton11 = NewButton(BtnPanel, "SpeedButton11", "prv", "前のプール", false);
  column->addStretch(1);
  click(SpeedButton3, &TAppForm::SpeedButton3Click);
  click(SpeedButton4, &TAppForm::SpeedButton4Click);
  click(SpeedButton5, &TAppForm::SpeedButton5Click);
  click(SpeedButton6, &TAppForm::SpeedButton6Click);
  click(SpeedButton7, &TAppForm::SpeedButton7Click);
  // The click helper takes handlers without arguments, so the two pool buttons, which pass a
  // direction, are connected by hand.
  connect(SpeedButton10, &QToolButton::clicked, this, [this] { RunCommand([this] { SiblingPoolCommand(true); }); });
  connect(SpeedButton11, &QToolButton::clicked, this, [this] { RunCommand([this] { SiblingPoolCommand(false); }); });

  // The remaining buttons, on the hidden panel.
  Panes::BareLayout<QHBoxLayout>(Panel1);
  SpeedButton17 = NewButton(Panel1, "SpeedButton17", "^", "全画面表示", false);
  SpeedButton18 = NewButton(Panel1, "SpeedButton18", "<>", "", false);
  SpeedButton19 = NewButton(Panel1, "SpeedButton19", "P", "", false);
  SpeedButton20 = NewButton(Panel1, "SpeedButton20", "L", "", false);
  SpeedButton21 = NewButton(Panel1, "SpeedButton21", "f", "", false);
  SpeedButton22 = NewButton(Panel1, "SpeedButton22", "U", "", false);
  SpeedButton23 = NewButton(Panel1, "SpeedButton23", "C", "", false);
  SpeedButton24 = NewButton(Panel1, "SpeedButton24", "UD", "", false);
  SpeedButton25 = NewButton(Panel1, "SpeedButton25", "RD", "", false);
  SpeedButton26 = NewButton(Panel1, "SpeedButton26", "AL", "", false);
  click(SpeedButton17, &TAppForm::ToggleFullScreenHost);
  click(SpeedButton18, &TAppForm::ToggleHostToolDock);
  // The buttons pass true where the hidden menu items "P" and "L" pass false: they leave
  // SpeedButton3 as it is, and "L" here only switches the layout file without arranging anything.
  connect(SpeedButton19, &QToolButton::clicked, this, [this] { RunCommand([this] { LeaveLinkEdit(true); }); });
  connect(SpeedButton20, &QToolButton::clicked, this, [this] { RunCommand([this] { EnterLinkEdit(true); }); });
  click(SpeedButton21, &TAppForm::SpeedButton21Click);
  click(SpeedButton22, &TAppForm::SpeedButton22Click);
  const std::pair<QToolButton*, const char*> words[] = {
      {SpeedButton23, "makelayer"}, {SpeedButton24, "undo"}, {SpeedButton25, "redo"}, {SpeedButton26, "alplock"}};
  for (const auto& [button, word] : words) {
    // The word is copied into a string because a C++17 lambda cannot capture a structured binding.
    const std::string w = word;
    connect(button, &QToolButton::clicked, this, [this, w] { RunCommand([this, w] { PainterCommand(w); }); });
  }
}

void TAppForm::PressButton(QToolButton* Button, bool Down, void (TAppForm::*Handler)()) {
  // Sets the state first, as the handlers read it from the button. The handler runs even if the
  // state did not change, and its exceptions go to the caller, which is expected to be inside
  // RunCommand.
  Button->setChecked(Down);
  (this->*Handler)();
}

void TAppForm::SyncSelectButton() {
  // When floating, auto zoom and the whole-view tool are all down, the pointer moves to the
  // selection tool; checking SpeedButton8 releases SpeedButton1 through their group.
  if (SpeedButton12->isChecked() && SpeedButton9->isChecked() && SpeedButton1->isChecked())
    SpeedButton8->setChecked(true);
}

// ---- Menus ---------------------------------------------------------------------------------------------

void TAppForm::MakeMenuItems() {
  GP1->setObjectName("GP1");
  EditMenu->setObjectName("EditMenu");
  // Found by the name MakeMenus gave it; it is a child of the menu because the menu created it.
  QAction* exitItem = FileMenu->findChild<QAction*>("FileExitItem");
  // The helper captures this by reference, so each assignment below redirects the items that
  // follow it.
  QAction* before = nullptr;
  // Each item goes before `before` (at the end when nil).
  auto command = [this, &before](QMenu* Menu, const char* Name, const char* Caption, std::function<void()> Run) {
    auto* a = new QAction(QString::fromUtf8(Caption), Menu);
    Menu->insertAction(before, a);
    a->setObjectName(Name);
    connect(a, &QAction::triggered, this, [this, Run] { RunCommand(Run); });
    return a;
  };

  // File: the layout, the screen image and the file types before "終了(&X)".
  before = exitItem;
  // Inserting before the same item keeps the order of the calls: the pool commands of MakeMenus
  // come first, then layout and image, then the file types, and the exit item stays last.
  command(FileMenu, "L1", "レイアウトを開く(&O)", [this] { LayoutOpenCommand(); });
  command(FileMenu, "S1", "レイアウトを保存(&S)", [this] { LayoutSaveCommand(); });
  command(FileMenu, "N50", "スクリーン画像の保存", [this] { ScreenImageCommand(); });
  FileMenu->insertSeparator(before);
  // The helper returns the action so that it can be changed at once; this one is connected but not
  // shown.
  command(FileMenu, "HelpAboutItem", "このプログラムについて(&A)...", [this] { AboutCommand(); })
      ->setVisible(false);
  command(FileMenu, "N61", "関連づけ", [this] { RegisterFileTypesCommand(); });
  FileMenu->insertSeparator(before);
  // Back to null before the other menus are filled, so that their items are appended at the end.
  before = nullptr;

  // View.
  command(ViewMenu, "N30", "全画面表示(&D)", [this] { ToggleBorderless(); });
  command(ViewMenu, "N46", "全画面", [this] { EnterFullScreenHost(); });
  command(ViewMenu, "N6", "全貌表示", [this] {
    FView->GoHomePosition(true);
    FView->RefreshRoot();
  });
  command(ViewMenu, "N73", "ステータス", [this] { ToggleStatusBar(); });
  command(ViewMenu, "N53", "コマンドライン", [this] { ToggleConsoleHeight(); });
  // These two stay out of sight; passing false makes them the full form of the commands, which
  // also releases SpeedButton3.
  command(ViewMenu, "P1", "P", [this] { LeaveLinkEdit(false); })->setVisible(false);
  command(ViewMenu, "L2", "L", [this] { EnterLinkEdit(false); })->setVisible(false);

  // Edit.
  connect(EditMenu, &QMenu::aboutToShow, this, [this] { RunCommand([this] { EditMenuPopup(); }); });
  command(EditMenu, "SelectAll2", "すべて選択(&A)", [this] { SelectAllCommand(true); });
  command(EditMenu, "N23", "すべて非選択(&N)", [this] { SelectAllCommand(false); });
  EditMenu->addSeparator();
  // The argument selects the operation: 0 copies, 1 moves.
  command(EditMenu, "copy1", "選択ファイルをコピー(&C)", [this] { CopySelectedCommand(0); });
  command(EditMenu, "move2", "選択ファイルを移動(&M)", [this] { CopySelectedCommand(1); });
  command(EditMenu, "D1", "選択ファイルを削除(&D)", [this] { DeleteSelectedCommand(); });
  QMenu* turn = EditMenu->addMenu(QStringLiteral("選択ファイルを画像回転"));
  // The argument counts quarter turns to the right, so 90 degrees to the left is 3 and 180 degrees
  // is 2.
  command(turn, "N903", "右90度", [this] { RotateSelectedCommand(1); });
  command(turn, "N902", "左90度", [this] { RotateSelectedCommand(3); });
  command(turn, "N1803", "180度", [this] { RotateSelectedCommand(2); });
  EditMenu->addSeparator();
  command(EditMenu, "N27", "現在のレイアウトを固定(&S)", [this] { FixLayoutCommand(); });
  command(EditMenu, "N28", "整列レイアウト(&L)", [this] { ArrangedLayoutCommand(); });
  command(EditMenu, "N29", "固有レイアウト(&O)", [this] { OwnLayoutCommand(); });
  command(EditMenu, "N18", "最適位置(&I)", [this] { HomePositionCommand(); });
  command(EditMenu, "N74", "レイアウト復帰", [this] { PopLayoutCommand(); });
  EditMenu->addSeparator();
  command(EditMenu, "VindleGraphXML1", "VindleGraphXML作成(ローカル）", [this] { GraphXmlCommand(); });
  // Kept in a field so that EditMenuPopup can set its mark.
  movie1 = command(EditMenu, "movie1", "capture movie", [this] { ToggleMovieCapture(); });
  movie1->setCheckable(true);
  command(EditMenu, "obujekuto1", "オブジェクトツリー表示", [this] { ShowTreeCommand(); });
  command(EditMenu, "VindleCSV1", "Vindle.CSV 作成", [this] { GraphCsvCommand(); });

  // Picture graph.
  command(GraphMenu, "NCapDraw1", "キャプション表示(&P)", [this] { CaptionsCommand(true); })->setEnabled(false);
  command(GraphMenu, "N31", "キャプション非表示(&Q)", [this] { CaptionsCommand(false); })->setEnabled(false);
  command(GraphMenu, "N37", "背景色(&B)", [this] { BackColorCommand(); });
  GraphMenu->addSeparator();
  command(GraphMenu, "web1", "Webページ生成(&W)", [this] { WebDialogCommand(); });
  command(GraphMenu, "N10", "自動実行(&A)", [this] { MakeWebPagesAuto(); });

  // Settings.
  command(SettingsMenu, "OptionItem", "アプリケーション設定(&A)", [this] { OptionDlgCommand(); });
  command(SettingsMenu, "FolderOptionItem", "フォルダ別設定(&F)", [this] { FolderDlgCommand(); });
  QMenu* tools = SettingsMenu->addMenu(QStringLiteral("tool"));
  for (const char* name : {"tools1", "tools2", "tools3"}) {
    // The digit is the sixth character: for "tools2", name[5] is '2' and n is 2. ToolsCommand
    // accepts 1 to 3, and for 1 it opens the folder "tools", without a digit.
    const int n = name[5] - '0';
    command(tools, name, name, [this, n] { ToolsCommand(n); });
  }

  // Crossbreeding, hidden.
  connect(GP1, &QMenu::aboutToShow, this, [this] { RunCommand([this] { GP1Popup(); }); });
  // The item has no mark of its own: it flips SpeedButton3 and runs that button's handler, and
  // GP1Popup renames it to match. The buttons behind the next four items are not checkable, so
  // their handlers are called directly.
  GP1Cross = command(GP1, "GPCross", "交配開始", [this] { PressButton(SpeedButton3, !SpeedButton3->isChecked(), &TAppForm::SpeedButton3Click); });
  GP1Pool = command(GP1, "GPPool", "  プール表示", [this] { SpeedButton4Click(); });
  GP1Links = command(GP1, "GPLinks", "  構造表示", [this] { SpeedButton5Click(); });
  GP1All = command(GP1, "GPAll", "全quelde表示", [this] { SpeedButton6Click(); });
  GP1Phase = command(GP1, "GPPhase", "単相表示", [this] { SpeedButton7Click(); });
}

// Clicking a checkable action flips its mark before the command runs, so the mark may disagree
// with the canvas. It is set from the real state each time the menu opens; setChecked does not
// emit triggered, so no capture starts or stops here.
void TAppForm::EditMenuPopup() { movie1->setChecked(FView->CaptureOn()); }

void TAppForm::GP1Popup() {
  // The items work in two opposite pairs: while SpeedButton3 is down, pool and links can be
  // chosen, and while it is up, the other two can.
  const bool on = SpeedButton3->isChecked();
  GP1Cross->setText(on ? QStringLiteral("交配停止") : QStringLiteral("交配開始"));
  GP1Pool->setEnabled(on);
  GP1Links->setEnabled(on);
  GP1All->setEnabled(!on);
  GP1Phase->setEnabled(!on);
}

// ---- The link-edit arrangement ------------------------------------------------------------------------

void TAppForm::LeaveLinkEdit(bool KeepCrossbreeding) {
  // This must come before the floating button is released, because SpeedButton12Click refuses to
  // release it while SpeedButton3 is down. With KeepCrossbreeding true and SpeedButton3 down,
  // floating therefore stays on and no layout is popped, yet the layout file below is still
  // switched back.
  if (!KeepCrossbreeding) SpeedButton3->setChecked(false);
  PressButton(SpeedButton12, false, &TAppForm::SpeedButton12Click);
  if (FView->LayoutFileName() == LinkEditLayoutName) {
    FView->SetLayoutFileName(OwnLayoutName, false);
    // The root painter is attached again after the name changes, here and in EnterLinkEdit.
    FView->AttachRootPainter();
  }
}

void TAppForm::EnterLinkEdit(bool OnlySwitch) {
  // Link edit can be entered only from the own layout, so a second "L" while already in it has no
  // effect.
  if (FView->LayoutFileName() != OwnLayoutName) return;
  if (!OnlySwitch) SpeedButton3->setChecked(false);
  FView->SetLayoutFileName(LinkEditLayoutName, false);
  FView->AttachRootPainter();
  // With OnlySwitch the pictures stay as they are; the arrangement can be made afterwards with the
  // "f" button, which requires the name set above.
  if (!OnlySwitch) LinkEditLayout();
}

void TAppForm::SpeedButton21Click() {
  if (FView->LayoutFileName() == LinkEditLayoutName) LinkEditLayout();
}

void TAppForm::LinkEditLayout() {
  // If the arranged layout is not applied, nothing after it happens: the buttons, the view and the
  // links stay unchanged.
  if (!ApplyArrangedLayout("100", "30")) return;
  // Pressed only after the arrangement, because its handler pushes the layout, and the arranged
  // one should be in place by then. The second press turns on the moving camera.
  PressButton(SpeedButton12, true, &TAppForm::SpeedButton12Click);
  PressButton(SpeedButton9, true, &TAppForm::SpeedButton9Click);
  HomePositionCommand();
  FView->ChainLinkPictures();
  // Both callers arrive with this name already set; what differs is the second argument, true here
  // and false where the name is only switched.
  FView->SetLayoutFileName(LinkEditLayoutName, true);
}
