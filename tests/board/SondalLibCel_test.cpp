// Leaves of a painting: the four syntheses worked by hand, labels that
// show only on top, cel scripts read, written and read again, and the cel's
// own pointer handler driven through the off-screen of a virtual view, with
// leaves in a board folder purged and read back from their PNGs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/SondalLibCel.h"
#include "foundation/Color.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "items/WorldSamples.h"
#include "tests/board/BoardKit.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace {

// ---- Syntheses --------------------------------------------------------------------------

struct TSynthCase {
  // Printed when its row fails, since the table runs in one loop and a line number would not tell
  // the rows apart.
  const char* What;
  uint8_t Synth;
  // Scaled to 0..255 by rounding, then multiplied into the layer's alpha, so a small enough value
  // leaves no cover: 0.001 gives Round(0.255) = 0.
  float Opacity;
  uint8_t D, S, A;  // target channel, layer channel, layer alpha
  uint8_t Want;     // worked by hand from the formulas
};

// One pixel of layer over one pixel of target, every channel alike.
uint8_t DrawOne(uint8_t Synth, float Opacity, uint8_t D, uint8_t S, uint8_t A) {
  // The root owns the layer, so the raw pointer below stays good until this function returns.
  TQueldaPtr root = TQuelda::New();
  auto* layer = root->NewChild<TQldSondalImageLayer>("");
  layer->SetSize(1, 1);
  // The size has to be set first, or there would be no pixel (0, 0) to write. The grey S in three
  // channels lets one number stand for the result.
  layer->GetPixelMap()->SetPixelARGB(0, 0, Color::ARGB(A, S, S, S));
  layer->SetSynth(Synth);
  layer->SetOpacity(Opacity);
  TPixelMapRGB target;
  target.SetSize(1, 1);
  target.SetPixelRGB(0, 0, Color::RGB(D, D, D));
  layer->DrawTo(0, 0, 0, 0, 1, 1, &target);
  const TColor c = target.GetPixelRGB(0, 0);
  // With equal inputs in every channel, red and blue must come out equal, so returning red alone
  // is enough.
  EXPECT_EQ(Color::RedOf(c), Color::BlueOf(c));
  return Color::RedOf(c);
}

TEST(SondalImageLayer, SynthesesAsWorkedByHand) {
  using L = TQldSondalImageLayer;
  // The mix switches formula above alpha 128, with k = 2a - 255 and weights (255 - a), (255 - a)
  // and k, which sum to 255. At 128 the covering formula would give (40 x 127 + 39 x 127 + 250 x
  // 1) div 255 = 40. The 39 wanted there pins 128 to the multiplying side: (40 x 127 + 39 x 128)
  // div 255 = 39.
  const TSynthCase cases[] = {
      // Water: (d (255 - a) + (d s div 255) a) div 255; 200 x 100 div 255 = 78.
      {"water full", L::SynthW, 1.0f, 200, 100, 255, 78},
      {"water half", L::SynthW, 1.0f, 200, 100, 128, 138},
      {"water uncovered", L::SynthW, 1.0f, 200, 100, 0, 200},
      // a = 255 x Round(0.8 x 255 = 204) div 255 = 204: (200 x 51 + 78 x 204) div 255.
      {"water at 0.8", L::SynthW, 0.8f, 200, 100, 255, 102},
      // a = 128 x 204 div 255 = 102: (200 x 153 + 78 x 102) div 255.
      {"water half at 0.8", L::SynthW, 0.8f, 200, 100, 128, 151},
      // Light: 255 - 155 x 55 div 255 = 222.
      {"light full", L::SynthL, 1.0f, 100, 200, 255, 222},
      {"light half", L::SynthL, 1.0f, 100, 200, 128, 161},
      {"light uncovered", L::SynthL, 1.0f, 100, 200, 0, 100},
      // Mix around the covering threshold; d = 40, s = 250, d s div 255 = 39.
      {"mix 127 multiplies", L::SynthM, 1.0f, 40, 250, 127, 39},
      {"mix 128 multiplies", L::SynthM, 1.0f, 40, 250, 128, 39},
      // k = 3: (40 x 126 + 39 x 126 + 250 x 3) div 255 = 10704 div 255.
      {"mix 129 covers by 3", L::SynthM, 1.0f, 40, 250, 129, 41},
      // k = 5: (40 x 125 + 39 x 125 + 250 x 5) div 255.
      {"mix 130 covers by 5", L::SynthM, 1.0f, 40, 250, 130, 43},
      // k = 145: (40 x 55 + 39 x 55 + 250 x 145) div 255.
      {"mix 200", L::SynthM, 1.0f, 40, 250, 200, 159},
      {"mix full is the layer", L::SynthM, 1.0f, 40, 250, 255, 250},
      // Opacity 0.001: Round(0.255) = 0, nothing; 0.003: Round(0.765) = 1,
      // a = 1: (200 x 254 + 0) div 255 = 199.
      {"water at 0.001", L::SynthW, 0.001f, 200, 0, 255, 200},
      {"mix at 0.001", L::SynthM, 0.001f, 200, 0, 255, 200},
      {"light at 0.001", L::SynthL, 0.001f, 200, 255, 255, 200},
      {"water at 0.003", L::SynthW, 0.003f, 200, 0, 255, 199},
      // No synthesis of that number: nothing.
      {"unknown synthesis", 7, 1.0f, 200, 0, 255, 200},
  };
  for (const TSynthCase& c : cases) EXPECT_EQ(DrawOne(c.Synth, c.Opacity, c.D, c.S, c.A), c.Want) << c.What;
}

