// The request that does not wait and the workers behind it: it answers what
// is in memory at once, the tick brings in what the workers made, and what
// comes in is the same bytes, in memory and on disk, as the waiting request
// makes. Work goes in the order the screen shows it; a pack, its files or
// the bank may go while a worker is busy with them, and a job that has not
// started leaves the queue at once.

#include "tests/items/ImageCashTest.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace CashTest;

namespace {

// Every file under Folder, by its path relative to Folder.
std::map<std::string, std::string> FilesUnder(const std::string& Folder) {
  std::map<std::string, std::string> files;
  if (!Exists(Folder)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Folder))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), Folder).string()] = TestEnv::ReadFile(e.path().string());
  return files;
}

class Workers : public CacheFixture {
protected:
  void SetUp() override {
    CacheFixture::SetUp();
    Bank.SetWorkerCount(3);
  }
  // The scale at which a 1000-wide frame of the picture needs Pixels pixels.
  static double ScaleFor(double Pixels, int32_t W, int32_t H) { return std::sqrt(Pixels / (1000.0 * 1000.0 * H / W)); }
  static TFitFrame FrameOf(int32_t W, int32_t H) { return Frame(1000, 1000.0 * H / W); }
};

} // namespace

TEST_F(Workers, SameBytesAsTheWaitingRequest) {
  std::filesystem::create_directories(P("wait"));
  std::filesystem::create_directories(P("async"));
  const struct {
    const char* Name;
    int32_t W, H;
    TKind Kind;
  } pictures[] = {{"big.jpg", 1024, 768, TKind::Jpeg},
                  {"alpha.png", 900, 700, TKind::PngAlpha},
                  {"mid.bmp", 300, 200, TKind::Bmp},
                  {"tiny.png", 20, 20, TKind::Png}};
  const double targets[] = {500, 30000, 300000, 2e6};
  for (const auto& pic : pictures) {
    SCOPED_TRACE(pic.Name);
    MakePicture(P(std::string("wait/") + pic.Name), pic.W, pic.H, pic.Kind);
    std::filesystem::copy_file(P(std::string("wait/") + pic.Name), P(std::string("async/") + pic.Name));
    SetFileTime(P(std::string("wait/") + pic.Name), 1700000000);
    SetFileTime(P(std::string("async/") + pic.Name), 1700000000);
    for (double pixels : targets) {
      SCOPED_TRACE(pixels);
      const TFitFrame frame = FrameOf(pic.W, pic.H);
      const double scale = ScaleFor(pixels, pic.W, pic.H);
      // The first target builds the levels; later ones read them from disk.
      auto waiting = Open(std::string("wait/") + pic.Name);
      TRectF wantRect;
      TPixelMap* want = waiting->GetImage(frame, 0, wantRect, scale);
      ASSERT_NE(want, nullptr);

      auto pack = Open(std::string("async/") + pic.Name);
      int changes = 0;
      pack->OnChange = [&] { ++changes; };
      TRectF r;
      TPixelMap* first = pack->RequestImage(frame, 0, r, scale);
      std::vector<TCashPack*> reported;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (Bank.Busy()) {
        for (TCashPack* p : Bank.Tick()) reported.push_back(p);
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        if (Bank.Busy()) Bank.WaitForWork(1000);
      }
      EXPECT_EQ(first, Bank.Placeholder.get());
      EXPECT_EQ(changes, 1);
      EXPECT_EQ(reported, std::vector<TCashPack*>{pack.get()});
      TPixelMap* got = pack->RequestImage(frame, 0, r, scale);
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(SameMaps(*got, *want));
      EXPECT_EQ(r, wantRect);
      EXPECT_FALSE(Bank.Busy());  // nothing more to do for it
    }
    EXPECT_EQ(FilesUnder(P("async/_qldcache")), FilesUnder(P("wait/_qldcache")));
    EXPECT_FALSE(FilesUnder(P("async/_qldcache")).empty());
  }

  // A level made from the next larger file, when its own file went.
  for (const char* folder : {"wait", "async"})
    std::filesystem::remove(P(std::string(folder) + "/_qldcache/tn0256/big.jpg.png"));
  auto waiting = Open("wait/big.jpg");
  auto pack = Open("async/big.jpg");
  TRectF r;
  const TFitFrame frame = FrameOf(1024, 768);
  const double scale = ScaleFor(30000, 1024, 768);
  TPixelMap* want = waiting->GetImage(frame, 0, r, scale);
  ASSERT_NE(want, nullptr);
  // Meanwhile the nearest level in memory is answered: tn0032 here.
  ASSERT_TRUE(pack->Step(0)->Load());
  EXPECT_EQ(pack->RequestImage(frame, 0, r, scale), pack->Step(0)->Map());
  Settle(Bank);
  TPixelMap* got = pack->RequestImage(frame, 0, r, scale);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got, pack->Step(1)->Map());
  EXPECT_TRUE(SameMaps(*got, *want));
  EXPECT_FALSE(pack->Step(1)->Dirty);  // the worker wrote it at once
  waiting.reset();  // writes its own copy when it leaves memory
  EXPECT_EQ(TestEnv::ReadFile(P("async/_qldcache/tn0256/big.jpg.png")),
            TestEnv::ReadFile(P("wait/_qldcache/tn0256/big.jpg.png")));
}

