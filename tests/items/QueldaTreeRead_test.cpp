// Item-tree text read in steps: whatever the steps' size, the tree, the
// partners found by Id, the faults and the progress are those of a read at
// once; what runs between two steps counts no fault of the read and spends
// nothing of its budget.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/QueldeText.h"
#include "items/Quelda.h"
#include "items/QueldaLoadBudget.h"
#include "items/QueldaTreeRead.h"
#include "tests/items/TestKinds.h"

namespace {

class QueldaTreeRead : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestKinds(); }
  void TearDown() override { EXPECT_EQ(TQldCel::Alive, 0); }

  // Nested blocks, partners named before and after themselves, an unknown
  // kind with a block (kept), a comment, a stray "}", and statements that
  // raise (Faulty) at the start, the middle and the end.
  static std::string Text(bool Faulty) {
    std::string t = "QldMat name(root);\r\n{\r\n";
    if (Faulty) t += "  QldCel name(bad0);opacity(none);\r\n";
    for (int i = 0; i < 30; ++i) {
      const std::string id = std::to_string(i);
      t += "  QldCel name(c" + id + ");id(\"C" + id + "\");partner(\"C" + std::to_string((i * 7 + 3) % 30) + "\");\r\n";
      if (i % 6 == 0) t += "  {\r\n    QldMat name(in" + id + ");\r\n    {\r\n      QldCel name(deep);\r\n    }\r\n  }\r\n";
      if (i == 12) t += "  // a comment\r\n  Later name(x);\r\n  {\r\n    QldCel name(kept);\r\n  }\r\n  }\r\n";
      if (Faulty && i == 15) t += "  QldCel name(bad1);opacity(none);\r\n";
    }
    if (Faulty) t += "  QldCel name(bad2);opacity(none);\r\n";
    return t + "}\r\n";
  }

  struct TResult {
    std::vector<std::string> Lines;
    std::vector<std::string> Partners;
    bool Clean = false;
    std::vector<std::pair<int32_t, int32_t>> Progress;
  };

  static TResult Result(TQuelda& Root, bool Clean) {
    TResult r;
    TsText lines;
    Root.GetTreeLines(lines);
    r.Lines.assign(lines.begin(), lines.end());
    for (TQuelda* q = &Root; q; q = Root.NextInTree(q))
      if (auto* c = dynamic_cast<TQldCel*>(q)) r.Partners.push_back(c->Partner ? c->Partner->Name : "-");
    r.Clean = Clean;
    return r;
  }
};

} // namespace

TEST_F(QueldaTreeRead, StepsOfAnySizeReadWhatAReadAtOnceReads) {
  for (bool faulty : {false, true}) {
    SCOPED_TRACE(faulty ? "with faults" : "clean");
    const std::string text = Text(faulty);
    auto once = TQuelda::New<TQldMat>();
    std::vector<std::pair<int32_t, int32_t>> onceProgress;
    once->OnProgress = [&](int32_t P, int32_t C) { onceProgress.emplace_back(P, C); };
    const bool clean = once->ParseTreeText(text, "the text", true);
    EXPECT_EQ(clean, !faulty);
    const TResult expected = Result(*once, clean);
    for (int64_t lines : {1, 2, 3, 5, 16, 1000}) {
      SCOPED_TRACE(lines);
      auto root = TQuelda::New<TQldMat>();
      std::vector<std::pair<int32_t, int32_t>> progress;
      root->OnProgress = [&](int32_t P, int32_t C) { progress.emplace_back(P, C); };
      TTreeRead read(*root, text, "the text", true);
      int steps = 0;
      TTreeRead::TLimit limit;
      limit.Lines = lines;
      while (!read.Step(limit)) {
        ++steps;
        ASSERT_LT(steps, 10000);
        // Between the steps, nothing of the read is current.
        EXPECT_EQ(Quelda::TScriptFaults::Active(), nullptr);
        EXPECT_EQ(TLoadBudget::Current(), nullptr);
        EXPECT_FALSE(read.Done());
      }
      EXPECT_TRUE(read.Done());
      EXPECT_EQ(steps > 0, static_cast<size_t>(lines) < QueldeLow::CountLines(text));
      const TResult got = Result(*root, read.Clean());
      EXPECT_EQ(got.Lines, expected.Lines);
      EXPECT_EQ(got.Partners, expected.Partners);
      EXPECT_EQ(got.Clean, expected.Clean);
      EXPECT_EQ(progress, onceProgress);
    }
  }
}

TEST_F(QueldaTreeRead, ARunningLoadIsResumedByEveryStep) {
  const std::string text = Text(false);
  auto root = TQuelda::New<TQldMat>();
  std::shared_ptr<TLoadBudget> budget;
  std::unique_ptr<TTreeRead> read;
  {
    const TLoadScope load("the folder");
    budget = load.Budget();
    read = std::make_unique<TTreeRead>(*root, text, "the text", true);
  }
  TTreeRead::TLimit limit;
  limit.Lines = 7;
  // The steps run outside any load, and spend from the one the read began in.
  root->OnProgress = [&](int32_t, int32_t) { EXPECT_EQ(TLoadBudget::Current(), budget); };
  while (!read->Step(limit)) EXPECT_EQ(TLoadBudget::Current(), nullptr);
  EXPECT_TRUE(read->Clean());
  // A step inside another load spends from that one, as any inner load does.
  auto other = TQuelda::New<TQldMat>();
  TTreeRead inner(*other, text, "the text", true);
  const TLoadScope load("another");
  other->OnProgress = [&](int32_t, int32_t) { EXPECT_EQ(TLoadBudget::Current(), load.Budget()); };
  while (!inner.Step(limit)) {
  }
}