// The layer's synthesis is left as created for the first half, so what is compared with the plain
// cel is the default. The second half switches to water with three different channel values, where
// a swapped red and blue would show.
TEST(SondalImageLayer, ChannelsKeepTheirPlacesAndGouacheIsTheCelBlend) {
  TQueldaPtr root = TQuelda::New();
  auto* layer = root->NewChild<TQldSondalImageLayer>("");
  auto* cel = root->NewChild<TQldCel>("");
  // The cast gives both list entries the same pointer type, which the braced list needs. Going
  // through the base also makes sure both cels get identical pixels and opacity.
  for (TQldCel* c : {static_cast<TQldCel*>(layer), cel}) {
    c->SetSize(2, 1);
    c->GetPixelMap()->SetPixelARGB(0, 0, Color::ARGB(255, 128, 0, 255));
    // A partly transparent pixel, so the blend is compared under alpha and opacity together and
    // not just for full cover.
    c->GetPixelMap()->SetPixelARGB(1, 0, Color::ARGB(90, 10, 200, 30));
    c->SetOpacity(0.7f);
  }
  // Each draw changes its target, so every comparison starts from a freshly filled one.
  auto target = [](TPixelMapRGB& t) {
    t.SetSize(2, 1);
    t.SetPixelRGB(0, 0, Color::RGB(50, 100, 200));
    t.SetPixelRGB(1, 0, Color::RGB(50, 100, 200));
  };

  TPixelMapRGB a, b;
  target(a);
  target(b);
  layer->DrawTo(0, 0, 0, 0, 2, 1, &a);
  cel->DrawTo(0, 0, 0, 0, 2, 1, &b);
  EXPECT_EQ(a.GetPixelRGB(0, 0), b.GetPixelRGB(0, 0));
  EXPECT_EQ(a.GetPixelRGB(1, 0), b.GetPixelRGB(1, 0));

  // Water at full opacity and alpha: red 50 x 128 div 255 = 25, green 0,
  // blue 200.
  layer->SetSynth(TQldSondalImageLayer::SynthW);
  // The 0.7 set in the loop above still holds here and would let some of the target through,
  // spoiling the worked numbers.
  layer->SetOpacity(1.0f);
  TPixelMapRGB w;
  target(w);
  layer->DrawTo(0, 0, 0, 0, 1, 1, &w);
  EXPECT_EQ(w.GetPixelRGB(0, 0), Color::RGB(25, 0, 200));
}

// Draws the layer once in full and once through a sample block, then compares each sampled pixel
// with the full one at the same column and row. Any difference in rounding or in the choice of
// formula between the two paths shows here.
TEST(SondalImageLayer, AReducedViewSeesWhatTheFullDrawGives) {
  TQueldaPtr root = TQuelda::New();
  auto* layer = root->NewChild<TQldSondalImageLayer>("");
  layer->SetSize(16, 4);
  // Alpha climbs with x from 0 to 15 x 17 = 255. The sampled columns therefore have alphas 0, 51,
  // 102, 153, 204 and 255, three on each side of the mix threshold at 128.
  for (int32_t x = 0; x < 16; ++x)
    for (int32_t y = 0; y < 4; ++y)
      layer->GetPixelMap()->SetPixelARGB(x, y, Color::ARGB(static_cast<uint8_t>(x * 17), 200, 30, 90));
  for (uint8_t synth : {TQldSondalImageLayer::SynthW, TQldSondalImageLayer::SynthM, TQldSondalImageLayer::SynthL}) {
    layer->SetSynth(synth);
    TPixelMapRGB full;
    full.SetSize(16, 4);
    // The ground must be the same colour as the grid's further down, because the syntheses mix the
    // target into their result.
    full.SetColor(Color::RGB(120, 60, 240));
    full.Clear();
    layer->DrawTo(0, 0, 0, 0, 16, 4, &full);
    // Every third column of rows 1 and 3.
    const int32_t cols[] = {0, 3, 6, 9, 12, 15};
    // Neither list is a plain run from 0, so a sampler that ignored them and counted pixels itself
    // would read the wrong rows.
    const int32_t rows[] = {1, 3};
    TPixelMapRGB grid;
    grid.SetSize(6, 2);
    grid.SetColor(Color::RGB(120, 60, 240));
    grid.Clear();
    TSampleBlock block;
    // W and H must match the lengths of the two coordinate lists and the size of the grid: six
    // columns by two rows.
    block.W = 6;
    block.H = 2;
    block.WorldX = cols;
    block.WorldY = rows;
    layer->DrawToSampled(block, &grid);
    for (int32_t i = 0; i < 6; ++i)
      for (int32_t j = 0; j < 2; ++j)
        EXPECT_EQ(grid.GetPixelRGB(i, j), full.GetPixelRGB(cols[i], rows[j])) << int(synth) << " " << i << "," << j;
  }
}