TEST_F(Workers, ServesTheScreenInReadingOrderThenWhatLiesOutside) {
  // 80 x 80 pictures on a grid of 90, asked for in the order a paint might
  // reach them (bottom first); the screen shows (0, 0)-(300, 200) when they
  // are asked for, then the area of each case.
  const TRectF boxes[] = {{0, 180, 80, 260}, {90, 90, 170, 170}, {0, 90, 80, 170}, {180, 0, 260, 80},
                          {0, 0, 80, 80},    {0, 400, 80, 480},  {0, 270, 80, 350}};
  for (size_t i = 0; i < std::size(boxes); ++i)
    MakePicture(P("p" + std::to_string(i) + ".jpg"), 200, 150, TKind::Jpeg, static_cast<int>(i));
  const int screen = 0;
  const struct {
    const char* Case;
    bool OnScreen;
    TRectF Area;
    std::vector<int> Order;
  } cases[] = {
      // The screen as painted: rows from the top, each from the left; then
      // what lies below it, nearest first.
      {"shown", true, {0, 0, 300, 200}, {4, 3, 2, 1, 0, 6, 5}},
      // Scrolled down before the workers began: what the screen now shows
      // first; what scrolled out last, nearest first (equals: earlier asked).
      {"scrolled", true, {0, 250, 300, 450}, {0, 6, 5, 1, 2, 3, 4}},
      // No screen: the order of the requests.
      {"no screen", false, {}, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    std::filesystem::remove_all(P("_qldcache"));
    TCashBank bank;
    bank.UseSystemFolder = false;
    bank.SetWorkerCount(1);
    std::vector<std::unique_ptr<TCashPack>> packs;
    std::vector<int> order;
    TRectF r;
    if (c.OnScreen) bank.ShowArea(&screen, TRectF{0, 0, 300, 200});
    for (size_t i = 0; i < std::size(boxes); ++i) {
      packs.push_back(bank.NewPack());
      packs.back()->SetSource(P("p" + std::to_string(i) + ".jpg"));
      packs.back()->OnChange = [&order, i] { order.push_back(static_cast<int>(i)); };
      TCashSpot spot;
      if (c.OnScreen) spot = TCashSpot{&screen, boxes[i]};
      packs.back()->RequestImage(Frame(100, 75), 0, r, 1.0, spot);
    }
    // Asked again from the next paint: the places stay.
    for (size_t i = 0; i < std::size(boxes); ++i)
      packs[i]->RequestImage(Frame(100, 75), 0, r, 1.0, c.OnScreen ? TCashSpot{&screen, boxes[i]} : TCashSpot{});
    if (c.OnScreen) bank.ShowArea(&screen, c.Area);
    Settle(bank);
    EXPECT_EQ(order, c.Order);
  }
}

TEST_F(Workers, QueuedJobOfADeletedPictureLeavesWithoutWaiting) {
  // One worker busy with a large picture; a small one's job waits behind it.
  Bank.SetWorkerCount(1);
  MakePicture(P("large.png"), 2400, 1800, TKind::Png);
  MakePicture(P("small.jpg"), 1024, 768, TKind::Jpeg);
  auto large = Open("large.png");
  auto small = Open("small.jpg");
  TRectF r;
  large->RequestImage(FrameOf(2400, 1800), 0, r, ScaleFor(500, 2400, 1800));
  small->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768));
  Bank.Tick();  // both go to the pool, the small one queued
  small->DeleteCacheFiles();
  // It came back at once: the large one is still being made.
  EXPECT_FALSE(Bank.WaitForWork(0));
  Settle(Bank);
  EXPECT_TRUE(FilesUnder(P("_qldcache/tn0032")).count("large.png.png"));
  EXPECT_FALSE(FilesUnder(P("_qldcache/tn0032")).count("small.jpg.png"));
  EXPECT_EQ(small->StepCount(), 0);
  // The small one is asked for again and comes.
  small->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768));
  Settle(Bank);
  EXPECT_NE(small->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768)), Bank.Placeholder.get());
  // A pack that goes while its job waits: the job goes with it.
  large->DeleteCacheFiles();
  large->RequestImage(FrameOf(2400, 1800), 0, r, ScaleFor(500, 2400, 1800));
  small->DeleteCacheFiles();
  small->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768));
  Bank.Tick();
  small.reset();
  EXPECT_FALSE(Bank.WaitForWork(0));
  Settle(Bank);
  EXPECT_FALSE(FilesUnder(P("_qldcache/tn0032")).count("small.jpg.png"));
}

