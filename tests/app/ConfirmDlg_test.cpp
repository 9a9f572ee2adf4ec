// The delete confirmation: what it offers, and that OK carries out only
// what it offered.

#include <gtest/gtest.h>

#include "app/ConfirmDlg.h"
#include "tests/support/PlatformFakes.h"

// Each row drives one confirmation through the fake dialogs: ForDelete builds the controls, Show
// hands the form to AnswerForm, which checks it and ticks the boxes, and Accept then turns the
// controls into the choice that is compared.
TEST(ConfirmDlg, OkCarriesOutOnlyTheChoicesTheDialogOffered) {
  TFakeDialogs dialogs;
  struct Case {
    bool records, boards;  // enabled
    bool tick1, tick2;     // what the user ticks (a disabled box ticked by force)
    bool ok;
    ConfirmDlg::TChoice expected;
  };
  // In the second row both boxes are ticked but only the first is enabled, so the expected choice
  // is {true, false}: a tick on a disabled box must not count.
  const Case cases[] = {
      {true, true, true, true, true, {true, true}},
      {true, false, true, true, true, {true, false}},
      {false, true, true, true, true, {false, true}},
      {true, true, false, false, true, {false, false}},
      {true, true, true, true, false, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.records << c.boards << c.tick1 << c.tick2 << c.ok);
    dialogs.AnswerForm = [&c](Dialogs::TForm& F) {
      EXPECT_EQ(F.Name, "TConfirmDlg");
      EXPECT_EQ(F.Caption, "a.jpgを削除します.");
      EXPECT_EQ(F.CheckBoxes.size(), 2u);
      EXPECT_EQ(F.CheckBoxes[0].Caption, "同名のデータレコードファイルも削除");
      EXPECT_EQ(F.CheckBoxes[1].Caption, "sondalデータも削除");
      EXPECT_FALSE(F.CheckBoxes[0].Checked);
      EXPECT_FALSE(F.CheckBoxes[1].Checked);
      EXPECT_EQ(F.CheckBoxes[0].Enabled, c.records);
      EXPECT_EQ(F.CheckBoxes[1].Enabled, c.boards);
      F.CheckBoxes[0].Checked = c.tick1;
      F.CheckBoxes[1].Checked = c.tick2;
      return c.ok;
    };
    ConfirmDlg::TControls dlg = ConfirmDlg::ForDelete("a.jpgを削除します.", c.records, c.boards);
    const bool ok = ConfirmDlg::Show(dlg);
    EXPECT_EQ(ok, c.ok);
    // After a cancel Accept is not called. The last row therefore also needs a default TChoice to
    // have both fields false.
    const ConfirmDlg::TChoice choice = ok ? ConfirmDlg::Accept(dlg) : ConfirmDlg::TChoice{};
    EXPECT_EQ(choice.Records, c.expected.Records);
    EXPECT_EQ(choice.Boards, c.expected.Boards);
  }
}
