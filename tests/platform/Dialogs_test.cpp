// The Qt host of the system dialogs, answered as a user would: a timer finds
// the modal dialog the call put up, fills it and presses its button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/Dialogs.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WidgetApp.h"

namespace {

// Runs Answer on the modal dialog as soon as one is up (polling the event
// loop, never waiting on the clock for an answer); Answer closes it.
void WhenModal(std::function<void(QWidget*)> Answer) {
  auto* timer = new QTimer;
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, Answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    Answer(modal);
  });
  timer->start();
}

void Press(QWidget* Dialog, QDialogButtonBox::StandardButton Which) {
  for (QDialogButtonBox* box : Dialog->findChildren<QDialogButtonBox*>())
    if (QPushButton* b = box->button(Which)) {
      b->click();
      return;
    }
  ADD_FAILURE() << "no such button";
}

} // namespace

TEST(Dialogs, FiltersReadAsQtWritesThem) {
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"HTML|*.htm;*.html", "HTML (*.htm *.html)"},
      {"レイアウト|*.qld|すべて|*", "レイアウト (*.qld);;すべて (*)"},
      {"*.qld", "*.qld"},
      {"", ""},
      {"odd|*.a|label without patterns", "odd (*.a)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Dialogs::QtFilter(c.given), c.expected) << c.given;
}

// A form shows its edits and check boxes as given (a disabled box cannot be
// changed); OK hands back what the user left, Cancel changes nothing.
TEST(Dialogs, FormsHandBackTheirControlsOnOkOnly) {
  Dialogs::TForm form;
  form.Name = "TProbeDlg";
  form.Caption = "整列";
  form.Edits = {{"比率", "100"}, {"間隔", "10"}};
  form.CheckBoxes = {{"一つ目", true, false}, {"二つ目", false, false}};

  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Dialogs::TForm shown = form;
    WhenModal([ok](QWidget* d) {
      EXPECT_EQ(d->objectName(), "TProbeDlg");
      EXPECT_EQ(d->windowTitle(), QString::fromUtf8("整列"));
      const QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
      const QList<QCheckBox*> boxes = d->findChildren<QCheckBox*>();
      ASSERT_EQ(edits.size(), 2);
      ASSERT_EQ(boxes.size(), 2);
      EXPECT_EQ(edits[0]->text(), "100");
      EXPECT_TRUE(boxes[0]->isEnabled());
      EXPECT_FALSE(boxes[1]->isEnabled());
      edits[1]->setText("-5");
      boxes[0]->setChecked(true);
      Press(d, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(Dialogs::ShowForm(shown), ok);
    EXPECT_EQ(shown.Edits[0].Text, "100");
    EXPECT_EQ(shown.Edits[1].Text, ok ? "-5" : "10");
    EXPECT_EQ(shown.CheckBoxes[0].Checked, ok);
    EXPECT_FALSE(shown.CheckBoxes[1].Checked);
  }
}

TEST(Dialogs, InputBoxAndColourChooserChangeTheValueOnOkOnly) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    std::string value = "preset";
    WhenModal([ok](QWidget* d) {
      auto* input = qobject_cast<QInputDialog*>(d);
      ASSERT_NE(input, nullptr);
      EXPECT_EQ(input->labelText(), "HRef");
      EXPECT_EQ(input->textValue(), "preset");
      input->setTextValue("../other.jpg");
      ok ? input->accept() : input->reject();
    });
    EXPECT_EQ(Dialogs::InputQuery("ハイパーリンク", "HRef", value), ok);
    EXPECT_EQ(value, ok ? "../other.jpg" : "preset");

    uint32_t color = 0x00FF8040;  // blue FF, green 80, red 40
    WhenModal([ok](QWidget* d) {
      auto* chooser = qobject_cast<QColorDialog*>(d);
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->currentColor(), QColor(0x40, 0x80, 0xFF));
      chooser->setCurrentColor(QColor(1, 2, 3));
      ok ? chooser->accept() : chooser->reject();
    });
    EXPECT_EQ(Dialogs::ChooseColor(color), ok);
    EXPECT_EQ(color, ok ? 0x00030201u : 0x00FF8040u);
  }
}

// The save chooser opens in the folder with the name proposed; replacing a
// file that exists asks first only when the caller wants the prompt.
TEST(Dialogs, SaveChooserProposesTheNameAndAsksBeforeReplacingOnlyWhenTold) {
  TestEnv::TempDir dir;
  const std::string taken = dir / "layout.qld";
  TestEnv::WriteFile(taken, "old");
  struct Case {
    bool prompt;
    bool replace;  // the answer to the prompt
    std::string expected;
  };
  const Case cases[] = {{false, false, taken}, {true, true, taken}, {true, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.prompt) + std::to_string(c.replace));
    bool asked = false;
    WhenModal([&](QWidget* d) {
      auto* chooser = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
      EXPECT_EQ(chooser->directory().absolutePath().toStdString(), dir.Str());
      EXPECT_EQ(chooser->nameFilters(), QStringList{"レイアウト (*.qld)"});
      // The prompt, when it comes, is a box of its own over the chooser.
      if (c.prompt)
        WhenModal([&](QWidget* box) {
          auto* question = qobject_cast<QMessageBox*>(box);
          ASSERT_NE(question, nullptr);
          asked = true;
          question->button(c.replace ? QMessageBox::Yes : QMessageBox::No)->click();
          if (!c.replace) QTimer::singleShot(0, chooser, &QDialog::reject);
        });
      static_cast<QDialog*>(chooser)->accept();  // as the Save button does
    });
    Dialogs::TFileDialog d;
    d.Title = "保存";
    d.Filter = "レイアウト|*.qld";
    d.Folder = dir.Str();
    d.FileName = "layout.qld";
    d.OverwritePrompt = c.prompt;
    EXPECT_EQ(Dialogs::SaveFile(d), c.expected);
    EXPECT_EQ(asked, c.prompt);
  }
}

// The scripted stand-in answers in turn and, saving over a file with the
// prompt, asks its own confirmation as the real chooser does.
TEST(Dialogs, ScriptedStandInAnswersInTurnAndPromptsBeforeReplacing) {
  TestEnv::TempDir dir;
  const std::string taken = dir / "a.qld";
  TestEnv::WriteFile(taken, "old");
  TFakeDialogs fake;
  fake.Files = {taken, taken, dir / "new.qld"};
  fake.Answers = {false};
  Dialogs::TFileDialog d;
  d.OverwritePrompt = true;
  EXPECT_EQ(Dialogs::SaveFile(d), "");
  EXPECT_EQ(Dialogs::OpenFile(d), taken);
  EXPECT_EQ(Dialogs::SaveFile(d), dir / "new.qld");
  EXPECT_EQ(Dialogs::SaveFile(d), "");
  EXPECT_EQ(fake.Confirms, std::vector<std::string>{"overwrite " + taken});
  ASSERT_EQ(fake.FilesAsked.size(), 4u);
  EXPECT_FALSE(fake.FilesAsked[1].Save);

  std::string text = "x";
  fake.Inputs = {std::nullopt, "y"};
  EXPECT_FALSE(Dialogs::InputQuery("c", "p", text));
  EXPECT_TRUE(Dialogs::InputQuery("c", "p", text));
  EXPECT_EQ(text, "y");
  EXPECT_EQ(fake.Queries, (std::vector<std::string>{"c|p|x", "c|p|x"}));
}