TEST_F(Workers, DecodesInFlightKeepToTheirBudget) {
  const int64_t picture = int64_t{800} * 600 * 3;
  for (const int64_t budget : {int64_t{1}, 2 * picture + 1}) {
    SCOPED_TRACE(budget);
    std::filesystem::remove_all(P("_qldcache"));
    TCashBank bank;
    bank.UseSystemFolder = false;
    bank.SetWorkerCount(3);
    bank.DecodeBudget = budget;
    std::vector<std::unique_ptr<TCashPack>> packs;
    TRectF r;
    for (int i = 0; i < 6; ++i) {
      const std::string name = "b" + std::to_string(i) + ".png";
      if (!Exists(P(name))) MakePicture(P(name), 800, 600, TKind::Png, i);
      packs.push_back(bank.NewPack());
      packs.back()->SetSource(P(name));
      packs.back()->RequestImage(FrameOf(800, 600), 0, r, ScaleFor(500, 800, 600));
    }
    int64_t most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bank.Busy()) {
      bank.Tick();
      most = std::max(most, bank.DecodeBytesInFlight());
      ASSERT_LT(std::chrono::steady_clock::now(), end);
      if (bank.Busy()) bank.WaitForWork(1000);
    }
    // One decode always goes; more only within the budget.
    EXPECT_EQ(most, budget == 1 ? picture : 2 * picture);
    EXPECT_EQ(bank.DecodeBytesInFlight(), 0);
    for (auto& p : packs) EXPECT_NE(p->RequestImage(FrameOf(800, 600), 0, r, ScaleFor(500, 800, 600)), nullptr);
  }
}

TEST_F(Workers, FastRequestQueuesOnlyWhenNothingIsInMemory) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  auto pack = Open("big.jpg");
  TRectF r;
  const TFitFrame frame = FrameOf(1024, 768);
  EXPECT_EQ(pack->RequestImage(frame, -1, r, ScaleFor(500, 1024, 768)), Bank.Placeholder.get());
  Settle(Bank);
  TPixelMap* small = pack->RequestImage(frame, -1, r, ScaleFor(500, 1024, 768));
  ASSERT_EQ(small, pack->Step(0)->Map());
  // A larger target: the fast request makes do with tn0032 and asks nothing.
  EXPECT_EQ(pack->RequestImage(frame, -1, r, ScaleFor(300000, 1024, 768)), small);
  EXPECT_FALSE(Bank.Busy());
  // A quality request answers tn0032 too, until tn0800 comes.
  EXPECT_EQ(pack->RequestImage(frame, 0, r, ScaleFor(300000, 1024, 768)), small);
  EXPECT_TRUE(Bank.Busy());
  Settle(Bank);
  EXPECT_EQ(pack->RequestImage(frame, 0, r, ScaleFor(300000, 1024, 768)), pack->Step(2)->Map());
}

