// Opening a folder on the canvas, on real folders: which files become
// items (every picture kind, broken pictures, hidden files, links in and
// out of the folder, subfolders, item files), the grid fitted to the screen
// and its snake, opening with a layout, without one and with one that
// cannot be read, opening the open folder and reloading it, item files and
// interface icons, and the first frame, which never waits for thumbnails.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "foundation/Low.h"
#include "tests/canvas/PopulateKit.h"
#include "tests/support/NoPermissionOverride.h"

using namespace PopulateTest;
namespace fs = std::filesystem;

namespace {

const std::string kOpen = "<queldatree syntax=\"2001a\">";
const std::string kClose = "</queldatree>";

// An interface icon that is a virtual image, as the real one is: it takes
// the picture's place and org box.
class TIconStandIn : public TQldVirtualImg {
public:
  using TQldVirtualImg::TQldVirtualImg;
  static constexpr std::string_view StaticKind() { return FolderKinds::UiIconKind; }
  std::string_view ClassKind() const override { return StaticKind(); }
  std::string GetId() const override { return FileId(); }
};

class FolderViewPopulate : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds(false);
    TQuelda::RegisterClass<TPainterStandIn>();
    TQuelda::RegisterClass<TIconStandIn>();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }

  // A folder with a file of every kind the scan meets.
  void MakeMixedFolder() {
    Picture(Dir / "a photo.jpg", 0x2040C0, TKind::Jpeg);
    Picture(Dir / "B.PNG", 0x20C040, TKind::Png);
    Picture(Dir / "c-alpha.png", 0xC02040, TKind::PngAlpha);
    Picture(Dir / "d.bmp", 0x808000, TKind::Bmp);
    Picture(Dir / "e.jpeg", 0x008080, TKind::Jpeg);
    TestEnv::WriteFile(Dir / "f-broken.jpg", "not a picture at all");
    Picture(Dir / "g-whole.png", 0x404040, TKind::Png, 64, 64);
    const std::string png = TestEnv::ReadFile(Dir / "g-whole.png");
    TestEnv::WriteFile(Dir / "g-truncated.png", png.substr(0, png.size() / 2));
    fs::remove(Dir / "g-whole.png");
    Picture(Dir / "写真 の 1.jpg", 0x604020, TKind::Jpeg);
    Picture(Dir / ".hidden.jpg", 0x111111, TKind::Jpeg);
    TestEnv::WriteFile(Dir / "notes.txt", "not an item");
    TestEnv::WriteFile(Dir / "readme.gif", "GIF89a");
    fs::create_directory(Dir / "sub.jpg");  // a folder named like a picture
    Picture(Dir / "sub.jpg/inner.png", 0x333333);
    Link("sub.jpg/inner.png", Dir / "inside-link.png");
    Picture(Outside / "far.jpg", 0x444444, TKind::Jpeg);
    Link(Outside / "far.jpg", Dir / "outside-link.jpg");
    Link(Dir / "sub.jpg", Dir / "folder-link.png");
    ItemFile(Dir / "panel.quelde", "QldPanel", "size(30,20)");
    ItemFile(Dir / "unknown.quelde", "NoSuchKind", "");
  }

  TestEnv::TempDir Dir;
  TestEnv::TempDir Outside;
};

} // namespace

// ---- Which files become items ---------------------------------------------------------------------

