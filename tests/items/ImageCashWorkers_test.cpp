// The request that does not wait and the workers behind it: it answers what
// is in memory at once, the tick brings in what the workers made, and what
// comes in is the same bytes, in memory and on disk, as the waiting request
// makes. Work goes nearest to view first; a pack, its files or the bank may
// go while a worker is busy with them.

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

TEST_F(Workers, NearestToViewFirstThenLatestRequest) {
  Bank.SetWorkerCount(1);
  const double priorities[] = {4, 0, 2, 1, 3, 0};
  std::vector<std::unique_ptr<TCashPack>> packs;
  std::vector<int> order;
  for (size_t i = 0; i < std::size(priorities); ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    MakePicture(P(name), 200, 150, TKind::Jpeg, static_cast<int>(i));
    packs.push_back(Open(name));
    packs.back()->OnChange = [&order, i] { order.push_back(static_cast<int>(i)); };
  }
  TRectF r;
  for (size_t i = 0; i < packs.size(); ++i) packs[i]->RequestImage(Frame(100, 75), 0, r, 1.0, priorities[i]);
  Settle(Bank);
  // Priority 0 twice: the later request (p5) first.
  EXPECT_EQ(order, (std::vector<int>{5, 1, 3, 2, 4, 0}));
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
