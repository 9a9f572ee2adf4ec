// TQldVView: the owned off-screen and its mat, loading a tree file (with the
// guard against files that load themselves), sizing, presenting into the
// outer scene, stepping, hover and forwarded pointing.

#include "items/QldVirtualImgView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/Color.h"
#include "foundation/QldIoLog.h"
#include "items/SimpleQueldeMat.h"
#include "platform/Cursors.h"

namespace {

// The tree files being loaded by views, outermost first. Main thread only,
// as every item.
std::vector<std::string>& LoadingFiles() {
  // One list is shared by all views, so a view made while another loads sees the files of the
  // loads around it.
  static std::vector<std::string> files;
  return files;
}

// Two spellings of one path, such as a/../b.txt and b.txt, give the same key. When the path cannot
// be resolved, the name as given is the key.
std::string SameFileKey(const std::string& FileName) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(FileName, ec);
  return ec ? FileName : p.string();
}

// Keeps a file on the list while it loads.
class TLoadingScope {
public:
  explicit TLoadingScope(std::string Key) { LoadingFiles().push_back(std::move(Key)); }
  ~TLoadingScope() { LoadingFiles().pop_back(); }
  // A copy would pop the list a second time and drop the entry of an outer load.
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;
};

} // namespace

void TQldVView::Create() {
  TQldVirtualImg::Create();
  GrabsPointer = true;
  // An off-screen and a mat of its own are what a view costs; within a load
  // they come out of its budget.
  if (!TLoadBudget::SpendCurrent(TLoadCost::Views, 1)) return;
  // Kept beyond the load, because buffers are made at paint time, when the load may be over.
  FBudget = TLoadBudget::Current();
  OffScreen = std::make_unique<TOffScreen>();
  OffScreen->OnPresent = [this](const TRect& R) { ViewPresented(R); };
  OffScreen->SetBackColor(Color::RGB(180, 180, 180));
  OffScreen->SetFitMode(0);
  OffScreen->SetFitSubMode(0);
  Mat = OffScreen->CreateRoot(TQueldaClass::Of<TQldMat>(), MatScript);
  OffScreen->SetZoom(1.0);
  OffScreen->OwnerItem = this;
}

TQldVView::~TQldVView() {
  if (Mat) Mat->DeleteChildren();
  Mat.reset();
  OffScreen.reset();
  if (FBudget) FBudget->GiveBack(TLoadCost::OffScreenPixels, FBufferSpent);
}

// If LoadTree raises, the old file name stays; a load that is refused returns normally, so the new
// name is still set.
void TQldVView::LoadFromFile(const std::string& AFileName) {
  LoadTree(AFileName);
  SetFileName(AFileName);
}

void TQldVView::LoadTree(const std::string& AFileName) {
  if (!Mat || !OffScreen) return;
  std::vector<std::string>& loading = LoadingFiles();
  const std::string key = SameFileKey(AFileName);
  if (std::find(loading.begin(), loading.end(), key) != loading.end()) {
    QldIo::LogLine("view: the tree file " + AFileName + " is already being loaded; this view stays empty");
    Mat->DeleteChildren();
    return;
  }
  // The list holds one entry for each load under way, so with 16 entries the seventeenth level is
  // refused.
  if (static_cast<int32_t>(loading.size()) >= MaxNesting) {
    QldIo::LogLine("view: views nested deeper than " + std::to_string(MaxNesting) + " levels; " + AFileName +
                   " is not loaded");
    Mat->DeleteChildren();
    return;
  }
  // Entered only after both tests, and left on every way out, including the rethrow below.
  const TLoadingScope scope(key);
  Mat->DeleteChildren();
  try {
    Mat->LoadTreeFromFile(AFileName);
  } catch (...) {
    // Drops whatever part of the tree was read before the failure.
    Mat->DeleteChildren();
    throw;
  }
  // Widened to 64 bits before adding, so a huge mat size cannot overflow. A mat of 800 x 600 gives
  // content of 861 x 661.
  SizeContent(int64_t{Mat->GetWidth()} + 61, int64_t{Mat->GetHeight()} + 61);
  OffScreen->SetViewTarget(Mat.get());
  // The folder keeps its trailing slash: trees/a/b.txt gives trees/a/, and a bare name gives an
  // empty folder.
  const size_t slash = AFileName.rfind('/');
  Mat->SetFolder(slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1));
  Mat->Changed();
}

void TQldVView::SizeContent(int64_t AW, int64_t AH) {
  // An empty or negative size keeps the last one, since PixelScale and BufferScale divide by
  // FContentW.
  if (AW <= 0 || AH <= 0) return;
  const int64_t limit = MaxContentSide();
  // Each side is limited by itself: with a limit of 4096, 5000 x 300 becomes 4096 x 300.
  const int64_t w = std::min<int64_t>(AW, limit), h = std::min<int64_t>(AH, limit);
  if (w != AW || h != AH)
    QldIo::LogLine("view: an off-screen of " + std::to_string(AW) + " x " + std::to_string(AH) + " kept to " +
                   std::to_string(w) + " x " + std::to_string(h));
  FContentW = static_cast<int32_t>(w);
  FContentH = static_cast<int32_t>(h);
  // The buffer follows at the next paint.
  if (OffScreen && !OffScreen->Buffer.IsEmpty()) Invalidate();
}

void TQldVView::SetSize(int32_t AW, int32_t AH) {
  TQldVirtualImg::SetSize(AW, AH);
  SizeContent(AW, AH);
  FitContent();
}

void TQldVView::FitContent() {
  TRectF r;
  QueldeLow::FitRect(TRectF{0, 0, static_cast<double>(FContentW), static_cast<double>(FContentH)}, GetOrgFrame(),
                     true, r);
  SetViewBox(r);
}