TEST_F(FolderViewPopulate, EveryPictureAndItemFileBecomesAnItemInNameOrderAndNothingElse) {
  MakeMixedFolder();
  const std::vector<std::string> shown = {"a photo.jpg",     "B.PNG",           "c-alpha.png", "d.bmp",
                                          "e.jpeg",          "f-broken.jpg",    "g-truncated.png",
                                          "inside-link.png", "QldPanel",        "写真 の 1.jpg"};
  struct Case {
    bool skipHidden;
    std::vector<std::string> items;
  };
  std::vector<std::string> withHidden = shown;
  withHidden.insert(withHidden.begin(), ".hidden.jpg");
  for (const Case& k : {Case{true, shown}, Case{false, withHidden}}) {
    SCOPED_TRACE(k.skipHidden ? "hidden files skipped" : "hidden files shown");
    TCanvas c;
    c.View->SkipHiddenFiles = k.skipHidden;
    c.View->SetFolder(Dir.Str());
    EXPECT_EQ(FileItems(*c.View), k.items);
    EXPECT_EQ(c.View->Folder, Dir.Str());
    EXPECT_TRUE(c.View->ArrangedAnew);  // there was no layout
    EXPECT_FALSE(c.View->Busy);
    EXPECT_EQ(c.View->TickCount, 1000000);
    // Every picture draws without waiting for the cache, and knows its file.
    for (TQuelda* q = c.Mat()->FirstChild(); q; q = q->NextSibling())
      if (auto* p = dynamic_cast<TQldViPack*>(q)) {
        EXPECT_TRUE(p->Deferred) << p->GetId();
        EXPECT_EQ(p->GetFileName(), Dir / p->GetId());
        EXPECT_EQ(p->Name, "imgfile");
      }
    EXPECT_NE(c.Mat()->FindByName("sondalpainter"), nullptr);
  }
  EXPECT_NE(ReadLog().find("a link out of the folder left out: " + Dir / "outside-link.jpg"), std::string::npos);
}

// ---- The grid ----------------------------------------------------------------------------------------

TEST_F(FolderViewPopulate, TheGridIsFittedToTheScreen) {
  struct Case {
    const char* what;
    int32_t w, h, n, cellW, cellH;
    int32_t columns;  // 0: nothing changes
    double zoom;
  };
  const std::vector<Case> cases = {
      {"12 pictures on 800 x 600", 800, 600, 12, 90, 90, 4, 800.0 / 4 / 90},
      {"13 on a wide screen", 720, 260, 13, 90, 90, 6, 720.0 / 6 / 90},
      {"wide cells", 800, 600, 12, 180, 90, 3, 800.0 / 3 / 180},
      {"a half rounds to even", 625, 100, 1, 90, 90, 2, 625.0 / 2 / 90},
      {"too narrow for one column", 10, 10000, 1, 90, 90, 1, 10.0 / 1 / 90},
      {"no pictures", 800, 600, 0, 90, 90, 0, 1},
      {"a screen without size", 0, 0, 12, 90, 90, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TCanvas c(k.w, k.h);
    c.View->CellWidth = k.cellW;
    c.View->CellHeight = k.cellH;
    c.View->GridColumns = 99;
    c.View->Screen->SetZoom(1);
    c.View->FitGridToScreen(k.n);
    if (k.columns == 0) {
      EXPECT_EQ(c.View->GridColumns, 99);
      EXPECT_EQ(c.View->Screen->Zoom, 1);
      continue;
    }
    EXPECT_EQ(c.View->GridColumns, k.columns);
    EXPECT_DOUBLE_EQ(c.View->Screen->Zoom, k.zoom);
    // The grid starts at the screen's left edge.
    EXPECT_EQ(c.Mat()->GetPosF(), (TPointF{0, 0}));
  }
}

TEST_F(FolderViewPopulate, PicturesSnakeAlongTheGridRows) {
  // 13 pictures on 720 x 260 give 6 columns.
  for (int i = 0; i < 13; ++i) Picture(Dir / ("p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png"), 0x808080);
  TCanvas c(720, 260);
  c.View->SetLayoutMode(0);
  c.View->SetFolder(Dir.Str());
  ASSERT_EQ(c.View->GridColumns, 6);
  // (column, row) of each picture in scan order: right along row 0, left
  // along row 1 from column 6, right again along row 2.
  const std::vector<std::pair<int, int>> cells = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1},
                                                  {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 2}};
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    TQuelda* p = ItemOf(*c.View, "p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Corner(p), (TPointF{cells[i].first * 90 + 10.0, cells[i].second * 90 + 10.0}));
    EXPECT_EQ(static_cast<TQldVirtualImg*>(p)->OrgBox.Right - static_cast<TQldVirtualImg*>(p)->OrgBox.Left, 80);
  }
  EXPECT_FALSE(c.View->ArrangedAnew);  // arranged by the mode, not for want of a layout
  // The cursor stands after the last picture, going right.
  EXPECT_EQ(c.View->GridColumn, 1);
  EXPECT_EQ(c.View->GridRow, 2);
  EXPECT_EQ(c.View->GridStep, 1);
}