// ---- Labels ---------------------------------------------------------------------------------

// The label's ground is black under the text map's colours: what the text
// rasteriser gives (dark ink on white) shows, opaque.
TEST(SondalImageLayer, ALabelIsOpaqueWithInkAboveItsParent) {
  TQueldaPtr root = TQuelda::New();
  auto* layer = root->NewChild<TQldSondalImageLayer>("");
  layer->ShowLabel("Chunk 12 花");
  EXPECT_EQ(layer->LabelText, "Chunk 12 花");
  // Negative y puts the label above the parent's top edge.
  EXPECT_EQ(layer->GetPosF(), (TPointF{0, -90}));
  const TPixelMapARGB* map = layer->GetPixelMap();
  // Asserted, not merely expected, because the lines below read through this pointer, and the
  // loops rely on the size checked next.
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->Width(), 300);
  ASSERT_EQ(map->Height(), 30);
  // Pure white counts as ground and anything with red below 128 as ink. The softened edges of the
  // glyphs may fall in neither count, so the two need not add up to 9000.
  int64_t ink = 0, ground = 0;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      ASSERT_EQ(map->GetPixelAlpha(x, y), 255) << x << "," << y;
      const TColor c = map->GetPixelRGB(x, y);
      if (c == 0xFFFFFF) ++ground;
      if (Color::RedOf(c) < 128) ++ink;
    }
  // Loose bounds, because the exact number of inked pixels depends on how the text is rasterised.
  // The ground must exceed half of the 9000 pixels, so a label filled with ink fails too.
  EXPECT_GT(ink, 40);
  EXPECT_GT(ground, 300 * 30 / 2);
}