TEST_F(Workers, PictureThatDoesNotDecodeIsReportedOnceAndStoresNothing) {
  TestEnv::WriteFile(P("bad.jpg"), std::string("\xFF\xD8\xFF\xE0 broken", 12));
  auto pack = Open("bad.jpg");
  int changes = 0;
  pack->OnChange = [&] { ++changes; };
  TRectF r;
  EXPECT_EQ(pack->RequestImage(Frame(100, 100), 0, r, 1.0), Bank.Placeholder.get());
  Settle(Bank);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(pack->Failed());
  EXPECT_EQ(pack->RequestImage(Frame(100, 100), 0, r, 1.0), Bank.Placeholder.get());
  EXPECT_FALSE(Bank.Busy());  // not tried again
  EXPECT_FALSE(Exists(P("_qldcache")));
}

TEST_F(Workers, EqualUsageIsEvictedNewestPackFirst) {
  MakePicture(P("d.jpg"), 300, 300, TKind::Jpeg);
  auto d = Open("d.jpg");
  TRectF r;
  const double scale = ScaleFor(30000, 300, 300);
  ASSERT_NE(d->GetImage(FrameOf(300, 300), 0, r, scale), nullptr);
  const int64_t level = d->Step(1)->MemSize();
  std::vector<std::unique_ptr<TCashPack>> packs;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    MakePicture(P(name), 300, 300, TKind::Jpeg);
    packs.push_back(Open(name));
    packs.back()->RequestImage(FrameOf(300, 300), 0, r, scale);
  }
  Settle(Bank);
  for (auto& p : packs) ASSERT_NE(p->Step(1)->Map(), nullptr);
  // Taken in by ticks, no request between: all three are equally recent.
  EXPECT_EQ(packs[0]->Step(1)->Usage(), packs[2]->Step(1)->Usage());
  Bank.MemoryLimit = static_cast<uint32_t>(2 * level);
  ASSERT_NE(d->GetImage(FrameOf(300, 300), 0, r, scale), nullptr);
  EXPECT_NE(packs[0]->Step(1)->Map(), nullptr);
  EXPECT_EQ(packs[1]->Step(1)->Map(), nullptr);
  EXPECT_EQ(packs[2]->Step(1)->Map(), nullptr);
  EXPECT_NE(d->Step(1)->Map(), nullptr);
}

TEST_F(Workers, DeletingCacheFilesStopsTheWorkAndLeavesNoLevel) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(P("_qldcache"));
    auto pack = Open("big.jpg");
    TRectF r;
    pack->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768));
    Bank.Tick();  // the work goes to a worker
    if (round == 1) Bank.WaitForWork(60000);  // and is done, not yet taken in
    pack->DeleteCacheFiles();
    Settle(Bank);
    EXPECT_EQ(pack->StepCount(), 0);
    for (const char* level : {"tn0032", "tn0256", "tn0800"})
      EXPECT_TRUE(FilesUnder(P(std::string("_qldcache/") + level)).empty()) << level;
    // The pack still works afterwards.
    pack->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768));
    Settle(Bank);
    EXPECT_NE(pack->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768)), Bank.Placeholder.get());
    pack->DeleteCacheFiles();
  }
}

TEST_F(Workers, DeletedLevelsLeaveAtOnceAndTheWorkersEmptyTheirGrave) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  auto pack = Open("big.jpg");
  TRectF r;
  pack->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768));
  Settle(Bank);
  size_t levels = 0;
  for (const char* level : {"tn0032", "tn0256", "tn0800"}) levels += FilesUnder(P(std::string("_qldcache/") + level)).size();
  ASSERT_GT(levels, 0u);
  // A level in memory whose file was never written goes unwritten.
  TCashStep* dirty = nullptr;
  for (int32_t i = 0; i < pack->StepCount() && !dirty; ++i)
    if (pack->Step(i)->Map() && !pack->Step(i)->IsSource && !pack->Step(i)->FileName.empty()) dirty = pack->Step(i);
  ASSERT_NE(dirty, nullptr);
  ASSERT_TRUE(std::filesystem::remove(dirty->FileName));
  dirty->Dirty = true;
  // A file an earlier run left in the grave.
  std::filesystem::create_directories(P("_qldcache/_gone"));
  TestEnv::WriteFile(P("_qldcache/_gone/left-before"), "old level");

  pack->DeleteCacheFiles();
  // Out of the picture's way at once, into the grave.
  for (const char* level : {"tn0032", "tn0256", "tn0800"})
    EXPECT_TRUE(FilesUnder(P(std::string("_qldcache/") + level)).empty()) << level;
  EXPECT_EQ(FilesUnder(P("_qldcache/_gone")).size(), levels - 1 + 1);
  EXPECT_TRUE(Bank.Busy());
  // The workers empty it, the earlier run's file too.
  Settle(Bank);
  EXPECT_TRUE(FilesUnder(P("_qldcache/_gone")).empty());
  // The picture comes again, its levels made anew.
  pack->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768));
  Settle(Bank);
  EXPECT_NE(pack->RequestImage(FrameOf(1024, 768), 0, r, ScaleFor(500, 1024, 768)), Bank.Placeholder.get());
  EXPECT_FALSE(FilesUnder(P("_qldcache/tn0032")).empty());
}

