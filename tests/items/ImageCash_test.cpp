// The waiting request of the picture cache: levels laid out and made by the
// picture's size, the level chosen by the target, info files valid and
// stale, eviction under a small limit, pictures made in memory, and the
// faults that must not come back (a level freed by its own request, shared
// files of same-named pictures, damaged info files, failed writes reported
// as success, undecodable pictures stored as pictures).

#include "tests/items/ImageCashTest.h"

#include <cmath>
#include <map>
#include <tuple>

using namespace CashTest;

namespace {

// The size of a picture file as our readers decode it.
std::pair<int32_t, int32_t> FileSize(const std::string& Path) {
  ImageCash::TPictureLoad r = ImageCash::ReadPicture(Path, {});
  return r.Map ? std::pair{r.Map->Width(), r.Map->Height()} : std::pair{0, 0};
}

// A target scale at which a 1000-unit-wide frame holding the picture needs
// about Pixels pixels.
double ScaleFor(double Pixels, int32_t W, int32_t H) {
  const double fh = 1000.0 * H / W;
  return std::sqrt(Pixels / (1000.0 * fh));
}

class Cache : public CacheFixture {
protected:
  // Builds the pack's levels through a waiting request for a tiny target.
  TPixelMap* Build(TCashPack& Pack) {
    TRectF r;
    return Pack.GetImage(Frame(100, 100), 0, r, 0.01);
  }
  TPixelMap* Ask(TCashPack& Pack, double Pixels, int32_t Mode = 0) {
    TRectF r;
    const double fh = 1000.0 * Pack.Height() / std::max(Pack.Width(), 1);
    return Pack.GetImage(Frame(1000, fh), Mode, r, ScaleFor(Pixels, Pack.Width(), Pack.Height()));
  }
};

} // namespace

TEST_F(Cache, LevelsAreLaidOutAndMadeByThePicturesSize) {
  const struct {
    const char* Name;
    int32_t W, H;
    TKind Kind;
    std::vector<bool> Enabled;       // per level, the source last
    std::vector<const char*> Files;  // the level files made (folder names)
  } cases[] = {
      {"tiny.png", 20, 20, TKind::Png, {true, false, true}, {"tn0032"}},
      {"small.bmp", 300, 200, TKind::Bmp, {true, false, true}, {"tn0032"}},
      {"mid.jpg", 800, 600, TKind::Jpeg, {true, true, false, true}, {"tn0032", "tn0256"}},
      {"big.jpg", 1024, 768, TKind::Jpeg, {true, true, true, false, true}, {"tn0032", "tn0256", "tn0800"}},
  };
  const char* all[] = {"tn0032", "tn0256", "tn0800"};
  const int32_t areas[] = {1024, 65536, 640000};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    MakePicture(P(c.Name), c.W, c.H, c.Kind);
    auto pack = Open(c.Name);
    ASSERT_NE(Build(*pack), nullptr);
    ASSERT_EQ(pack->StepCount(), static_cast<int32_t>(c.Enabled.size()));
    EXPECT_EQ(pack->SourceLevel(), pack->StepCount() - 1);
    for (int32_t i = 0; i < pack->StepCount(); ++i) EXPECT_EQ(pack->Step(i)->Enabled, c.Enabled[i]) << i;
    EXPECT_TRUE(pack->Step(pack->SourceLevel())->IsSource);
    EXPECT_EQ(pack->Step(pack->SourceLevel())->FileName, P(c.Name));
    // Only the level the request took is in memory; the picture went again.
    EXPECT_EQ(pack->Step(pack->SourceLevel())->Map(), nullptr);
    for (size_t i = 0; i < 3; ++i) {
      const std::string ext = i == 2 ? "jpg" : "png";
      const bool made = i < c.Files.size();
      ASSERT_EQ(Exists(Level(c.Name, all[i], ext)), made) << all[i];
      if (!made) continue;
      const auto [w, h] = FileSize(Level(c.Name, all[i], ext));
      // Sized by area at the picture's aspect, never larger than the picture.
      EXPECT_LE(w, c.W);
      EXPECT_LE(int64_t{w} * h, std::min<int64_t>(int64_t{c.W} * c.H, areas[i] + areas[i] / 50));
      EXPECT_LE(std::abs(int64_t{w} * c.H - int64_t{h} * c.W), std::max(c.W, c.H)) << w << "x" << h;
      EXPECT_EQ(pack->Step(static_cast<int32_t>(i))->Area, w * h);
    }
    EXPECT_EQ(TestEnv::ReadFile(Dir / ("_qldcache/info/" + std::string(c.Name) + ".txt")),
              "System=Quelda\r\nversion=1.0\r\ndatatype=imagecash\r\nxl=" + std::to_string(c.W) + "\r\nyl=" +
                  std::to_string(c.H) + "\r\nBytesPerPixels=3\r\ntimestamp=" +
                  std::to_string(ImageCash::FileAge(P(c.Name))) + "\r\nCashSteps=" +
                  std::to_string(c.Enabled.size()) + "\r\nsource=" + c.Name + "\r\n");
  }
  // The sizes the picture cache has always made.
  EXPECT_EQ(FileSize(Level("tiny.png", "tn0032", "png")), std::pair(20, 20));
  EXPECT_EQ(FileSize(Level("big.jpg", "tn0800", "jpg")), std::pair(924, 693));
}