// Runs through the four combinations of two later siblings being shown or hidden. One visible
// sibling, near or far, is enough to silence the label.
TEST(SondalImageLayer, ALabelDrawsOnlyWhileNoLaterSiblingIsVisible) {
  TQueldaPtr root = TQuelda::New();
  auto* label = root->NewChild<TQldSondalImageLayer>("");
  label->ShowLabel("x");
  auto* after1 = root->NewChild<TQuelda>("size(4,4)");
  auto* after2 = root->NewChild<TQuelda>("size(4,4)");
  // Fills a small target with a green that is neither label ground nor ink, draws the label and
  // reports whether the corner pixel changed. The label is opaque, so drawing it must replace that
  // green.
  auto draws = [&] {
    TPixelMapRGB t;
    t.SetSize(4, 4);
    t.SetColor(Color::RGB(10, 200, 30));
    t.Clear();
    label->DrawTo(0, 0, 0, 0, 4, 4, &t);
    return t.GetPixelRGB(0, 0) != Color::RGB(10, 200, 30);
  };
  struct TCase {
    bool V1, V2, Draws;
  } cases[] = {{true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const TCase& c : cases) {
    after1->SetVisible(c.V1);
    after2->SetVisible(c.V2);
    EXPECT_EQ(draws(), c.Draws) << c.V1 << c.V2;
    // The answer is the last visible sibling in child order, or the label itself when both later
    // ones are hidden. With both shown it is after2, not the nearer after1.
    EXPECT_EQ(label->TopVisibleSibling(), c.V2 ? after2 : c.V1 ? after1 : label);
  }
  // A layer without a label draws whatever follows it.
  label->LabelText.clear();
  // The last case of the table left both siblings hidden, when even a label would draw. One must
  // be visible again for the next check to mean anything.
  after1->SetVisible(true);
  EXPECT_TRUE(draws());
}

// ---- Scripts ----------------------------------------------------------------------------------

class SondalCelScript : public ::testing::Test {
protected:
  // The kinds must be registered before text that names them is parsed, as the tree file test does
  // with QldSndlCel.
  void SetUp() override { BoardTest::RegisterKinds(); }
  // The registry is shared by the whole process, so it is emptied here to keep these kinds out of
  // the next test.
  void TearDown() override { TQuelda::ResetRegistry(); }

  // A cel of the tree root made from Script.
  TQldSondalCel* Cel(const std::string& Script) { return Root->NewChild<TQldSondalCel>(Script); }

  // Owns every cel that Cel() hands out. The tests hold plain pointers and free nothing
  // themselves.
  TQueldaPtr Root = TQuelda::New();
};

TEST_F(SondalCelScript, EveryFieldReadsBackByteForByte) {
  // Fields are set directly and not through a script, so the writer is checked before the reader
  // has any part in it.
  TQldSondalCel* a = Cel("");
  a->SetId("cel00007");
  a->SetSynth(TQldSondalImageLayer::SynthW);
  a->RndColor = 0.2;
  a->Diffusion = 0.85;
  a->DiffuseMode = "S+A";
  a->SproutCmd = "Color";
  a->CelState = "Sprout";
  a->SeedCel = "cel00003";
  a->SproutCel = "cel00009";
  a->ChunkName = "part";
  const std::string script = a->GetScript();
  // Searched for as one string, which fixes the order of the statements and allows nothing between
  // them, not just their presence.
  const std::string tail = "Synth(W);" + QueldeLow::FormatCall("RndColor", {0.2}, 2) +
                           QueldeLow::FormatCall("Diffusion", {0.85}, 3) +
                           "DiffuseMode(S+A);SproutCmd(Color);CelState(Sprout);SeedCel(cel00003);"
                           "SproutCel(cel00009);ChunkName(part);";
  EXPECT_NE(script.find(tail), std::string::npos) << script;
  // The command is Color, and the pump statements are written for blot commands only.
  EXPECT_EQ(script.find("BlotPump"), std::string::npos);

  TQldSondalCel* b = Cel(script);
  // Comparing whole scripts covers the fields that are not checked one by one below, provided they
  // are written at all.
  EXPECT_EQ(b->GetScript(), script);
  EXPECT_EQ(b->Synth, TQldSondalImageLayer::SynthW);
  EXPECT_EQ(b->SeedCel, "cel00003");
  EXPECT_EQ(b->ChunkName, "part");
}

TEST_F(SondalCelScript, ChunkNamesComeBackWhateverTheyHold) {
  struct TCase {
    std::string Name;
    std::string Written;
  } cases[] = {
      {"plain", "ChunkName(plain);"},
      {"花びら", "ChunkName(花びら);"},
      {"my part", "ChunkName(\"my part\");"},
      {"a,b", "ChunkName(\"a,b\");"},
      {"左 の 花", "ChunkName(\"左 の 花\");"},
      {"x;y", "ChunkName(\"x;y\");"},
      {"(p)", "ChunkName(\"(p)\");"},
      {"tab\there", "ChunkName(\"tab\there\");"},
      {" lead", "ChunkName(\" lead\");"},
      {"trail ", "ChunkName(\"trail \");"},
  };
  // Each name is followed both ways: the exact text written, then the name read back from it.
  // Spaces, commas, semicolons, parentheses and tabs bring quotes, while letters outside ASCII do
  // not.
  for (const TCase& c : cases) {
    TQldSondalCel* a = Cel("");
    a->ChunkName = c.Name;
    const std::string script = a->GetScript();
    EXPECT_NE(script.find(c.Written), std::string::npos) << script;
    TQldSondalCel* b = Cel(script);
    EXPECT_EQ(b->ChunkName, c.Name);
    EXPECT_EQ(b->GetScript(), script);
  }
}

// The other way round: every chunk name a board file gives the reader is
// written back, to be read again as it was (a name that begins with a
// quoted part is taken bare, and must be written bare). What the reader
// refuses costs its statement only.
TEST_F(SondalCelScript, EveryChunkNameTheReaderTakesIsWrittenBack) {
  const Quelda::TScriptFaults faults("chunk names", true);
  // The list mixes names the reader takes with statements it may refuse. A refused one leaves the
  // name as created, and that must survive the round trip as well.
  for (const std::string statement :
       {"ChunkName(\",\"あ)", "ChunkName(\"a\"b)", "ChunkName(\"x,y\"\"z\")", "ChunkName(a\"b)", "ChunkName(\"\")",
        "ChunkName(\"a\"\"b\")", "ChunkName(\"q)", "ChunkName(\"a b\")", "ChunkName(\"\"x\")"}) {
    SCOPED_TRACE(statement);
    TQldSondalCel* a = Cel(statement);
    std::string script;
    ASSERT_NO_THROW(script = a->GetScript());
    TQldSondalCel* b = Cel(script);
    // Compared with what the first cel actually read, not with a fixed string, so this loop says
    // nothing about which statements are accepted.
    EXPECT_EQ(b->ChunkName, a->ChunkName);
    EXPECT_EQ(b->GetScript(), script);
  }
  // The quotes belong to the name here, because text follows the closing one. The comma between
  // them does not end the argument.
  EXPECT_EQ(Cel("ChunkName(\",\"あ)")->ChunkName, "\",\"あ");
}

TEST_F(SondalCelScript, TheOldSpellingOfDiffusionIsReadAndTheNewOneWritten) {
  TQldSondalCel* a = Cel("Diffsion(0.9);");
  TQldSondalCel* b = Cel("diffusion(0.9);");
  EXPECT_DOUBLE_EQ(a->Diffusion, 0.9);
  EXPECT_DOUBLE_EQ(b->Diffusion, 0.9);
  EXPECT_EQ(a->GetScript(), b->GetScript());
  // Both spellings lead to the same field, and the writer knows one name for it. The search for
  // the old word below cannot hit the new one by accident, as "Diffsion" is not part of
  // "Diffusion".
  EXPECT_NE(a->GetScript().find(QueldeLow::FormatCall("Diffusion", {0.9}, 3)), std::string::npos);
  EXPECT_EQ(a->GetScript().find("Diffsion"), std::string::npos);
  // A new cel writes it too.
  EXPECT_NE(Cel("")->GetScript().find("Diffusion(0);"), std::string::npos);
}

TEST_F(SondalCelScript, PumpValuesAreWrittenForBlotCommandsOnlyAndNeverRead) {
  // "blotcolor" is there for its case: it must not count as a blot command, although statement
  // names themselves are read in either case.
  for (const char* cmd : {"BlotColor", "BlotFltrA", "BlotFltrR", "Color", "blotcolor"}) {
    TQldSondalCel* a = Cel("");
    a->SproutCmd = cmd;
    a->BlotPumpUp = 150;
    a->BlotPumpDown = 140;
    const std::string script = a->GetScript();
    const bool blot = SondalLib::IsBlotCommand(cmd);
    // Finding the word at position 0 is a prefix test that minds upper and lower case, worked out
    // independently of the function under test.
    EXPECT_EQ(blot, std::string(cmd).rfind("Blot", 0) == 0) << cmd;
    EXPECT_EQ(script.find("BlotPumpUp(150);BlotPumpDown(140);") != std::string::npos, blot) << script;
    TQldSondalCel* b = Cel(script);
    // Holds for two reasons: for Color nothing was written, and for the Blot commands the written
    // values are passed over by the reader.
    EXPECT_EQ(b->BlotPumpUp, 0);
    EXPECT_EQ(b->BlotPumpDown, 0);
    EXPECT_EQ(b->SproutCmd, cmd);
  }
}

TEST_F(SondalCelScript, SynthLettersAndTheirFallback) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"Synth(G);", 0}, {"Synth(w);", 1}, {"SYNTH(m);", 2}, {"Synth(L);", 3}, {"Synth(W);Synth(Q);", 1}};
  // The last row shows that an unknown letter leaves the earlier synthesis in place: W sets 1, and
  // Q does not put it back to 0.
  for (const auto& [script, want] : cases) {
    TQldSondalCel* c = Cel(script);
    EXPECT_EQ(c->Synth, want) << script;
    // The unknown letter is taken by the layer, not left to anyone else.
    std::string s = "Synth(Q)";
    // The statement goes in by reference and is emptied by whoever takes it, hence the named
    // string. Text left in it would mean that nobody had.
    c->ParseStatement(s);
    EXPECT_TRUE(s.empty());
  }
}