TEST_F(Workers, PackOrBankMayGoWhileAWorkerIsBusy) {
  for (int i = 0; i < 6; ++i) MakePicture(P("p" + std::to_string(i) + ".jpg"), 640, 480, TKind::Jpeg, i);
  TRectF r;
  // A pack that goes: its result is dropped, and the others still arrive.
  std::vector<std::unique_ptr<TCashPack>> packs;
  for (int i = 0; i < 3; ++i) {
    packs.push_back(Open("p" + std::to_string(i) + ".jpg"));
    packs.back()->RequestImage(Frame(100, 75), 0, r, 1.0);
  }
  Bank.Tick();
  packs[1].reset();
  std::vector<TCashPack*> reported;
  while (Bank.Busy()) {
    for (TCashPack* p : Bank.Tick()) reported.push_back(p);
    if (Bank.Busy()) Bank.WaitForWork(1000);
  }
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), packs[0].get()), 1);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), packs[2].get()), 1);

  // A bank that goes: its packs stay, detached.
  auto bank = std::make_unique<TCashBank>();
  bank->UseSystemFolder = false;
  std::vector<std::unique_ptr<TCashPack>> orphans;
  for (int i = 3; i < 6; ++i) {
    orphans.push_back(bank->NewPack());
    orphans.back()->SetSource(P("p" + std::to_string(i) + ".jpg"));
    orphans.back()->RequestImage(Frame(100, 75), 0, r, 1.0);
  }
  bank->Tick();
  bank.reset();
  for (auto& p : orphans) {
    EXPECT_EQ(p->Bank(), nullptr);
    EXPECT_EQ(p->RequestImage(Frame(100, 75), 0, r, 1.0), nullptr);
    EXPECT_EQ(p->GetImage(Frame(100, 75), 0, r, 1.0), nullptr);
  }
}

TEST_F(Workers, LevelThatCannotBeHadIsNotAskedForAgain) {
  // A picture made in memory has no files yet: the level is made of
  // nothing, and its source in memory is answered meanwhile.
  auto pack = Bank.NewPack();
  TPixelMap* original = pack->CreateOriginal(P("made.png"), 600, 400, 3);
  ASSERT_NE(original, nullptr);
  original->FillBytes(90);
  TRectF r;
  const TFitFrame frame = FrameOf(600, 400);
  const double scale = ScaleFor(30000, 600, 400);
  EXPECT_EQ(pack->RequestImage(frame, 0, r, scale), original);
  Settle(Bank);
  EXPECT_EQ(pack->RequestImage(frame, 0, r, scale), original);
  EXPECT_FALSE(Bank.Busy());
  // Once its levels are written, the level comes.
  ASSERT_TRUE(pack->SaveOriginal());
  pack->MakeSmallerSteps();
  EXPECT_EQ(pack->RequestImage(frame, 0, r, scale), original);
  Settle(Bank);
  TPixelMap* level = pack->RequestImage(frame, 0, r, scale);
  EXPECT_EQ(level, pack->Step(1)->Map());
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(static_cast<TPixelMapRGB*>(level)->GetPixelRGB(10, 10), 0x5A5A5Au);
}