double TQldVView::PixelScale() const {
  const double zoom = OffScreen ? OffScreen->Zoom : 1.0;
  const TRectF v = GetViewBox();
  // View box units per buffer pixel: a box 100 wide over content 400 wide at zoom 0.5 gives 100 /
  // 200 = 0.5. ViewPresented multiplies by it, HandlePointing divides by it.
  return (v.Right - v.Left) / (FContentW * zoom);
}

double TQldVView::BufferScale(double Shown) const {
  const double need = Shown / FContentW;
  // Written as a negation so that NaN also gives full scale.
  if (!(need < 1)) return 1;
  // Steps of the square root of 2, rounded up: a zoom that changes a little
  // keeps the buffer.
  const double f = std::exp2(std::ceil(2 * std::log2(std::max(need, 1e-6))) / 2);
  return std::min(f, 1.0);
}

bool TQldVView::PrepareBuffer(double Zoom) {
  if (!OffScreen || !Mat) return false;
  FitContent();
  const TRectF v = GetViewBox();
  const double f = BufferScale((v.Right - v.Left) * (Zoom > 0 ? Zoom : 1));
  // The small subtraction keeps a product that rounding left just above a whole number from
  // gaining a pixel; the lower bound of 1 keeps the buffer from being empty.
  const int32_t w = std::max(1, static_cast<int32_t>(std::ceil(FContentW * f - 1e-9)));
  const int32_t h = std::max(1, static_cast<int32_t>(std::ceil(FContentH * f - 1e-9)));
  TPixelMapRGB& b = OffScreen->Buffer;
  if (!b.IsEmpty() && b.Width() == w && b.Height() == h && OffScreen->Zoom == f) return true;
  if (FBudget) {
    // The pixels of a picture the buffer mirrors are paid for already.
    const int64_t pixels = int64_t{w} * h;
    const int64_t cost = pixels - std::clamp<int64_t>(MirroredPixels(), 0, pixels);
    // Only growth is spent. With 1000 held, a cost of 1500 spends 500 more, while a cost of 600
    // spends nothing and gives back 400 below. A refusal changes neither the buffer nor
    // FBufferSpent.
    if (cost > FBufferSpent && !FBudget->Spend(TLoadCost::OffScreenPixels, cost - FBufferSpent))
      return !b.IsEmpty();  // the buffer there is shown as it is
    FBudget->GiveBack(TLoadCost::OffScreenPixels, FBufferSpent - std::min(cost, FBufferSpent));
    FBufferSpent = cost;
  }
  // Painted whole now, inside the outer scene's draw, which shows it next.
  struct TPaintingScope {
    bool& Flag;
    explicit TPaintingScope(bool& F) : Flag(F) { Flag = true; }
    ~TPaintingScope() { Flag = false; }
  } painting(FPaintingBuffer);
  OffScreen->SetSize(w, h);
  OffScreen->SetZoom(f);
  OffScreen->Paint(OffScreen->GetClientRect());
  // The whole client area has just been painted, so nothing is left to repaint.
  OffScreen->ResetDirty();
  return true;
}

void TQldVView::ViewPresented(const TRect& R) {
  if (FPaintingBuffer) return;
  const double s = PixelScale();
  const TRectF v = GetViewBox();
  const TRectF r = QueldeLow::RectToRectF(R);
  InvalidateRectF(TRectF{r.Left * s + v.Left, r.Top * s + v.Top, r.Right * s + v.Left, r.Bottom * s + v.Top});
  Changed();
}

bool TQldVView::Step() {
  if (OffScreen && OffScreen->Root) OffScreen->Root->StepTree();
  return true;
}

void TQldVView::MouseEnter() { Hovered = true; }

void TQldVView::MouseLeave() {
  Cursors::Set(Cursors::crDefault);
  if (OffScreen) OffScreen->SetHoverItem(nullptr);
  Hovered = false;
}

// The reverse of the mapping in ViewPresented: with a scale of 0.5 and a box starting at 10, a
// point at 30 lands on buffer pixel 40.
void TQldVView::HandlePointing(TPointingMsg* Msg) {
  if (!Msg) return;
  const bool forward = ForwardPointing || (OnQueryForward && OnQueryForward(this));
  if (!forward || !OffScreen) {
    TQldVirtualImg::HandlePointing(Msg);
    return;
  }
  // DoPress may free this item, so the reference is tested before any member is touched again.
  const TQueldaRef self(this);
  const bool press = Msg->Kind == 0 || Msg->Kind == 3;
  if (press) {
    DoPress();
    if (!self) return;
  }
  // Read after DoPress, which may have changed the size or the view box.
  const double s = PixelScale();
  if (!(s > 0)) return;
  const TPointF p = MapPointF(TPointF{Msg->XF, Msg->YF}, Msg->Root);
  const TRectF v = GetViewBox();
  OffScreen->InjectPointing(TPointF{(p.X - v.Left) / s, (p.Y - v.Top) / s}, Msg->Kind, Msg->SecondaryDown,
                            Msg->PrimaryDown, Msg->Shift, Msg->Pressure, press);
}

std::string TQldVView::GetId() const { return FileId(); }

void TQldVView::DrawDraftTransformed(TPointF, TRectF, double Zoom, int32_t, double) {
  // Must come first: it refits the view box and may remake the buffer, both read below. After a
  // refused budget it can still answer true, and the older buffer is drawn into the current box.
  if (!PrepareBuffer(Zoom)) return;
  TPixelMapRGB* b = Buffer();
  if (!b || b->IsEmpty()) return;
  DrawContent(GetViewBox(), *b, 1, GetOpacity(), false);
}