TEST_F(SondalCelScript, ANumberThatDoesNotReadCostsOnlyItsStatementInATreeFile) {
  const std::string lines =
      "Quelde name(board)\n{\n"
      "  QldSndlCel id(\"cel00001\");Diffusion(0.5);Diffusion(half);RndColor(x1);Synth(L);SproutCmd(Color);"
      "ChunkName(\"a b\");Diffsion(0.7e);CelState(Sprout)\n"
      "}\n";
  TQueldaPtr tree = TQuelda::ParseTree(QueldeLow::SplitLines(lines));
  ASSERT_NE(tree, nullptr);
  auto* cel = dynamic_cast<TQldSondalCel*>(tree->FindById("cel00001"));
  ASSERT_NE(cel, nullptr);
  // Three statements aim at this field. The first sets 0.5, while "half" and "0.7e" do not read as
  // numbers and must not disturb it, not even by leaving 0.7 behind.
  EXPECT_DOUBLE_EQ(cel->Diffusion, 0.5);
  EXPECT_EQ(cel->RndColor, 0.0);
  EXPECT_EQ(cel->Synth, TQldSondalImageLayer::SynthL);
  EXPECT_EQ(cel->SproutCmd, "Color");
  EXPECT_EQ(cel->ChunkName, "a b");
  EXPECT_EQ(cel->CelState, "Sprout");
  // A skipped statement is not silent: its text has to appear in the log so that the loss can be
  // traced.
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_NE(log.find("Diffusion(half)"), std::string::npos) << log;
  EXPECT_NE(log.find("RndColor(x1)"), std::string::npos) << log;

  // What loaded saves, and reads back to the same text.
  TsText once, twice;
  tree->GetTreeLines(once);
  TQueldaPtr again = TQuelda::ParseTree(once);
  ASSERT_NE(again, nullptr);
  again->GetTreeLines(twice);
  // The saved text is compared with its own second saving, not with the input, since the input
  // holds statements that were dropped and would never match.
  EXPECT_EQ(QueldeLow::JoinLines(twice), QueldeLow::JoinLines(once));
}

