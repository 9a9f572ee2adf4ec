// The arranged-layout dialog: its arithmetic, its refusals and its form.

#include <gtest/gtest.h>

#include <string>

#include "app/arrange.h"
#include "tests/support/PlatformFakes.h"

TEST(arrange, OkTurnsTheRatiosIntoBoxAndCellSizesOrRefusesThem) {
  struct Case {
    const char* box;
    const char* spacing;
    int32_t height;
    bool ok;
    arrange::TArrangement expected;
  };
  const Case cases[] = {
      {"100", "10", 120, true, {120, 120, 132, 132}},
      {"100", "30", 100, true, {100, 100, 130, 130}},
      {" 150 ", "-50", 200, true, {300, 200, 100, 200}},
      {"$64", "0", 100, true, {100, 100, 100, 100}},  // Delphi's hexadecimal
      // Refused ratios: a box below 11 %, a spacing of -90 % or less, text
      // that is not a number (read as 10 and -90).
      {"10", "10", 100, false, {}},
      {"100", "-90", 100, false, {}},
      {"abc", "10", 100, false, {}},
      {"100", "", 100, false, {}},
      // Sizes that would overflow 32 bits, or vanish, or pass a million.
      {"2147483647", "10", 100000, false, {}},
      {"100", "2147483647", 1000, false, {}},
      {"11", "-89", 100, false, {}},  // a cell of negative height
      {"11", "10", 0, false, {}},
      {"1000", "10", 1000, true, {10000, 1000, 1100, 10100}},
      {"100001", "10", 1000, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " / " + c.spacing + " @ " + std::to_string(c.height));
    arrange::TArrangement out{7, 7, 7, 7};
    ASSERT_EQ(arrange::Accept(arrange::TControls{c.box, c.spacing}, c.height, out), c.ok);
    const arrange::TArrangement want = c.ok ? c.expected : arrange::TArrangement{7, 7, 7, 7};
    EXPECT_EQ(out.BoxWidth, want.BoxWidth);
    EXPECT_EQ(out.BoxHeight, want.BoxHeight);
    EXPECT_EQ(out.CellWidth, want.CellWidth);
    EXPECT_EQ(out.CellHeight, want.CellHeight);
  }
}

TEST(arrange, FormOpensWithThePresetsAndHandsBackWhatWasTyped) {
  TFakeDialogs dialogs;
  arrange::TControls dlg;
  EXPECT_FALSE(arrange::Show(dlg));  // cancelled
  dialogs.AnswerForm = [](Dialogs::TForm& F) {
    F.Edits[0].Text = "120";
    F.Edits[1].Text = "5";
    return true;
  };
  ASSERT_TRUE(arrange::Show(dlg));
  EXPECT_EQ(dlg.Edit1, "120");
  EXPECT_EQ(dlg.Edit2, "5");
  ASSERT_EQ(dialogs.Forms.size(), 2u);
  const Dialogs::TForm& shown = dialogs.Forms[0];
  EXPECT_EQ(shown.Name, "TarrangeDlg");
  EXPECT_EQ(shown.Caption, "整列レイアウトの設定");
  ASSERT_EQ(shown.Edits.size(), 2u);
  EXPECT_EQ(shown.Edits[0].Label, "ガイドボックスの縦／横比率(%)");
  EXPECT_EQ(shown.Edits[0].Text, "100");
  EXPECT_EQ(shown.Edits[1].Label, "画像間のスペース／横比率(%)");
  EXPECT_EQ(shown.Edits[1].Text, "10");
}
