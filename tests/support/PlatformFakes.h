#pragma once
// Scripted stand-ins for the platform's cursor, pop-up menu and dialogs, for
// tests that must not touch the application (and see what was asked of it).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cursors.h"
#include "platform/Dialogs.h"
#include "platform/Opener.h"
#include "platform/PopupMenu.h"

// Installed while it lives: every cursor set and registration comes here.
class TFakeCursors : public Cursors::THost {
public:
  TFakeCursors() { Cursors::SetHost(this); }
  ~TFakeCursors() override { Cursors::SetHost(nullptr); }
  TFakeCursors(const TFakeCursors&) = delete;
  TFakeCursors& operator=(const TFakeCursors&) = delete;

  Cursors::TCursor Current() const override { return Now; }
  void Set(Cursors::TCursor C) override {
    Now = C;
    Sets.push_back(C);
  }
  bool Register(Cursors::TCursor Id, std::string_view Name, int32_t, int32_t) override {
    Registered.push_back(std::to_string(Id) + "=" + std::string(Name));
    return true;
  }

  Cursors::TCursor Now = Cursors::crDefault;
  std::vector<Cursors::TCursor> Sets;
  std::vector<std::string> Registered;
};

// A menu that records where it was shown (after its on-opening hook ran, so
// the items hold the states it opened with); Choose runs a command as the
// event loop would, later.
class TFakeMenu : public PopupMenu::TMenu {
public:
  struct TShown {
    int32_t X = 0;
    int32_t Y = 0;
    // The items as they were shown.
    std::vector<PopupMenu::TItem> Items;
  };
  // The enabled command of that caption (in any sub-menu), or of that name,
  // as the user picks it; false when there is none.
  bool Choose(const std::string& Caption) { return Run(&PopupMenu::TItem::Caption, Caption); }
  bool ChooseNamed(const std::string& Name) { return Run(&PopupMenu::TItem::Name, Name); }

  std::vector<TShown> Shown;
  bool Showable = true;

protected:
  bool Show(int32_t X, int32_t Y) override {
    Shown.push_back(TShown{X, Y, Items()});
    return Showable;
  }

private:
  bool Run(std::string PopupMenu::TItem::*Field, const std::string& Value) {
    for (const PopupMenu::TItem& c : Items())
      if (c.*Field == Value && c.Enabled && c.OnClick) {
        const std::function<void()> run = c.OnClick;
        run();
        return true;
      }
    return false;
  }
};

// A control whose client area starts at (Left, Top) of the desktop.
class TFakeControl : public PopupMenu::TControl {
public:
  TFakeControl(int32_t ALeft, int32_t ATop) : Left(ALeft), Top(ATop) {}
  void ClientToScreen(int32_t& X, int32_t& Y) const override {
    X += Left;
    Y += Top;
  }
  int32_t Left = 0;
  int32_t Top = 0;
};

// Scripted dialogs: confirmations answer from Answers in turn (No once they
// run out), every text shown is kept, and the folder browser answers
// Folder. The file choosers, input boxes and colour chooser answer from
// their own lists in turn (cancelled once they run out); saving over a file
// that exists with the overwrite prompt asks a confirmation "overwrite
// <path>" first, as the real chooser does. Forms are answered by AnswerForm
// (cancelled when unset). Installed while it lives.
class TFakeDialogs : public Dialogs::THost {
public:
  TFakeDialogs() { Dialogs::SetHost(this); }
  ~TFakeDialogs() override { Dialogs::SetHost(nullptr); }
  TFakeDialogs(const TFakeDialogs&) = delete;
  TFakeDialogs& operator=(const TFakeDialogs&) = delete;

  bool Confirm(std::string_view Text) override {
    Confirms.emplace_back(Text);
    if (Answers.empty()) return false;
    const bool yes = Answers.front();
    Answers.erase(Answers.begin());
    return yes;
  }
  void Warning(std::string_view Text) override { Warnings.emplace_back(Text); }
  std::string BrowseFolder(std::string_view Caption, const std::string& Start) override {
    Browsed.push_back(std::string(Caption) + "|" + Start);
    return Folder;
  }
  std::string ChooseFile(std::string_view Caption, std::string_view Filter, const std::string& Start) override {
    Chosen.push_back(std::string(Caption) + "|" + std::string(Filter) + "|" + Start);
    return File;
  }

  std::string OpenFile(const Dialogs::TFileDialog& D) override { return FileAnswer(D, false); }
  std::string SaveFile(const Dialogs::TFileDialog& D) override { return FileAnswer(D, true); }
  bool InputQuery(std::string_view Caption, std::string_view Prompt, std::string& Value) override {
    Queries.push_back(std::string(Caption) + "|" + std::string(Prompt) + "|" + Value);
    if (Inputs.empty()) return false;
    const std::optional<std::string> answer = Inputs.front();
    Inputs.erase(Inputs.begin());
    if (!answer) return false;
    Value = *answer;
    return true;
  }
  bool ChooseColor(uint32_t& Color) override {
    ColorPresets.push_back(Color);
    if (Colors.empty()) return false;
    const std::optional<uint32_t> answer = Colors.front();
    Colors.erase(Colors.begin());
    if (!answer) return false;
    Color = *answer;
    return true;
  }
  bool ShowForm(Dialogs::TForm& Form) override {
    Forms.push_back(Form);
    return AnswerForm ? AnswerForm(Form) : false;
  }

  // What a file chooser was asked.
  struct TFileAsked {
    bool Save = false;
    Dialogs::TFileDialog Dialog;
  };

  std::vector<bool> Answers;
  std::vector<std::string> Confirms;
  std::vector<std::string> Warnings;
  std::vector<std::string> Browsed;
  std::string Folder;
  // What ChooseFile was asked ("caption|filter|start") and answers.
  std::vector<std::string> Chosen;
  std::string File;
  // The open and save choosers: what they were asked, and their answers in
  // turn (an empty answer cancels).
  std::vector<TFileAsked> FilesAsked;
  std::vector<std::string> Files;
  // Input boxes ("caption|prompt|preset") and their answers (nullopt: Cancel).
  std::vector<std::string> Queries;
  std::vector<std::optional<std::string>> Inputs;
  // The colour chooser's presets and answers (nullopt: Cancel).
  std::vector<uint32_t> ColorPresets;
  std::vector<std::optional<uint32_t>> Colors;
  // Every form as it was shown, and what the user does with it: set its
  // controls and answer true for OK.
  std::vector<Dialogs::TForm> Forms;
  std::function<bool(Dialogs::TForm&)> AnswerForm;

private:
  std::string FileAnswer(const Dialogs::TFileDialog& D, bool Save) {
    FilesAsked.push_back(TFileAsked{Save, D});
    if (Files.empty()) return std::string();
    std::string answer = Files.front();
    Files.erase(Files.begin());
    std::error_code ec;
    if (Save && D.OverwritePrompt && !answer.empty() && std::filesystem::exists(answer, ec) &&
        !Confirm("overwrite " + answer))
      return std::string();
    return answer;
  }
};

// Installed while it lives: records what would have been opened.
class TFakeOpener : public Opener::THost {
public:
  TFakeOpener() { Opener::SetHost(this); }
  ~TFakeOpener() override { Opener::SetHost(nullptr); }
  TFakeOpener(const TFakeOpener&) = delete;
  TFakeOpener& operator=(const TFakeOpener&) = delete;

  bool Open(const std::string& Target) override {
    Opened.push_back(Target);
    return Answer;
  }
  std::vector<std::string> Opened;
  bool Answer = true;  // false: as when the desktop has nothing to open it with
};