TEST_F(SondalCelScript, ChunkCelsAndFoundLeaves) {
  // Must come before MakeFound, which builds the leaf's file name from this folder and the new id.
  Root->SetFolder("/board/rose.sndl");
  TQldSondalCel* first = Cel("");
  first->MakeFound();
  EXPECT_EQ(first->GetId(), "cel00001");
  EXPECT_EQ(first->GetFileName(), "/board/rose.sndl/cel00001.png");
  EXPECT_TRUE(first->Modified);
  EXPECT_EQ(first->CelState, "Found");
  EXPECT_EQ(first->GetOpacity(), 1.0f);

  TQldSondalCel* chunk = Cel("");
  // Set on purpose so that the check below can see MakeChunk clear it.
  chunk->SeedCel = "cel00001";
  chunk->MakeChunk("左 の 花");
  // The next number after the leaf found above, so chunk cels and found leaves draw their ids from
  // one series within the tree.
  EXPECT_EQ(chunk->GetId(), "cel00002");
  EXPECT_EQ(chunk->CelState, "Script");
  EXPECT_EQ(chunk->SproutCmd, "Chunk");
  EXPECT_EQ(chunk->SeedCel, "");
  EXPECT_EQ(chunk->LabelText, "左 の 花");
  // Unlike a found leaf, a chunk cel has no picture file and nothing waiting to be saved; its
  // label can be made again from the name.
  EXPECT_FALSE(chunk->Modified);
  EXPECT_EQ(chunk->GetFileName(), "");

  // Read back, the chunk cel shows its label again, made when first asked
  // for (a stack of chunk cels draws one label at most).
  TQldSondalCel* back = Cel(chunk->GetScript());
  EXPECT_EQ(back->LabelText, "左 の 花");
  // Must be asked before GetPixelMap, since that call is what makes the label's picture.
  EXPECT_TRUE(back->IsPurged());
  ASSERT_NE(back->GetPixelMap(), nullptr);
  EXPECT_EQ(back->GetPixelMap()->Width(), 300);

  // Names the board file could not give back are refused before anything
  // changes.
  for (const std::string& bad : {std::string("say \"hi\""), std::string("line\nbreak"), std::string("nul\0x", 5),
                                std::string("bell\x07"), std::string("bad \xff utf")}) {
    EXPECT_FALSE(SondalLib::ChunkNameReadsBack(bad));
    TQldSondalCel* c = Cel("");
    EXPECT_THROW(c->MakeChunk(bad), EAssertionFailed);
    // An empty id and command after the throw show that the name is checked first, so a refused
    // cel is left unchanged and uses up no number.
    EXPECT_EQ(c->GetId(), "");
    EXPECT_EQ(c->SproutCmd, "");
  }
  // A tab is accepted although the bell and the line break are not, and so is the empty name.
  for (const std::string good : {"", "plain", "tab\tname", "a;b,(c)", "花"})
    EXPECT_TRUE(SondalLib::ChunkNameReadsBack(good)) << good;

  // A free-standing cel is no leaf of anything.
  TQueldaPtrOf<TQldSondalCel> loose = TQuelda::New<TQldSondalCel>();
  // The cel has no parent, and both calls refuse that.
  EXPECT_THROW(loose->MakeFound(), EAssertionFailed);
  EXPECT_THROW(loose->MakeChunk("x"), EAssertionFailed);
}

TEST_F(SondalCelScript, CopySettingsTakesTheLookAndTheCommandButNotTheLinks) {
  TQldSondalCel* a = Cel("facecol(1,2,3);FaceOpacity(0.4);opacity(0.3)");
  a->SproutCmd = "BlotColor";
  a->CelState = "Seed";
  a->SetSynth(TQldSondalImageLayer::SynthM);
  a->Diffusion = 0.93;
  a->RndColor = 0.1;
  a->DiffuseMode = "S";
  a->BlotPumpUp = 150;
  a->SeedCel = "cel00001";
  a->SproutCel = "cel00002";
  a->ChunkName = "c";
  TQldSondalCel* b = Cel("");
  b->CopySettings(*a);
  EXPECT_EQ(b->FaceColor, Color::RGB(1, 2, 3));
  EXPECT_FLOAT_EQ(b->FaceOpacity, 0.4f);
  EXPECT_FLOAT_EQ(b->GetOpacity(), 0.3f);
  EXPECT_EQ(b->SproutCmd, "BlotColor");
  EXPECT_EQ(b->CelState, "Seed");
  EXPECT_EQ(b->Synth, TQldSondalImageLayer::SynthM);
  EXPECT_EQ(b->Diffusion, 0.93);
  EXPECT_EQ(b->RndColor, 0.1);
  EXPECT_EQ(b->DiffuseMode, "S");
  // The command is copied but its pump value is not, so a copied blot cel starts again from 0.
  EXPECT_EQ(b->BlotPumpUp, 0);
  EXPECT_EQ(b->SeedCel, "");
  EXPECT_EQ(b->SproutCel, "");
  EXPECT_EQ(b->ChunkName, "");
}

