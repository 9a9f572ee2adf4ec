#pragma once
// TLoadBudget: what one load of item-tree text may make. A layout, an item
// file or a tree file travels with a folder that a user receives, and a few
// bytes of it can ask for views with off-screens of their own, pictures and
// cels of any size and meshes of many tags. A load therefore gets one
// budget, which it spends across its whole text and every file that text
// loads in turn (views loading tree files, pictures, cels, meshes). What
// passes the budget is refused: the item stays in the tree as the text made
// it (its size, its file name), only without the pixels or tags it asked
// for, so the text saves as it was read. A budget logs one line, at its
// first refusal, for all it refuses.
//
// Maps that a size statement alone asks for (blank pictures, cels, masks
// and the buffers of the board's and the painter's kinds) draw on a much
// smaller part of the picture budget of their own, BlankPixels: a line of
// a few bytes makes a whole map, and a text of many such lines would
// otherwise make a map for every line until the picture budget, hundreds
// of megabytes, runs out. Past it such an item keeps its size without the
// map. Maps sized after a picture file (a board's org, faces and first
// leaf at its picture's size, TLoadPictureSized) spend as that picture.
//
// A load is the life of its outermost TLoadScope; the budget lives on as
// long as an item made by the load holds it: a view spends its off-screen's
// pixels when it first paints, and again when the shown size changes.
// Outside any load nothing is counted.
//
// Main thread only, as all items.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// BlankPixels are PicturePixels too: spending them spends both, and giving
// them back gives back both.
enum class TLoadCost : uint8_t { Views, OffScreenPixels, PicturePixels, MeshTags, BlankPixels };

class TLoadBudget {
public:
  // Far above what a real folder's layout asks (a view is rare, a scene's
  // pictures come from the picture cache and are not counted), far below
  // what the machine has.
  struct TLimits {
    int64_t Views = 64;
    int64_t OffScreenPixels = int64_t{16} << 20;  // 48 MiB of RGB: two views the size of a 4K screen
    int64_t PicturePixels = int64_t{64} << 20;    // at most 256 MiB of ARGB
    int64_t MeshTags = int64_t{1} << 17;           // about two meshes of the most divisions
    // Dozens of tool pads with their titles and buttons, a hundred nibs'
    // buffers; far below one photo.
    int64_t BlankPixels = int64_t{4} << 20;        // at most 16 MiB of ARGB
  };

  TLoadBudget(std::string Source, const TLimits& Limits);
  TLoadBudget(const TLoadBudget&) = delete;
  TLoadBudget& operator=(const TLoadBudget&) = delete;

  // Takes Amount (at least 0) of Cost; false, and nothing taken, when that
  // would pass the limit.
  bool Spend(TLoadCost Cost, int64_t Amount);
  // Gives back what was taken and is no longer used (a view's off-screen
  // that shrank or went).
  void GiveBack(TLoadCost Cost, int64_t Amount);
  int64_t Spent(TLoadCost Cost) const { return FSpent[Index(Cost)]; }
  int64_t Limit(TLoadCost Cost) const;
  int64_t Refusals() const { return FRefusals; }

  // The budget of the load running now; nil outside any load.
  static const std::shared_ptr<TLoadBudget>& Current();
  // Spend on the current budget; true outside any load.
  static bool SpendCurrent(TLoadCost Cost, int64_t Amount);
  // The pixels of a W x H picture or cel on the current budget.
  static bool SpendPixels(int64_t W, int64_t H);
  // The pixels of a W x H map that a size alone asks for, on the current
  // budget: BlankPixels, or PicturePixels while a TLoadPictureSized lives.
  static bool SpendBlankPixels(int64_t W, int64_t H);
  // The cost SpendBlankPixels spends now.
  static TLoadCost BlankCost();
  // The pixels of the picture file FileName, as its header gives its size,
  // on the current budget; true outside any load, and for a file whose
  // size cannot be read (its decoder then refuses it).
  static bool SpendPictureFile(const std::string& FileName);
  // The limits of budgets made from now on (tests lower them; Reset puts
  // the built-in ones back).
  static TLimits& Limits();
  static void ResetLimits() { Limits() = TLimits{}; }

private:
  static size_t Index(TLoadCost Cost) { return static_cast<size_t>(Cost); }

  std::string FSource;
  TLimits FLimits;
  // Amount of Cost within its limit, nothing taken.
  bool Fits(TLoadCost Cost, int64_t Amount) const { return Amount <= Limit(Cost) - FSpent[Index(Cost)]; }
  void Refuse(TLoadCost Cost);

  std::array<int64_t, 5> FSpent{};
  int64_t FRefusals = 0;
};

// What a load counted for one map an item holds (the blank map of a size
// statement), given back once, to the load that counted it, when the map
// goes: a picture file read over that map then counts only for itself.
// Holds nothing outside a load, nor once that load's budget is gone.
class TLoadHold {
public:
  // Gives back what was held, then holds Amount of Cost, which the caller
  // has just spent on the current budget.
  void Hold(TLoadCost Cost, int64_t Amount);
  void Release();

private:
  std::weak_ptr<TLoadBudget> FBudget;
  TLoadCost FCost = TLoadCost::PicturePixels;
  int64_t FAmount = 0;
};

// No load for the time it lives (a load under way resumes after it): what
// is made meanwhile spends nothing, as outside any load. For what mirrors
// pixels the load has counted already.
class TLoadPause {
public:
  TLoadPause();
  ~TLoadPause();
  TLoadPause(const TLoadPause&) = delete;
  TLoadPause& operator=(const TLoadPause&) = delete;

private:
  std::shared_ptr<TLoadBudget> FPaused;
};

// Maps made for the time it lives are sized after a picture file, not by a
// size statement (a board opening its picture makes org, its faces and its
// first leaf at the picture's size): they spend the picture budget as the
// picture would, not the smaller one of blank maps. Scopes nest.
class TLoadPictureSized {
public:
  TLoadPictureSized();
  ~TLoadPictureSized();
  TLoadPictureSized(const TLoadPictureSized&) = delete;
  TLoadPictureSized& operator=(const TLoadPictureSized&) = delete;
};

// A load for the time the scope lives. The outermost scope makes a new
// budget named after Source; a scope opened inside it (a file its text
// loads) spends from the same budget.
class TLoadScope {
public:
  explicit TLoadScope(std::string_view Source);
  // Resumes the load whose budget Budget is (a load made in steps): outside
  // any load Budget becomes the current one while the scope lives; inside
  // one the scope spends from that one, as any inner scope does.
  explicit TLoadScope(std::shared_ptr<TLoadBudget> Budget);
  ~TLoadScope();
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;

  const std::shared_ptr<TLoadBudget>& Budget() const { return FBudget; }

private:
  std::shared_ptr<TLoadBudget> FBudget;
  bool FOutermost = false;
};