// ---- Layouts ----------------------------------------------------------------------------------------------

TEST_F(FolderViewPopulate, AFolderOpensFromItsLayoutOrArrangedWhenItHasNoneItCanRead) {
  TestEnv::TNoPermissionOverride noOverride;
  for (const char* n : {"a.png", "b.png", "c.png"}) Picture(Dir / n, 0x3366CC);
  const std::string file = Dir / "quelda01.qld2";
  const std::string layout = "notes\r\n" + kOpen +
                             "\r\nQldMat name(floatingmat);\r\n{\r\n"
                             "  QldViPack name(imgfile);file(\"b.png\");orgbox(500,500,580,580,1);\r\n"
                             "  QldViPack name(imgfile);file(\"a.png\");orgbox(700,500,780,580,1);\r\n"
                             "  QldLink name(link);linkfrom(\"a.png\");linkto(\"gone.png\");\r\n"
                             "  QldLink name(link);linkfrom(\"a.png\");linkto(\"b.png\");\r\n"
                             "}\r\n" +
                             kClose + "\r\n";
  struct Case {
    const char* what;
    uint8_t mode;
    const char* text;  // nullptr: no layout file
    bool unreadable;   // the file cannot be opened
    bool fromLayout;
  };
  const std::vector<Case> cases = {
      {"no layout", 1, nullptr, false, false},
      {"a layout", 1, layout.c_str(), false, true},
      {"a file without a layout block", 1, "just notes\r\n", false, false},
      {"a block that does not read", 1, "<queldatree syntax=\"2001a\">\r\nQldMat name(floatingmat);opq(x);\r\n</queldatree>\r\n",
       false, false},
      {"a layout that cannot be opened", 1, layout.c_str(), true, false},
      {"the arranged mode", 0, layout.c_str(), false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(file);
    if (k.text) TestEnv::WriteFile(file, k.text);
    if (k.unreadable) {
      ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    }
    TCanvas c;
    c.View->SetLayoutMode(k.mode);
    c.View->MagnetsOn = true;
    c.View->SetFolder(Dir.Str());
    EXPECT_FALSE(c.View->MagnetsOn);  // an opened folder's magnets rest
    if (k.fromLayout) {
      EXPECT_EQ(FileItems(*c.View), (std::vector<std::string>{"b.png", "a.png"}));
      EXPECT_EQ(Links(*c.View), std::vector<std::string>{"a.png>b.png"});  // the link to nothing purged
      EXPECT_EQ(Corner(ItemOf(*c.View, "b.png")), (TPointF{500, 500}));
    } else {
      EXPECT_EQ(FileItems(*c.View), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    }
    EXPECT_EQ(c.View->ArrangedAnew, k.mode == 1 && !k.fromLayout);
    EXPECT_NE(c.Mat()->FindByName("sondalpainter"), nullptr);
    // A layout that could not be read is the user's file: it stays as it
    // was, and a save keeps it aside first (or fails, leaving it).
    if (k.unreadable) {
      EXPECT_ANY_THROW(c.View->SaveLayout());
      ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
      EXPECT_EQ(TestEnv::ReadFile(file), layout);
    } else if (k.text && k.mode == 1 && !k.fromLayout) {
      c.View->SaveLayout();
      EXPECT_EQ(TestEnv::ReadFile(Dir / "quelda01-unreadable001.qld2"), k.text);
      fs::remove(Dir / "quelda01-unreadable001.qld2");
    }
    fs::remove(Dir / "quelda01.bak");
  }
}

TEST_F(FolderViewPopulate, PicturesPastTheFirstOpenOnTheTicksAfterTheReadAndEndAsIfReadAtOnce) {
  // Pictures of several shapes, some in boxes the layout gives unfitted;
  // a, c and e on the screen, b and d far outside it.
  struct Pic {
    const char* name;
    TKind kind;
    int32_t w, h;
    const char* box;
  };
  const std::vector<Pic> pics = {{"a.jpg", TKind::Jpeg, 60, 40, "10,10,90,90"},
                                 {"b.png", TKind::Png, 40, 60, "3000,3000,3040,3060"},
                                 {"c.bmp", TKind::Bmp, 50, 50, "100,10,180,90"},
                                 {"d.png", TKind::Png, 80, 40, "3000,100,3080,180"},
                                 {"e.jpg", TKind::Jpeg, 30, 60, "185,10,265,90"}};
  std::string lines;
  for (const Pic& p : pics) {
    Picture(Dir / p.name, 0x3366CC, p.kind, p.w, p.h);
    lines += std::string("  QldViPack name(imgfile);file(\"") + p.name + "\");orgbox(" + p.box + ",1);\r\n";
  }
  lines += "  QldLink name(link);linkfrom(\"a.jpg\");linkto(\"c.bmp\");\r\n";
  const std::string file = Dir / "quelda01.qld2";
  const std::string layout =
      kOpen + "\r\nQldMat name(floatingmat);\r\n{\r\n" + lines + "}\r\n" + kClose + "\r\n";
  TCashBank& bank = ImageCash::Bank();
  struct TRestore {
    TCashBank& Bank;
    int32_t AtOnce = Bank.OpenAtOnce, Budget = Bank.OpenBudgetMs, Ahead = Bank.OpenAhead;
    ~TRestore() {
      Bank.OpenAtOnce = AtOnce;
      Bank.OpenBudgetMs = Budget;
      Bank.OpenAhead = Ahead;
    }
  } restore{bank};
  auto saved = [&](TCanvas& C) {
    C.View->SaveLayout();
    const std::string bytes = TestEnv::ReadFile(file);
    TestEnv::WriteFile(file, layout);
    return bytes;
  };

  // The levels of what the screen shows made first, as a folder opened
  // before has them (a picture whose levels are made learns its size then,
  // and fits its box to it).
  TestEnv::WriteFile(file, layout);
  {
    TCanvas c;
    c.View->SetFolder(Dir.Str());
    c.View->Screen->Update();
    SettleCache();
  }
  // Read at once: where each picture lies once all shows, and the layout
  // saved back.
  std::vector<TRectF> boxes;
  std::vector<int32_t> widths;
  std::string bytes;
  {
    TCanvas c;
    c.View->SetFolder(Dir.Str());
    ASSERT_FALSE(c.View->ArrangedAnew);
    for (const Pic& p : pics) EXPECT_FALSE(static_cast<TQldViPack*>(ItemOf(*c.View, p.name))->Pack->OpenPending());
    c.View->Screen->Update();
    SettleCache();
    c.View->Screen->Update();
    for (const Pic& p : pics) {
      auto* v = dynamic_cast<TQldViPack*>(ItemOf(*c.View, p.name));
      ASSERT_NE(v, nullptr) << p.name;
      boxes.push_back(v->OrgBox);
      widths.push_back(v->Pack->Width());
    }
    bytes = saved(c);
  }

  // Only the first opens with the read: every item is there all the same,
  // and a save in between writes the same layout.
  bank.OpenAtOnce = 1;
  bank.OpenBudgetMs = 0;  // one picture a tick
  // The ticks read the openings themselves (the workers' reading ahead,
  // which the ticks wait for, has its own tests): the order is the ticks'.
  bank.OpenAhead = 0;
  TCanvas c;
  c.View->SetFolder(Dir.Str());
  ASSERT_FALSE(c.View->ArrangedAnew);
  EXPECT_EQ(FileItems(*c.View), (std::vector<std::string>{"a.jpg", "b.png", "c.bmp", "d.png", "e.jpg"}));
  EXPECT_EQ(Links(*c.View), std::vector<std::string>{"a.jpg>c.bmp"});
  auto pack = [&](size_t I) { return dynamic_cast<TQldViPack*>(ItemOf(*c.View, pics[I].name))->Pack.get(); };
  for (size_t i = 0; i < pics.size(); ++i) {
    EXPECT_EQ(pack(i)->OpenPending(), i > 0) << pics[i].name;
    if (i > 0) {
      EXPECT_TRUE(static_cast<TQldViPack*>(ItemOf(*c.View, pics[i].name))->AwaitsPixels()) << pics[i].name;
    }
  }
  EXPECT_EQ(saved(c), bytes);
  // The frame asks for what it shows: those open first, in reading order,
  // then the others in the layout's order.
  c.View->Screen->Update();
  const std::vector<size_t> order = {2, 4, 1, 3};
  for (size_t k = 0; k < order.size(); ++k) {
    bank.Tick();
    for (size_t i = 1; i < pics.size(); ++i) {
      const bool opened = std::find(order.begin(), order.begin() + static_cast<ptrdiff_t>(k) + 1, i) !=
                          order.begin() + static_cast<ptrdiff_t>(k) + 1;
      EXPECT_EQ(pack(i)->OpenPending(), !opened) << "tick " << k << ", " << pics[i].name;
    }
  }
  SettleCache();
  c.View->Screen->Update();
  for (size_t i = 0; i < pics.size(); ++i) {
    SCOPED_TRACE(pics[i].name);
    const auto* v = dynamic_cast<TQldViPack*>(ItemOf(*c.View, pics[i].name));
    EXPECT_EQ(v->OrgBox, boxes[i]);
    EXPECT_EQ(v->Pack->Width(), widths[i]);
  }
  EXPECT_EQ(saved(c), bytes);
}

TEST_F(FolderViewPopulate, OpeningTheOpenFolderDoesNothingAndReloadingOpensItAgain) {
  Picture(Dir / "a.png", 0x3366CC);
  TCanvas c;
  c.View->SetLayoutMode(0);
  c.View->SetFolder(Dir.Str());
  TQuelda* mine = c.Mat()->NewChild<TQuelda>("name(mine)");
  const TQueldaRef kept(mine);
  c.View->SetFolder(Dir.Str());
  EXPECT_TRUE(kept);
  // Neither a file nor a missing folder opens; the scene stays.
  c.View->SetFolder(Dir / "a.png");
  c.View->SetFolder(Dir / "missing");
  EXPECT_TRUE(kept);
  EXPECT_EQ(c.View->Folder, Dir.Str());

  Picture(Dir / "b.png", 0x3366CC);
  c.View->ReloadFolder();
  EXPECT_FALSE(kept);
  EXPECT_EQ(c.View->Folder, Dir.Str());
  EXPECT_EQ(FileItems(*c.View), (std::vector<std::string>{"a.png", "b.png"}));

  // A canvas without a folder reloads nothing.
  TCanvas empty;
  empty.View->ReloadFolder();
  EXPECT_EQ(empty.View->Folder, "");
}

TEST_F(FolderViewPopulate, ChoosingAnotherLayoutFileSavesTheOldOneAndReadsTheNew) {
  for (const char* n : {"a.png", "b.png"}) Picture(Dir / n, 0x3366CC);
  TestEnv::WriteFile(Dir / "linkedit.qld2", kOpen +
                                                "\r\nQldMat name(floatingmat);\r\n{\r\n"
                                                "  QldViPack name(imgfile);file(\"a.png\");orgbox(300,0,380,80,1);\r\n"
                                                "}\r\n" +
                                                kClose + "\r\n");
  TCanvas c;
  c.View->SetFolder(Dir.Str());
  c.View->SetLayoutFileName("linkedit.qld2", false);
  EXPECT_EQ(c.View->LayoutFileName, "linkedit.qld2");
  EXPECT_TRUE(fs::exists(Dir / "quelda01.qld2"));  // the old layout saved
  // The new layout read, and the file it lacked added below it.
  EXPECT_EQ(FileItems(*c.View), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(Corner(ItemOf(*c.View, "a.png")), (TPointF{300, 0}));
  EXPECT_EQ(Corner(ItemOf(*c.View, "b.png")).Y, 80);

  // Keeping the scene reads nothing; a name that is no file reads nothing.
  c.View->SetLayoutFileName("quelda01.qld2", true);
  EXPECT_EQ(Corner(ItemOf(*c.View, "a.png")), (TPointF{300, 0}));
  c.View->SetLayoutFileName("none.qld2", false);
  EXPECT_EQ(c.View->LayoutFileName, "none.qld2");
  EXPECT_EQ(Corner(ItemOf(*c.View, "a.png")), (TPointF{300, 0}));
}

// ---- Item files and interface icons ----------------------------------------------------------------------

TEST_F(FolderViewPopulate, ItemFilesAddTheItemTheyNameAtTheGridCursor) {
  struct Case {
    const char* what;
    std::string text;  // the file's whole text
    const char* kind;  // the item made; "" for none
    bool advances;     // the cursor moved on
  };
  const std::vector<Case> cases = {
      {"a registered kind", "<quelde>\r\nclass=QldPanel\r\ndefaultparam=col(255,0,0);\r\ngroup=OwnLBtn\r\n</quelde>\r\n",
       "QldPanel", true},
      {"a virtual image", "<quelde>\r\nClass=QldVImg\r\nDefaultParam=\r\n</quelde>\r\n", "QldVImg", true},
      {"an unknown kind", "<quelde>\r\nClass=NoSuchKind\r\n</quelde>\r\n", "", false},
      {"no class", "<quelde>\r\nDefaultParam=size(10,10)\r\n</quelde>\r\n", "", false},
      {"no block", "Class=QldPanel\r\n", "", false},
      {"a statement that fails", "<quelde>\r\nClass=QldPanel\r\nDefaultParam=opq(half);size(30,20)\r\n</quelde>\r\n",
       "QldPanel", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string file = Dir / "item.quelde";
    TestEnv::WriteFile(file, k.text);
    TCanvas c;
    c.View->ResetCanvas();
    c.View->GridOriginX = 10;
    c.View->GridOriginY = 10;
    c.View->GridStep = 1;
    TQuelda* item = c.View->LoadItemFile(file);
    EXPECT_EQ(c.View->GridColumn, k.advances ? 1 : 0);
    if (!*k.kind) {
      EXPECT_EQ(item, nullptr);
      EXPECT_EQ(c.Mat()->FirstChild(), nullptr);
      continue;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ClassKind(), k.kind);
    EXPECT_EQ(item->GetFileName(), file);
    if (std::string(k.what) == "a registered kind") {
      EXPECT_EQ(item->Color, Color::RGB(255, 0, 0));  // the default script ran
      EXPECT_EQ(item->Group, "OwnLBtn");              // described by the file itself
    }
    if (std::string(k.what) == "a statement that fails") {
      EXPECT_EQ(item->GetWidth(), 30);  // the rest applied
    }
    if (auto* v = dynamic_cast<TQldVirtualImg*>(item)) {
      EXPECT_EQ(v->OrgBox, (TRectF{10, 10, 90, 90}));
    }
  }
}

TEST_F(FolderViewPopulate, AControlOfAnItemFileTakesTheNextCellAtItsOwnSize) {
  Picture(Dir / "a.png", 0x3366CC);
  ItemFile(Dir / "b.quelde", "QldControl", "size(40,30)");
  Picture(Dir / "c.png", 0x3366CC);
  TCanvas c(720, 260);  // 6 columns for the three files
  c.View->SetLayoutMode(0);
  c.View->GridColumns = 6;
  c.View->SetFolder(Dir.Str());
  TQuelda* control = nullptr;
  for (TQuelda* q = c.Mat()->FirstChild(); q; q = q->NextSibling())
    if (FolderKinds::IsControl(q)) control = q;
  ASSERT_NE(control, nullptr);
  const auto* v = static_cast<TQldVirtualImg*>(control);
  const double step = 90, first = 10;
  EXPECT_EQ(Corner(ItemOf(*c.View, "a.png")), (TPointF{first, first}));
  EXPECT_EQ(Corner(control), (TPointF{first + 2 * step, first}));  // the cell after its own
  EXPECT_EQ(v->OrgBox.Right - v->OrgBox.Left, control->GetWidth());
  // The grid did not move again: the next picture shares that cell.
  EXPECT_EQ(Corner(ItemOf(*c.View, "c.png")), (TPointF{first + 2 * step, first}));
}

TEST_F(FolderViewPopulate, APictureDescribedAsAnInterfaceIconBecomesOneInItsPlace) {
  Picture(Dir / "a.png", 0x3366CC);
  Picture(Dir / "button.png", 0x3366CC);
  TestEnv::WriteFile(Dir / "button.txt", "<quelde>\r\nclass=QldUI\r\ngroup=guikey\r\n</quelde>\r\n");
  TCanvas c(720, 260);
  c.View->SetLayoutMode(0);
  c.View->GridColumns = 6;
  c.View->SetFolder(Dir.Str());
  TQuelda* icon = ItemOf(*c.View, "button.png");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->ClassKind(), FolderKinds::UiIconKind);
  EXPECT_EQ(icon->Name, "imgfile");
  EXPECT_EQ(icon->GetFileName(), Dir / "button.png");
  EXPECT_EQ(icon->Group, "guikey");  // its side description read
  EXPECT_EQ(Corner(icon), (TPointF{100, 10}));  // the second cell, where the picture was
  EXPECT_EQ(FileItems(*c.View), (std::vector<std::string>{"a.png", std::string(FolderKinds::UiIconKind)}));

  // Without interface icons the picture stays a picture.
  RegisterKinds(false);
  TCanvas d(720, 260);
  d.View->SetLayoutMode(0);
  d.View->SetFolder(Dir.Str());
  EXPECT_EQ(FileItems(*d.View), (std::vector<std::string>{"a.png", "button.png"}));
}

// ---- The first frame -----------------------------------------------------------------------------------

TEST_F(FolderViewPopulate, TheFirstFrameNeverWaitsForThumbnailsAndAFolderOpenedBeforeShowsAtOnce) {
  const std::vector<TColor> colours = {0x2040C0, 0x20C040, 0xC02040, 0x808000};
  const std::vector<std::string> names = {"a.jpg", "b.png", "c.bmp", "d.png"};
  for (size_t i = 0; i < names.size(); ++i)
    Picture(Dir / names[i], colours[i], i == 0 ? TKind::Jpeg : i == 2 ? TKind::Bmp : TKind::Png, 120, 120);
  TCanvas c(800, 200);  // one row of four
  c.View->SetLayoutMode(0);
  c.View->SetFolder(Dir.Str());
  ASSERT_EQ(c.View->GridColumns, 4);
  c.View->Screen->Update();
  // Placeholders: nothing of the pictures yet, and their levels are work of
  // the cache's workers.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_FALSE(Near(FramePixel(c, Middle(c, ItemOf(*c.View, names[i])).X, Middle(c, ItemOf(*c.View, names[i])).Y),
                      colours[i]))
        << names[i];
  EXPECT_TRUE(ImageCash::Bank().Busy());
  SettleCache();
  c.View->Screen->Update();
  for (size_t i = 0; i < names.size(); ++i) {
    const TPoint m = Middle(c, ItemOf(*c.View, names[i]));
    EXPECT_TRUE(Near(FramePixel(c, m.X, m.Y), colours[i])) << names[i];
  }

  // Opened again, the pictures read their thumbnail files in the first
  // frame: no tick of the cache is needed (the looks have time enough here,
  // however slow the machine).
  TCashBank& bank = ImageCash::Bank();
  const int32_t budget = bank.FirstLookBudgetMs;
  bank.FirstLookBudgetMs = 10000;
  c.View->ReloadFolder();
  c.View->Screen->Update();
  for (size_t i = 0; i < names.size(); ++i) {
    TQuelda* p = ItemOf(*c.View, names[i]);
    EXPECT_FALSE(static_cast<TQldViPack*>(p)->AwaitsPixels()) << names[i];
    const TPoint m = Middle(c, p);
    EXPECT_TRUE(Near(FramePixel(c, m.X, m.Y), colours[i])) << names[i];
  }
  bank.FirstLookBudgetMs = budget;
  SettleCache();
}