// ---- The cel's pointer handler ------------------------------------------------------------------

constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4;

// A leaf of 300 x 300 at (100, 100) on the mat of a board stand-in whose
// off-screen is 800 x 600 at zoom 1; its picture, red at alpha 200, is a
// PNG of the board folder written by the project's saver.
class SondalCelPointing : public ::testing::Test {
protected:
  // Order matters: the folder is set and the PNG written before the cel loads it, so that a later
  // purge has a file to read back. The asserts stop a test whose leaf never got its picture.
  void SetUp() override {
    BoardTest::RegisterKinds();
    Board = TQuelda::New<BoardTest::TBoardStandIn<TQldVView>>();
    Board->SetSize(800, 600);
    Board->Mat->SetFolder(Dir.Str());
    TPixelMapARGB m;
    m.SetSize(300, 300);
    m.SetColorARGB(Color::ARGB(200, 255, 0, 0));
    m.Clear();
    ASSERT_TRUE(QldIo::SavePngARGB(m, Dir / "cel00001.png"));
    Cel = Board->Mat->NewChild<TQldSondalCel>("id(\"cel00001\");posf(100,100)");
    Cel->LoadFromFile(Dir / "cel00001.png");
    ASSERT_NE(Cel->GetPixelMap(), nullptr);
  }
  void TearDown() override {
    // The board goes while its kinds are still registered. Cel points into that tree and dangles
    // from here on.
    Board.reset();
    TQuelda::ResetRegistry();
  }
  // Kinds as used here: 0 and 2 press and release the primary button, 3 and 4 the secondary one,
  // and 1 is a move. The two flags say which button is held during the event, so releases pass
  // false for both.
  void Inject(double X, double Y, uint8_t Kind, bool Secondary, bool Primary, uint8_t Keys) {
    Board->OffScreen->InjectPointing(TPointF{X, Y}, Kind, Secondary, Primary, Keys, -1, Kind == 0 || Kind == 3);
  }

  // Declared before the board, so it is destroyed after it and the folder outlasts every cel that
  // has a file there.
  TestEnv::TempDir Dir;
  TFakeCursors Cursors;
  TQueldaPtrOf<BoardTest::TBoardStandIn<TQldVView>> Board;
  TQldSondalCel* Cel = nullptr;
};

TEST_F(SondalCelPointing, TheLeafFindsItsBoard) {
  ISondalBoard* board = nullptr;
  EXPECT_TRUE(Cel->GetBoard(board));
  // Converted to the interface first, so that both sides of the comparison have the same type and
  // address.
  EXPECT_EQ(board, static_cast<ISondalBoard*>(Board.get()));
  TQueldaPtr loose = TQuelda::New();
  EXPECT_FALSE(loose->NewChild<TQldSondalCel>("")->GetBoard(board));
  // Still held the real board from the call above, so a failed search has to clear the caller's
  // pointer.
  EXPECT_EQ(board, nullptr);
}

// A press with Ctrl adds 0.05 and with Shift takes 0.05 away, held within 0 and 1: 0.98 would
// reach 1.03 and stops at 1, 0.03 would reach -0.02 and stops at 0. Alt blocks the step even
// together with Ctrl, and Ctrl wins over Shift.
TEST_F(SondalCelPointing, ModifiedPressesStepTheOpacityWithinItsLimits) {
  struct TCase {
    float From;
    uint8_t Keys;
    float Want;
  } cases[] = {
      {0.98f, kCtrl, 1.0f},  {1.0f, kCtrl, 1.0f},         {0.5f, kCtrl, 0.55f},    {0.03f, kShift, 0.0f},
      {0.0f, kShift, 0.0f},  {0.5f, kShift, 0.45f},       {0.5f, kAlt, 0.5f},      {0.5f, kAlt | kCtrl, 0.5f},
      {0.5f, 0, 0.5f},       {0.5f, kCtrl | kShift, 0.55f},
  };
  for (const TCase& c : cases) {
    Cel->SetOpacity(c.From);
    Inject(200, 200, 0, false, true, c.Keys);
    // Ends the press, so that the next round begins a new one and not a drag.
    Inject(200, 200, 2, false, false, c.Keys);
    EXPECT_FLOAT_EQ(Cel->GetOpacity(), c.Want) << c.From << " keys " << int(c.Keys);
  }
  EXPECT_EQ(Cel->GetPosF(), (TPointF{100, 100}));
}