TEST_F(Workers, FirstLooksKeepToTheirBudgetAndTheWorkersReadTheRest) {
  MakePicture(P("a.jpg"), 300, 300, TKind::Jpeg);
  TRectF r;
  const TFitFrame frame = FrameOf(300, 300);
  const double scale = ScaleFor(500, 300, 300);
  ASSERT_NE(Open("a.jpg")->GetImage(frame, 0, r, scale), nullptr);  // the levels on disk
  // No time left: the look reads nothing, the workers read the level.
  Bank.FirstLookBudgetMs = 0;
  auto pack = Open("a.jpg");
  ASSERT_EQ(pack->StepCount(), 4);
  EXPECT_FALSE(pack->LoadNearestThumbnail(frame, scale));
  EXPECT_EQ(pack->Step(0)->Map(), nullptr);
  EXPECT_EQ(pack->RequestImage(frame, 0, r, scale), Bank.Placeholder.get());
  Settle(Bank);
  EXPECT_EQ(pack->RequestImage(frame, 0, r, scale), pack->Step(0)->Map());
  // Time left: the look reads at once.
  Bank.FirstLookBudgetMs = 1000;
  auto other = Open("a.jpg");
  EXPECT_TRUE(other->LoadNearestThumbnail(frame, scale));
  EXPECT_NE(other->Step(0)->Map(), nullptr);
}