TEST_F(Cache, PngWithAlphaKeepsItsAlphaInEveryLevel) {
  MakePicture(P("a.png"), 1000, 700, TKind::PngAlpha);
  auto pack = Open("a.png");
  EXPECT_EQ(pack->BytesPerPixel(), 4);  // from the header
  ASSERT_NE(Build(*pack), nullptr);
  EXPECT_TRUE(Exists(Level("a.png", "tn0032", "png")));
  EXPECT_TRUE(Exists(Level("a.png", "tn0256", "png")));
  EXPECT_TRUE(Exists(Level("a.png", "tn0800", "jpg")));
  EXPECT_TRUE(Exists(Level("a.png", "tn0800a", "jpg")));
  EXPECT_TRUE(pack->Step(2)->SplitAlpha);
  EXPECT_FALSE(pack->Step(1)->SplitAlpha);

  // Each level comes back with the alpha of the picture made small.
  ImageCash::TPictureLoad original = ImageCash::ReadPicture(P("a.png"), {});
  ASSERT_TRUE(original.Map);
  for (int32_t level = 0; level <= 2; ++level) {
    SCOPED_TRACE(level);
    auto fresh = Open("a.png");
    ASSERT_EQ(fresh->StepCount(), 5);
    ASSERT_TRUE(fresh->Step(level)->Load());
    const TPixelMap& got = *fresh->Step(level)->Map();
    ASSERT_EQ(got.Format(), TPixelMap::TFormat::ARGB);
    auto want = ImageCash::ResampleLevel(*original.Map, fresh->Step(level)->Frame, 75);
    ASSERT_EQ(got.Width(), want->Width());
    ASSERT_EQ(got.Height(), want->Height());
    const int tolerance = level == 2 ? 12 : 0;  // the JPEG pair is lossy
    int worst = 0;
    for (int32_t y = 0; y < got.Height(); y += 7)
      for (int32_t x = 0; x < got.Width(); x += 7)
        worst = std::max(worst, std::abs(got.PixelAddr(x, y)[3] - want->PixelAddr(x, y)[3]));
    EXPECT_LE(worst, tolerance);
  }
}

TEST_F(Cache, RequestTakesTheSmallestLevelBigEnoughForTheTarget) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  auto pack = Open("big.jpg");
  ASSERT_NE(Build(*pack), nullptr);
  const struct {
    double Pixels;
    int32_t Level;
  } cases[] = {{300, 0}, {900, 0}, {1100, 1}, {30000, 1}, {200000, 2}, {640000, 2}, {650000, 4}, {5000000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pixels);
    TRectF r;
    const double scale = ScaleFor(c.Pixels, 1024, 768);
    TPixelMap* m = pack->GetImage(Frame(1000, 750), 0, r, scale);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, pack->Step(c.Level)->Map());
    // The whole map fills the picture's place in the frame.
    EXPECT_NEAR(r.Left, 0, 1);
    EXPECT_NEAR(r.Right, 1000, 1);
    EXPECT_NEAR((r.Right - r.Left) / (r.Bottom - r.Top), double(m->Width()) / m->Height(), 1e-9);
  }
  // A target larger than every level gets the picture itself, from its file.
  EXPECT_EQ(pack->Step(4)->Map()->Width(), 1024);
}