TEST_F(SondalCelPointing, APrimaryDragMovesTheLeafAndModifiedDragsDoNot) {
  // Grips the leaf 50 in and 50 down from its corner. The leaf then keeps that distance to the
  // pointer: at (170, 160) its corner is at (120, 110).
  Inject(150, 150, 0, false, true, 0);
  Inject(170, 160, 1, false, true, 0);
  EXPECT_EQ(Cel->GetPosF(), (TPointF{120, 110}));
  Inject(200, 200, 1, false, true, 0);
  EXPECT_EQ(Cel->GetPosF(), (TPointF{150, 150}));
  for (uint8_t keys : {kShift, kAlt, kCtrl}) {
    // The button is still down from the same drag, and without a key this move would take the leaf
    // to (210, 210).
    Inject(260, 260, 1, false, true, keys);
    EXPECT_EQ(Cel->GetPosF(), (TPointF{150, 150})) << int(keys);
  }
  Inject(260, 260, 2, false, false, 0);
  // Moving with no button held moves nothing.
  Inject(300, 300, 1, false, false, 0);
  EXPECT_EQ(Cel->GetPosF(), (TPointF{150, 150}));
  // Moving changes the position alone; the picture is untouched and needs no saving.
  EXPECT_FALSE(Cel->Modified);
}

TEST_F(SondalCelPointing, TheEraserLowersTheAlphaAndTheErasureSurvivesPurgeAndReload) {
  // With the leaf at (100, 100) and zoom 1, this point is (150, 150) of the leaf, the middle of
  // its picture.
  Inject(250, 250, 3, true, false, 0);
  Inject(250, 250, 1, true, false, 0);
  Inject(250, 250, 4, false, false, 0);
  const TPixelMapARGB* map = Cel->GetPixelMap();
  // The dab's middle, at (150, 150) of the leaf, lost alpha; its colour
  // stayed; far from it nothing changed.
  EXPECT_LT(map->GetPixelAlpha(150, 150), 150);
  EXPECT_EQ(map->GetPixelRGB(150, 150), Color::RGB(255, 0, 0));
  EXPECT_EQ(map->GetPixelAlpha(5, 5), 200);
  // Kept as a number because the purge below drops the pixel map that map points to.
  const uint8_t erased = map->GetPixelAlpha(150, 150);
  EXPECT_TRUE(Cel->Modified);

  // A modified drag does not erase.
  Inject(100, 300, 1, true, false, kShift);
  // Board point (100, 300) is (0, 200) of the leaf, away from the first dab, so the alpha there is
  // still the original 200.
  EXPECT_EQ(Cel->GetPixelMap()->GetPixelAlpha(0, 200), 200);

  Cel->SetPurged(true);
  ASSERT_TRUE(Cel->IsPurged());
  // Asks for the map afresh, which loads it from the PNG. The erased alpha can come back only if
  // the purge wrote the changed picture out first.
  EXPECT_EQ(Cel->GetPixelMap()->GetPixelAlpha(150, 150), erased);
  // A second cel in a tree of its own shares no memory with the first, so what it shows comes from
  // the file.
  TQueldaPtr other = TQuelda::New();
  auto* reread = other->NewChild<TQldSondalCel>("");
  reread->LoadFromFile(Dir / "cel00001.png");
  ASSERT_NE(reread->GetPixelMap(), nullptr);
  EXPECT_EQ(reread->GetPixelMap()->GetPixelAlpha(150, 150), erased);
  EXPECT_EQ(reread->GetPixelMap()->GetPixelAlpha(5, 5), 200);
}

TEST_F(SondalCelPointing, APressOutsideThePaintMissesTheLeaf) {
  TPixelMapARGB* map = Cel->GetPixelMap();
  // The fill has to write alpha as well as colour, since a corner with zero alpha is what the next
  // press must fall through.
  map->ChannelMode = TPixelMapARGB::PaintMode;
  map->SetColorARGB(0);
  map->FillRect(0, 0, 50, 50);
  Cel->SetOpacity(0.5f);
  // (120, 120) is (20, 20) of the leaf, inside the cleared corner, so the press passes it by. The
  // later one at (180, 180) lands at (80, 80), on paint, and shows that the same press does work
  // there.
  Inject(120, 120, 0, false, true, kCtrl);
  Inject(120, 120, 2, false, false, kCtrl);
  EXPECT_FLOAT_EQ(Cel->GetOpacity(), 0.5f);
  Inject(180, 180, 0, false, true, kCtrl);
  EXPECT_FLOAT_EQ(Cel->GetOpacity(), 0.55f);
}

TEST(SondalCelStrokes, ALeafWithStrokesWritesItsStrokeFileBesideItsPicture) {
  TestEnv::TempDir dir;
  TQueldaPtr root = TQuelda::New();
  auto* cel = root->NewChild<TQldSondalCel>("");
  cel->SetSize(8, 8);
  // Saved once without strokes to show that no empty stroke file is left beside the picture.
  cel->SaveToFile(dir / "cel00001.png");
  EXPECT_TRUE(std::filesystem::exists(dir / "cel00001.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cel00001.strk"));
  cel->Strokes = {{{1.5, 2, 0.5f}, {3, 4, 1}}};
  cel->SaveToFile(dir / "cel00001.png");
  // The stroke file takes the picture's name with its ending changed, and holds exactly the text
  // the library makes from the strokes.
  EXPECT_EQ(TestEnv::ReadFile(dir / "cel00001.strk"), SondalLib::StrokeFileText(cel->Strokes));
}

} // namespace