TEST_F(Workers, PacksNamedPastAnOpenLaterScopesFirstOnesOpenOnTheTicksWhatTheScreenAsksFirst) {
  // Levels on disk for p0..p3, none for p4 (its size comes from its header).
  for (int i = 0; i < 5; ++i) MakePicture(P("p" + std::to_string(i) + ".jpg"), 200 + 20 * i, 150, TKind::Jpeg, i);
  TRectF r;
  for (int i = 0; i < 4; ++i)
    ASSERT_NE(Open("p" + std::to_string(i) + ".jpg")->GetImage(Frame(100, 75), 0, r, 1.0), nullptr);
  Bank.OpenAtOnce = 1;
  Bank.OpenBudgetMs = 0;  // one pack a tick
  std::vector<std::unique_ptr<TCashPack>> packs;
  std::vector<int> sized;
  {
    const TCashBank::TOpenLater later(Bank);
    for (int i = 0; i < 5; ++i) {
      packs.push_back(Bank.NewPack());
      packs.back()->OnSize = [&sized, i](int32_t, int32_t) { sized.push_back(i); };
      packs.back()->SetSource(P("p" + std::to_string(i) + ".jpg"));
    }
  }
  // The first opened at once; the others only named.
  EXPECT_EQ(sized, std::vector<int>{0});
  EXPECT_GT(packs[0]->StepCount(), 0);
  for (int i = 1; i < 5; ++i) {
    EXPECT_TRUE(packs[i]->OpenPending()) << i;
    EXPECT_EQ(packs[i]->Width(), 0) << i;
    EXPECT_TRUE(packs[i]->AwaitsLevel()) << i;
  }
  EXPECT_EQ(Bank.PendingOpens(), 4u);
  EXPECT_TRUE(Bank.Busy());
  // Outside the scope a pack opens at once again.
  auto outside = Bank.NewPack();
  outside->SetSource(P("p1.jpg"));
  EXPECT_FALSE(outside->OpenPending());
  EXPECT_EQ(outside->Width(), 220);

  // A request that does not wait answers the placeholder, queues no work and
  // moves the pack up by its spot: the one the screen shows before the one
  // outside it, before those nobody asked for.
  const int screen = 0;
  Bank.ShowArea(&screen, TRectF{0, 0, 300, 200});
  EXPECT_EQ(packs[3]->RequestImage(Frame(100, 75), 0, r, 1.0, TCashSpot{&screen, {0, 500, 100, 575}}),
            Bank.Placeholder.get());
  EXPECT_EQ(packs[4]->RequestImage(Frame(100, 75), 0, r, 1.0, TCashSpot{&screen, {0, 0, 100, 75}}),
            Bank.Placeholder.get());
  // The waiting request opens its pack at once.
  TPixelMap* waited = packs[2]->GetImage(Frame(100, 75), 0, r, 1.0);
  ASSERT_NE(waited, nullptr);
  EXPECT_NE(waited, Bank.Placeholder.get());
  EXPECT_FALSE(packs[2]->OpenPending());
  // A pack that goes while it waits leaves the queue.
  packs[1].reset();
  EXPECT_EQ(Bank.PendingOpens(), 2u);
  Bank.Tick();
  EXPECT_EQ(sized, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(packs[4]->Width(), 280);
  EXPECT_EQ(packs[4]->StepCount(), 0);  // no info file: the size from the header
  // The first tick handed the last one's reading to the workers: it opens
  // once that is back.
  ASSERT_TRUE(Bank.WaitForWork(60000));
  Bank.Tick();
  EXPECT_EQ(sized, (std::vector<int>{0, 2, 4, 3}));
  EXPECT_GT(packs[3]->StepCount(), 0);
  EXPECT_EQ(Bank.PendingOpens(), 0u);
  // Opened, a pack asks the workers as any other. Whether its first look is
  // already in memory depends on how far the workers read ahead of the tick,
  // so the first answer may be either; once they settle it is the picture.
  packs[3]->RequestImage(Frame(100, 75), 0, r, 1.0);
  Settle(Bank);
  EXPECT_NE(packs[3]->RequestImage(Frame(100, 75), 0, r, 1.0), Bank.Placeholder.get());
}

// The workers read the openings of queued packs ahead (the info file, or the
// picture's header, and the first look of a pack a request placed), and the
// tick opens a pack from what they read: the same pack as one opened at
// once, with its thumbnail in memory though the window's thread may read
// none. A pack named anew or freed while its reading is out is opened with
// its new name, or leaves nothing behind.
TEST_F(Workers, QueuedPacksOpenFromWhatTheWorkersReadAhead) {
  const int Known = 5;
  for (int i = 0; i < Known; ++i) MakePicture(P("p" + std::to_string(i) + ".jpg"), 200 + 20 * i, 150, TKind::Jpeg, i);
  MakePicture(P("alpha.png"), 120, 90, TKind::PngAlpha);
  MakePicture(P("bare.bmp"), 90, 70, TKind::Bmp);  // no levels yet: its size from the header
  TRectF r;
  for (int i = 0; i < Known; ++i)
    ASSERT_NE(Open("p" + std::to_string(i) + ".jpg")->GetImage(Frame(100, 75), 0, r, 1.0), nullptr);
  ASSERT_NE(Open("alpha.png")->GetImage(Frame(100, 75), 0, r, 1.0), nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < Known; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
  names.insert(names.end(), {"alpha.png", "bare.bmp", "gone.jpg", "renamed.jpg", "freed.jpg"});

  Bank.OpenAtOnce = 0;
  Bank.OpenBudgetMs = 0;       // one pack a tick
  Bank.FirstLookBudgetMs = 0;  // the window's thread reads no level file
  const int screen = 0;
  Bank.ShowArea(&screen, TRectF{0, 0, 1000, 1000});
  std::vector<std::unique_ptr<TCashPack>> packs;
  {
    const TCashBank::TOpenLater later(Bank);
    for (const std::string& name : names) {
      packs.push_back(Bank.NewPack());
      packs.back()->SetSource(P(name));
    }
  }
  // Placed by their requests in the order named.
  for (size_t i = 0; i < packs.size(); ++i) {
    ASSERT_TRUE(packs[i]->OpenPending()) << names[i];
    const double top = 100.0 * static_cast<double>(i);
    EXPECT_EQ(packs[i]->RequestImage(Frame(100, 75), 0, r, 1.0, TCashSpot{&screen, {0, top, 100, top + 75}}),
              Bank.Placeholder.get());
  }
  // The first tick opens the first pack itself and hands the others over.
  Bank.Tick();
  EXPECT_FALSE(packs[0]->OpenPending());
  EXPECT_EQ(Bank.PendingOpens(), packs.size() - 1);
  // Meanwhile one is named anew and one goes.
  const size_t renamed = names.size() - 2, freed = names.size() - 1;
  {
    const TCashBank::TOpenLater later(Bank);
    packs[renamed]->SetSource(P("p1.jpg"));
  }
  ASSERT_TRUE(packs[renamed]->OpenPending());
  packs[freed].reset();
  ASSERT_TRUE(Bank.WaitForWork(60000));

  for (size_t i = 1; i < packs.size(); ++i) {
    if (!packs[i]) continue;
    SCOPED_TRACE(names[i]);
    Bank.Tick();
    // The one named anew is read again by the workers when its first
    // reading came back stale: it opens on a tick once that one is back.
    for (int tries = 0; i == renamed && packs[i]->OpenPending() && tries < 10; ++tries) {
      ASSERT_TRUE(Bank.WaitForWork(60000));
      Bank.Tick();
    }
    ASSERT_FALSE(packs[i]->OpenPending());
    // As a pack opened at once.
    const std::string source = i == renamed ? "p1.jpg" : names[i];
    auto atOnce = Open(source);
    EXPECT_EQ(packs[i]->Source(), P(source));
    EXPECT_EQ(packs[i]->Width(), atOnce->Width());
    EXPECT_EQ(packs[i]->Height(), atOnce->Height());
    EXPECT_EQ(packs[i]->BytesPerPixel(), atOnce->BytesPerPixel());
    EXPECT_EQ(packs[i]->InfoFile(), atOnce->InfoFile());
    ASSERT_EQ(packs[i]->StepCount(), atOnce->StepCount());
    for (int32_t s = 0; s < atOnce->StepCount(); ++s) {
      EXPECT_EQ(packs[i]->Step(s)->FileName, atOnce->Step(s)->FileName);
      EXPECT_EQ(packs[i]->Step(s)->Enabled, atOnce->Step(s)->Enabled);
    }
    // (The one named anew may be read again in time or not: either way it
    // opens as above.)
    if (atOnce->StepCount() == 0 || i == renamed) continue;
    // Its first look came with it: the nearest thumbnail, as the window's
    // thread would have read it.
    ASSERT_TRUE(atOnce->Step(0)->Load());
    ASSERT_NE(packs[i]->Step(0)->Map(), nullptr);
    EXPECT_TRUE(SameMaps(*packs[i]->Step(0)->Map(), *atOnce->Step(0)->Map()));
    EXPECT_EQ(packs[i]->RequestImage(Frame(100, 75), -1, r, 1.0), packs[i]->Step(0)->Map());
  }
  EXPECT_EQ(Bank.PendingOpens(), 0u);
  Settle(Bank);
  EXPECT_FALSE(Bank.Busy());
}

// The tick reads no opening the workers hold: it passes such a pack by and
// opens it once their reading is back, whether a request placed it or it
// was only named; a pack not handed over opens on the tick itself.
TEST_F(Workers, TheTickWaitsForTheOpeningsTheWorkersHold) {
  const int Count = 48;
  for (int i = 0; i < Count; ++i) MakePicture(P("p" + std::to_string(i) + ".jpg"), 40 + i, 30, TKind::Jpeg, i);
  Bank.OpenAtOnce = 0;
  const int screen = 0;
  Bank.ShowArea(&screen, TRectF{0, 0, 1000, 1000});
  std::vector<std::unique_ptr<TCashPack>> packs;
  {
    const TCashBank::TOpenLater later(Bank);
    for (int i = 0; i < Count; ++i) {
      packs.push_back(Bank.NewPack());
      packs.back()->SetSource(P("p" + std::to_string(i) + ".jpg"));
    }
  }
  // Every other one placed by a request; the rest only named.
  TRectF r;
  for (int i = 0; i < Count; i += 2) {
    const double top = 50.0 * i;
    packs[i]->RequestImage(Frame(40, 30), 0, r, 1.0, TCashSpot{&screen, {0, top, 40, top + 30}});
  }
  const int64_t readBefore = Bank.OpeningsReadOnTick();
  Bank.PostWork();  // all handed over
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Bank.PendingOpens() > 0) {
    Bank.Tick();  // at once, and again as readings come back
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    if (Bank.PendingOpens() > 0) Bank.WaitForWork(1000);
  }
  EXPECT_EQ(Bank.OpeningsReadOnTick(), readBefore);
  for (int i = 0; i < Count; ++i) {
    EXPECT_FALSE(packs[i]->OpenPending()) << i;
    EXPECT_EQ(packs[i]->Width(), 40 + i) << i;
  }

  // None handed over: the tick reads them itself.
  Bank.OpenAhead = 0;
  auto late = Bank.NewPack();
  {
    const TCashBank::TOpenLater later(Bank);
    late->SetSource(P("p0.jpg"));
  }
  ASSERT_TRUE(late->OpenPending());
  Bank.Tick();
  EXPECT_FALSE(late->OpenPending());
  EXPECT_EQ(late->Width(), 40);
  EXPECT_EQ(Bank.OpeningsReadOnTick(), readBefore + 1);
  Settle(Bank);
}