TEST_F(Cache, FastRequestReadsTheNearestFileAndMakesNothing) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  ASSERT_NE(Build(*Open("big.jpg")), nullptr);
  const std::string files[] = {Level("big.jpg", "tn0032", "png"), Level("big.jpg", "tn0256", "png"),
                               Level("big.jpg", "tn0800", "jpg")};
  std::vector<std::string> saved;
  for (const std::string& f : files) saved.push_back(TestEnv::ReadFile(f));
  // A target between tn0256 and tn0800: the nearest file below first.
  const struct {
    std::vector<int> Deleted;
    int32_t Want;
  } cases[] = {{{}, 1}, {{1}, 0}, {{0, 1}, 2}, {{0, 1, 2}, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Want);
    for (size_t i = 0; i < 3; ++i) TestEnv::WriteFile(files[i], saved[i]);
    auto pack = Open("big.jpg");
    ASSERT_EQ(pack->StepCount(), 5);
    for (int i : c.Deleted) std::filesystem::remove(files[i]);
    TPixelMap* m = Ask(*pack, 200000, -1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, pack->Step(c.Want)->Map());
    pack.reset();
    for (int i : c.Deleted) EXPECT_FALSE(Exists(files[i]));
  }
}

TEST_F(Cache, QualityRequestMakesAMissingLevelFromTheNextLargerAndWritesItLater) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  ASSERT_NE(Build(*Open("big.jpg")), nullptr);
  const std::string tn0256 = Level("big.jpg", "tn0256", "png");
  std::filesystem::remove(tn0256);
  auto pack = Open("big.jpg");
  TPixelMap* m = Ask(*pack, 30000);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m, pack->Step(1)->Map());
  EXPECT_TRUE(pack->Step(1)->Dirty);
  EXPECT_NE(pack->Step(2)->Map(), nullptr);  // what it was made of stays for now
  EXPECT_FALSE(Exists(tn0256));
  auto made = TPixelMap::CreateCopy(static_cast<const TPixelMapRGB&>(*m));
  pack.reset();
  ImageCash::TPictureLoad written = ImageCash::ReadPicture(tn0256, {});
  ASSERT_TRUE(written.Map);
  EXPECT_TRUE(SameMaps(*written.Map, *made));
}

TEST_F(Cache, ValidInfoFileOpensThePackWithoutDecoding) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  ASSERT_NE(Build(*Open("big.jpg")), nullptr);
  // The picture's bytes go; its time stays: only the info file and the
  // levels can answer now.
  const int64_t age = ImageCash::FileAge(P("big.jpg"));
  TestEnv::WriteFile(P("big.jpg"), "not a picture");
  SetFileTime(P("big.jpg"), age);
  auto pack = Bank.NewPack();
  std::vector<std::pair<int32_t, int32_t>> sizes;
  pack->OnSize = [&](int32_t W, int32_t H) { sizes.emplace_back(W, H); };
  pack->SetSource(P("big.jpg"));
  EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{1024, 768}}));
  ASSERT_EQ(pack->StepCount(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(pack->Step(i)->Map(), nullptr);
  TPixelMap* m = Ask(*pack, 30000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, pack->Step(1)->Map());
  EXPECT_FALSE(pack->Failed());
}

TEST_F(Cache, StaleOrDamagedInfoFileIsRebuilt) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  ASSERT_NE(Build(*Open("big.jpg")), nullptr);
  const std::string infoFile = Dir / "_qldcache/info/big.jpg.txt";
  const std::string good = TestEnv::ReadFile(infoFile);
  const int64_t age = ImageCash::FileAge(P("big.jpg"));
  auto with = [&](const std::string& From, const std::string& To) {
    std::string t = good;
    t.replace(t.find(From), From.size(), To);
    return t;
  };
  const std::string ts = "timestamp=" + std::to_string(age);
  const struct {
    std::string Text;
    bool Valid;
  } cases[] = {
      {good, true},
      {with(ts, "timestamp=" + std::to_string(age + 4)), true},
      {with(ts, "timestamp=" + std::to_string(age - 4)), true},
      {with(ts, "timestamp=" + std::to_string(age + 5)), false},
      {with(ts, "timestamp=" + std::to_string(age - 5)), false},
      {with("xl=1024", "xl=abc"), false},
      {with("xl=1024", "xl=0"), false},
      {with("xl=1024", "xl=-1024"), false},
      {with("CashSteps=5", "CashSteps=99"), false},
      {with("CashSteps=5", "CashSteps=2"), false},
      {with("CashSteps=5", "CashSteps=4"), false},
      {with("BytesPerPixels=3", "BytesPerPixels=5"), false},
      {with("source=big.jpg", "source=big.png"), false},
      {with("System=Quelda", "System=quelda"), false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TestEnv::WriteFile(infoFile, c.Text);
    auto pack = Open("big.jpg");
    EXPECT_EQ(pack->StepCount(), c.Valid ? 5 : 0);
    // Without levels the size still comes, from the picture's header.
    EXPECT_EQ(pack->Width(), 1024);
    EXPECT_EQ(pack->Height(), 768);
    ASSERT_NE(Build(*pack), nullptr);
    EXPECT_EQ(pack->StepCount(), 5);
    if (!c.Valid) {
      EXPECT_EQ(TestEnv::ReadFile(infoFile), good);
    }
  }
  // A picture changed since: its levels are stale.
  TestEnv::WriteFile(infoFile, good);
  SetFileTime(P("big.jpg"), age + 10);
  EXPECT_EQ(Open("big.jpg")->StepCount(), 0);
}

TEST_F(Cache, PicturesOfOneNameWithOtherExtensionsKeepTheirOwnLevels) {
  MakePicture(P("A.jpg"), 300, 300, TKind::Jpeg, 0);
  MakePicture(P("A.png"), 300, 300, TKind::Png, 100);
  ASSERT_NE(Build(*Open("A.jpg")), nullptr);
  ASSERT_NE(Build(*Open("A.png")), nullptr);
  for (const char* name : {"A.jpg", "A.png"}) {
    SCOPED_TRACE(name);
    auto pack = Open(name);
    ASSERT_EQ(pack->StepCount(), 4);
    ASSERT_TRUE(pack->Step(0)->Load());
    ImageCash::TPictureLoad own = ImageCash::ReadPicture(P(name), {});
    auto want = ImageCash::ResampleLevel(*own.Map, pack->Step(0)->Frame, 75);
    EXPECT_TRUE(SameMaps(*pack->Step(0)->Map(), *want));
  }
  // An info file of the other picture is not this one's.
  std::filesystem::copy_file(Dir / "_qldcache/info/A.png.txt", Dir / "_qldcache/info/A.jpg.txt",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(Open("A.jpg")->StepCount(), 0);
}

TEST_F(Cache, PictureThatDoesNotDecodeShowsThePlaceholderAndStoresNothing) {
  TestEnv::WriteFile(P("bad.jpg"), std::string("\xFF\xD8\xFF\xE0 broken", 12));
  TestEnv::WriteFile(P("bad.png"), "\x89PNG\r\n\x1A\n broken");
  TestEnv::WriteFile(P("bad.bmp"), "BM broken");
  for (const char* name : {"bad.jpg", "bad.png", "bad.bmp"}) {
    SCOPED_TRACE(name);
    auto pack = Open(name);
    for (int round = 0; round < 2; ++round) {
      TRectF r;
      EXPECT_EQ(pack->GetImage(Frame(100, 100), 0, r, 2.0), Bank.Placeholder.get());
      EXPECT_TRUE(pack->Failed());
      EXPECT_EQ(pack->StepCount(), 0);
    }
  }
  EXPECT_FALSE(Exists(Dir / "_qldcache"));
  // Missing files and kinds the cache does not read give nothing to draw.
  TestEnv::WriteFile(P("x.gif"), "GIF89a");
  for (const char* name : {"missing.jpg", "x.gif"}) {
    TRectF r;
    EXPECT_EQ(Open(name)->GetImage(Frame(100, 100), 0, r, 1.0), nullptr) << name;
  }
}

TEST_F(Cache, DamagedLevelFileIsMadeAgainNotShown) {
  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  ASSERT_NE(Build(*Open("big.jpg")), nullptr);
  const std::string tn0032 = Level("big.jpg", "tn0032", "png");
  const std::string good = TestEnv::ReadFile(tn0032);
  TestEnv::WriteFile(tn0032, good.substr(0, good.size() / 2));
  std::unique_ptr<TPixelMapRGB> made;
  {
    auto pack = Open("big.jpg");
    TPixelMap* m = Ask(*pack, 500);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, Bank.Placeholder.get());
    EXPECT_EQ(m, pack->Step(0)->Map());
    EXPECT_TRUE(pack->Step(0)->Dirty);
    made = TPixelMap::CreateCopy(static_cast<const TPixelMapRGB&>(*m));
  }
  // Written over the damaged file when it left memory.
  ImageCash::TPictureLoad written = ImageCash::ReadPicture(tn0032, {});
  ASSERT_TRUE(written.Map);
  EXPECT_TRUE(SameMaps(*written.Map, *made));
  // A fast request steps over it to the next file.
  TestEnv::WriteFile(tn0032, "garbage");
  auto pack = Open("big.jpg");
  TPixelMap* m = Ask(*pack, 500, -1);
  EXPECT_EQ(m, pack->Step(1)->Map());
}

TEST_F(Cache, PlaceholderAtItsOwnSizeWhenNoLevelCanBeRead) {
  // The placeholder: an 11 x 11 grey-framed silver square crossed by a grey X.
  const TPixelMapRGB& x = *Bank.Placeholder;
  ASSERT_EQ(x.Width(), 11);
  ASSERT_EQ(x.Height(), 11);
  EXPECT_EQ(x.GetPixelRGB(0, 0), 0x808080u);
  EXPECT_EQ(x.GetPixelRGB(10, 4), 0x808080u);
  EXPECT_EQ(x.GetPixelRGB(5, 5), 0x808080u);
  EXPECT_EQ(x.GetPixelRGB(3, 7), 0x808080u);
  EXPECT_EQ(x.GetPixelRGB(2, 5), 0xC0C0C0u);

  MakePicture(P("big.jpg"), 1024, 768, TKind::Jpeg);
  ASSERT_NE(Build(*Open("big.jpg")), nullptr);
  auto pack = Open("big.jpg");
  std::filesystem::remove_all(Dir / "_qldcache/tn0032");
  std::filesystem::remove_all(Dir / "_qldcache/tn0256");
  std::filesystem::remove_all(Dir / "_qldcache/tn0800");
  std::filesystem::remove(P("big.jpg"));
  TRectF r;
  EXPECT_EQ(pack->GetImage(QueldeLow::MakeFitFrame(TRectF{0, 0, 100, 100}, TFitMode::Inscribed, TFitAlign::TopLeft),
                           0, r, 2.0),
            Bank.Placeholder.get());
  EXPECT_EQ(r, (TRectF{47.25, 47.25, 52.75, 52.75}));
}

TEST_F(Cache, EvictionUnderASmallLimitFreesTheLeastRecentlyUsed) {
  const char* names[] = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
  std::map<std::string, std::unique_ptr<TCashPack>> packs;
  for (const char* n : names) {
    MakePicture(P(n), 300, 300, TKind::Jpeg);
    packs[n] = Open(n);
  }
  int64_t level = 0;  // the bytes of one tn0256
  auto ask = [&](const char* N) { ASSERT_NE(Ask(*packs[N], 30000), nullptr) << N; };
  auto inMemory = [&] {
    std::string s;
    for (const char* n : names)
      if (packs[n]->Step(1)->Map()) s += n[0];
    return s;
  };
  ask("a.jpg");
  level = packs["a.jpg"]->Step(1)->MemSize();
  ASSERT_GT(level, 250 * 250 * 3);
  Bank.MemoryLimit = static_cast<uint32_t>(3 * level);
  for (const char* n : {"b.jpg", "c.jpg", "d.jpg"}) ask(n);
  EXPECT_EQ(inMemory(), "bcd");
  EXPECT_EQ(packs["b.jpg"]->Step(1)->Usage(), -3);
  EXPECT_EQ(packs["d.jpg"]->Step(1)->Usage(), -1);
  ask("b.jpg");
  ask("a.jpg");
  EXPECT_EQ(inMemory(), "abd");
  EXPECT_EQ(Bank.MemoryInUse(), 3 * level);
  packs.clear();
  EXPECT_EQ(Bank.MemoryInUse(), 0);
}

TEST_F(Cache, LevelReturnedIsNeverFreedByItsOwnRequest) {
  MakePicture(P("a.jpg"), 300, 300, TKind::Jpeg);
  MakePicture(P("b.jpg"), 300, 300, TKind::Jpeg);
  auto a = Open("a.jpg");
  auto b = Open("b.jpg");
  Bank.MemoryLimit = 100000;  // less than one level
  TPixelMap* m = Ask(*a, 30000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(a->Step(1)->Map(), m);
  EXPECT_GT(m->Size(), 100000);
  TPixelMap* n = Ask(*b, 30000);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(b->Step(1)->Map(), n);
  EXPECT_EQ(a->Step(1)->Map(), nullptr);  // the next request's trim takes it
  EXPECT_EQ(Bank.MemoryInUse(), n->Size());
}

TEST_F(Cache, MemoryTotalFollowsEveryChange) {
  MakePicture(P("a.jpg"), 900, 600, TKind::Jpeg);
  MakePicture(P("b.png"), 400, 300, TKind::PngAlpha);
  // What the trim counts, walked the long way.
  auto counted = [&] {
    int64_t sum = 0;
    for (TCashPack* p = Bank.Packs(); p; p = p->Next())
      for (const auto& s : p->Steps())
        if (s->Map() && s->Enabled && !s->Locked()) sum += s->MemSize();
    return sum;
  };
  auto a = Open("a.jpg");
  auto b = Open("b.png");
  for (double pixels : {500.0, 30000.0, 300000.0, 5e6}) {
    Ask(*a, pixels);
    Ask(*b, pixels, -1);
    EXPECT_EQ(Bank.MemoryInUse(), counted());
  }
  auto c = Bank.NewPack();
  TPixelMap* original = c->CreateOriginal(P("c.png"), 50, 40, 4);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(Bank.MemoryInUse(), counted());
  c->Step(c->SourceLevel())->Unlock();
  EXPECT_EQ(Bank.MemoryInUse(), counted());
  Bank.UnlinkPack(*a);
  EXPECT_EQ(Bank.MemoryInUse(), counted());
  b.reset();
  EXPECT_EQ(Bank.MemoryInUse(), counted());
  a.reset();
  c.reset();
  EXPECT_EQ(Bank.MemoryInUse(), 0);
}

TEST_F(Cache, PictureMadeInMemorySavesItselfAndItsLevels) {
  auto pack = Bank.NewPack();
  TPixelMap* m = pack->CreateOriginal(P("made.png"), 600, 500, 4);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(pack->GetOriginalMap(), m);
  EXPECT_TRUE(pack->Step(pack->SourceLevel())->Locked());
  EXPECT_TRUE(pack->Step(pack->SourceLevel())->Dirty);
  for (int64_t i = 0; i < m->Size(); ++i) m->Bits()[i] = static_cast<uint8_t>(i % 251);
  ASSERT_TRUE(pack->SaveOriginal());
  EXPECT_FALSE(pack->Step(pack->SourceLevel())->Dirty);
  pack->MakeSmallerSteps();
  EXPECT_TRUE(Exists(Level("made.png", "tn0032", "png")));
  EXPECT_TRUE(Exists(Level("made.png", "tn0256", "png")));
  // The picture on disk is the map, and a new pack opens it from its info.
  ImageCash::TPictureLoad back = ImageCash::ReadPicture(P("made.png"), {});
  ASSERT_TRUE(back.Map);
  EXPECT_TRUE(SameMaps(*back.Map, *m));
  auto again = Open("made.png");
  EXPECT_EQ(again->StepCount(), 4);
}

TEST_F(Cache, FailedSaveIsReportedAndTheLevelStaysDirty) {
  // A file where the picture's folder should be: every write fails.
  TestEnv::WriteFile(P("blocker"), "");
  auto pack = Bank.NewPack();
  TPixelMap* m = pack->CreateOriginal(P("blocker/made.png"), 40, 30, 3);
  ASSERT_NE(m, nullptr);
  m->FillBytes(77);
  EXPECT_FALSE(pack->SaveOriginal());
  EXPECT_TRUE(pack->Step(pack->SourceLevel())->Dirty);
  std::filesystem::remove(P("blocker"));
  std::filesystem::create_directories(P("blocker"));
  EXPECT_TRUE(pack->SaveOriginal());
  EXPECT_FALSE(pack->Step(pack->SourceLevel())->Dirty);
  EXPECT_EQ(FileSize(P("blocker/made.png")), std::pair(40, 30));
}

TEST_F(Cache, HeaderGivesTheSizeBeforeAnyLevelExists) {
  MakePicture(P("a.png"), 640, 480, TKind::PngAlpha);
  MakePicture(P("b.jpg"), 333, 222, TKind::Jpeg);
  for (const auto& [name, w, h, bpp] : {std::tuple{"a.png", 640, 480, 4}, std::tuple{"b.jpg", 333, 222, 3}}) {
    auto pack = Bank.NewPack();
    int calls = 0;
    pack->OnSize = [&](int32_t W, int32_t H) {
      ++calls;
      EXPECT_EQ(W, w);
      EXPECT_EQ(H, h);
    };
    pack->SetSource(P(name));
    EXPECT_EQ(calls, 1) << name;
    EXPECT_EQ(pack->StepCount(), 0);
    EXPECT_EQ(pack->BytesPerPixel(), bpp);
    const TRectF fit = pack->FitPicture(Frame(100, 100));
    EXPECT_NEAR((fit.Right - fit.Left) / (fit.Bottom - fit.Top), double(w) / h, 1e-9);
  }
}

namespace {

// A baseline greyscale JPEG of W x H whose every 8 x 8 block is mid-grey:
// one-code Huffman tables (the DC difference 0 and the end of block, each
// the bit "0"), so four blocks take a zero byte and a picture of hundreds of
// megapixels is a few megabytes. W / 8 x H / 8 must be a multiple of 4.
std::string FlatGreyJpeg(uint16_t W, uint16_t H) {
  std::string j("\xFF\xD8", 2);
  j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // quantisation: all 1
  j += std::string("\xFF\xC0\x00\x0B\x08", 5);
  j += {static_cast<char>(H >> 8), static_cast<char>(H & 0xFF), static_cast<char>(W >> 8), static_cast<char>(W & 0xFF)};
  j += std::string("\x01\x01\x11\x00", 4);  // one component, 1 x 1, table 0
  for (const char table : {'\x00', '\x10'}) {  // DC 0, AC 0: one code of one bit, symbol 0
    j += std::string("\xFF\xC4\x00\x14", 4);
    j += table;
    j += '\x01';
    j += std::string(15, '\0');
    j += '\0';
  }
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  j += std::string(static_cast<size_t>(W / 8) * (H / 8) / 4, '\0');
  j += std::string("\xFF\xD9", 2);
  return j;
}

} // namespace

TEST_F(Cache, PictureOverThePixelLimitGetsItsLevelsFromAReducedDecode) {
  // 40000 x 15000: 600 megapixels, more than a map may hold.
  TestEnv::WriteFile(P("pano.jpg"), FlatGreyJpeg(40000, 15000));
  ASSERT_FALSE(TPixelMap::SizeAllowed(40000, 15000, 3));
  auto pack = Open("pano.jpg");
  EXPECT_EQ(pack->Width(), 40000);  // from the header, before any decode
  EXPECT_EQ(pack->Height(), 15000);
  // The waiting request makes the three levels and answers the one asked.
  TPixelMap* m = Ask(*pack, 30000);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m, Bank.Placeholder.get());
  EXPECT_EQ(m, pack->Step(1)->Map());
  EXPECT_NEAR(static_cast<TPixelMapRGB*>(m)->GetPixelRGB(5, 5) & 0xFF, 128, 1);
  ASSERT_EQ(pack->StepCount(), 5);
  const std::pair<int32_t, int32_t> sizes[] = {{47, 18}, {383, 144}, {1200, 450}};
  const char* levels[] = {"tn0032", "tn0256", "tn0800"};
  std::map<std::string, std::string> files;
  for (int i = 0; i < 3; ++i) {
    const std::string file = Level("pano.jpg", levels[i], i == 2 ? "jpg" : "png");
    EXPECT_EQ(FileSize(file), sizes[i]) << levels[i];
    files[levels[i]] = TestEnv::ReadFile(file);
  }
  // The picture itself is still refused; a fast request shows a level.
  EXPECT_EQ(Ask(*pack, 1e9), Bank.Placeholder.get());
  TPixelMap* fast = Ask(*pack, 1e9, -1);
  EXPECT_NE(fast, nullptr);
  EXPECT_NE(fast, Bank.Placeholder.get());
  // Opened again, the info file gives the levels without a decode.
  auto again = Open("pano.jpg");
  EXPECT_EQ(again->StepCount(), 5);

  // The workers make the same files.
  std::filesystem::remove_all(P("_qldcache"));
  auto other = Open("pano.jpg");
  TRectF r;
  other->RequestImage(Frame(1000, 375), 0, r, ScaleFor(30000, 40000, 15000));
  Settle(Bank);
  EXPECT_EQ(other->RequestImage(Frame(1000, 375), 0, r, ScaleFor(30000, 40000, 15000)), other->Step(1)->Map());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(TestEnv::ReadFile(Level("pano.jpg", levels[i], i == 2 ? "jpg" : "png")), files[levels[i]]) << levels[i];
}

TEST_F(Cache, PhotosAreDecodedAtTheSmallestScaleThatHoldsTheirLargestLevel) {
  const struct {
    int32_t W, H;
    int32_t Denom;
  } cases[] = {
      {4000, 3000, 4},  // tn0800 is 924 x 693
      {1024, 768, 1},   // a half would be smaller than tn0800
      {256, 256, 8},    // tn0032 only
      {300, 200, 4},    // tn0032 is 39 x 26
      {20, 20, 1},      // smaller than any level
      {40000, 15000, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImageCash::LevelDecodeDenom(Bank.Steps, Bank.StepCount, c.W, c.H), c.Denom) << c.W << " x " << c.H;
  // The levels of a 12-megapixel photo made from its quarter are those of
  // the quarter itself.
  MakePicture(P("photo.jpg"), 4000, 3000, TKind::Jpeg);
  ImageCash::TPictureLoad r = ImageCash::ReadPictureForLevels(P("photo.jpg"), Bank.Steps, Bank.StepCount, {});
  ASSERT_NE(r.Map, nullptr);
  EXPECT_EQ(r.Map->Width(), 1000);
  EXPECT_EQ(r.Map->Height(), 750);
  EXPECT_EQ(r.Width, 4000);
  EXPECT_EQ(r.Height, 3000);
  auto pack = Open("photo.jpg");
  ASSERT_NE(Build(*pack), nullptr);
  ASSERT_TRUE(pack->Step(1)->Load());
  EXPECT_TRUE(SameMaps(*pack->Step(1)->Map(), *ImageCash::ResampleLevel(*r.Map, pack->Step(1)->Frame, 75)));
}
