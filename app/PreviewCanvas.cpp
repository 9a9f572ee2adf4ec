#include "app/PreviewCanvas.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/FList.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "items/ImageCash.h"
#include "items/QueldaRegistry.h"
#include "items/SimpleQueldeImg.h"
#include "items/SimpleQueldeMat.h"
#include "items/SimpleQueldePbox.h"
#include "items/SimpleQueldeView.h"
#include "platform/PaintBoxWidget.h"

namespace {

constexpr TColor Pending = 0xE8E8E8;  // a box whose pixels have not come yet

// One picture of the folder: a picture item whose pixels come from its
// cache pack, fitted into its box.
class TPreviewPicture final : public TQldImg {
public:
  using TQldImg::TQldImg;

  // Opens the pack on File and takes the place of the box (X, Y); the
  // first Request follows.
  void Open(const std::string& File, double X, double Y) {
    FBoxX = X;
    FBoxY = Y;
    Pack = ImageCash::Bank().NewPack();
    const TQueldaRef self(this);
    Pack->OnChange = [self] {
      if (auto* p = static_cast<TPreviewPicture*>(self.Get())) p->Request();
    };
    Pack->SetSource(File);
  }

  // Asks the pack again and shows what it answers now: the level for Scale
  // screen pixels per unit.
  void Request() {
    TRectF rect;
    if (!FAsked && Pack->StepCount() > 0) {
      // The cache knows the picture: its nearest level file is read at
      // once (a small file), so a folder opened before shows without
      // waiting for the workers.
      Pack->GetImage(Frame(), -1, rect, Scale);
    }
    FAsked = true;
    TPixelMap* level = Pack->RequestImage(Frame(), 0, rect, Scale);
    if (!level) return;
    const bool placeholder = level == ImageCash::Bank().Placeholder.get();
    if (placeholder && !Pack->Failed() && Map) return;  // still coming
    const bool failed = placeholder && Pack->Failed();
    // A picture still coming takes its place already (its size is known
    // from its header); one that failed takes the whole box.
    if (failed) rect = TRectF{0, 0, TPreviewCanvas::BoxSize, TPreviewCanvas::BoxSize};
    else if (placeholder) rect = Pack->FitPicture(Frame());
    if (Map) Refresh();  // where it was
    const int32_t w = std::max(1, Low::Round32(rect.Right - rect.Left));
    const int32_t h = std::max(1, Low::Round32(rect.Bottom - rect.Top));
    SetColor(Pending);
    SetSize(w, h);
    SetPosF(FBoxX + rect.Left, FBoxY + rect.Top);
    if (failed) {
      // The placeholder, three times its size, in the middle of the box.
      Map->DrawRect(*level, 0, 0, level->Width(), level->Height(), (w - 3 * level->Width()) / 2,
                    (h - 3 * level->Height()) / 2, 3.0, 1.0f, -1);
      if (!Failed && OnFailed) OnFailed(PictureName());
      Failed = true;
    } else if (!placeholder) {
      Map->DrawRect(*level, 0, 0, level->Width(), level->Height(), 0, 0, static_cast<double>(w) / level->Width(),
                    1.0f, 1);
    }
    Shown = !placeholder || failed;
    Refresh();
  }

  std::string PictureName() const { return QldIo::ExtractFileName(Pack->Source()); }

  std::unique_ptr<TCashPack> Pack;
  double Scale = 1;
  std::function<void(const std::string& Name)> OnFailed;
  bool Shown = false;
  bool Failed = false;

private:
  TFitFrame Frame() const {
    return QueldeLow::MakeFitFrame(TRectF{0, 0, TPreviewCanvas::BoxSize, TPreviewCanvas::BoxSize},
                                   TFitMode::Inscribed, TFitAlign::Center);
  }

  double FBoxX = 0;
  double FBoxY = 0;
  bool FAsked = false;
};

bool IsPictureName(const std::string& Name) {
  const std::string ext = Low::LowerCase(QldIo::ExtractFileExt(Name));
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp";
}

} // namespace

TPreviewCanvas::TPreviewCanvas(const TCanvasPlace& Place)
    : FView(std::make_unique<TQueldaView>(PaintBoxWidget::MakeControlHost(Place.Host), 2)) {
  FView->Reset();
  FMat = FView->FloatingMat();
}

TPreviewCanvas::~TPreviewCanvas() = default;

TPboxEx& TPreviewCanvas::Screen() const { return *FView->Screen; }

int32_t TPreviewCanvas::PictureCount() const {
  int32_t n = 0;
  for (TQuelda* q = FMat->FirstChild(); q; q = q->NextSibling()) ++n;
  return n;
}

void TPreviewCanvas::SetFolderOptions(const TCanvasFolderOptions& Options) {
  FFolderTitle = Options.FolderTitle;
  FGraphSourceUrl = Options.GraphSourceUrl;
}

void TPreviewCanvas::SetFolder(const std::string& Folder) {
  ResetCanvas();
  FFolder = Folder;
  FTickCount = 1000000;
  UpdateFolderContents();
}

void TPreviewCanvas::ResetCanvas() {
  FMat->DeleteChildren();
  FNames.clear();
  ZoomToAll();
}

void TPreviewCanvas::UpdateFolderContents() {
  if (FFolder.empty()) return;
  TFileList list;
  list.SetDirectory(FFolder + "/");
  list.Masks = {"*.*"};
  list.Update();
  std::vector<std::string> added;
  for (const std::string& name : list.Items())
    if (IsPictureName(name) && FNames.insert(name).second) added.push_back(name);
  // The grid's width is set by the first pictures: about 4 columns to 3 rows.
  if (PictureCount() == 0)
    FColumns = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(added.size() * 4.0 / 3.0))));
  for (const std::string& name : added) AddPicture(name);
  ZoomToAll();
  RequestLevels();
}

// Each picture asks for the level that fits it on the screen (never more
// than its own size in units).
void TPreviewCanvas::RequestLevels() {
  FLevelZoom = Screen().Zoom;
  const double scale = std::min(1.0, FLevelZoom);
  for (TQuelda* q = FMat->FirstChild(); q; q = q->NextSibling())
    if (auto* p = dynamic_cast<TPreviewPicture*>(q)) {
      p->Scale = scale;
      p->Request();
    }
}

void TPreviewCanvas::AddPicture(const std::string& Name) {
  const int32_t index = PictureCount();
  auto* p = FMat->NewChild<TPreviewPicture>();
  p->OnFailed = [this](const std::string& N) { PictureFailed(N); };
  p->Open(FFolder + "/" + Name, (index % FColumns) * CellSize, (index / FColumns) * CellSize);
}

void TPreviewCanvas::PictureFailed(const std::string& Name) {
  if (FCallbacks.OnConsoleMessage) FCallbacks.OnConsoleMessage("", "", "画像を読み込めません: " + Name);
}

void TPreviewCanvas::SetRootVisible(bool Value) {
  FMat->SetVisible(Value);
  FView->Root->Refresh();
}

void TPreviewCanvas::Tick() {
  if (FTickCount < 1000000000) ++FTickCount;
  // Zoomed in past the levels asked for: finer ones.
  if (Screen().Zoom > FLevelZoom * 1.25 && FLevelZoom < 1) RequestLevels();
  else if (Screen().Zoom < FLevelZoom / 4) FLevelZoom = Screen().Zoom;
  ImageCash::Bank().Tick();
}

// The grid fitted into the screen, centred, with a margin.
void TPreviewCanvas::ZoomToAll() {
  TPboxEx& screen = Screen();
  const int32_t rows = std::max(1, (PictureCount() + FColumns - 1) / FColumns);
  const double w = FColumns * CellSize, h = rows * CellSize;
  if (screen.Width > 0 && screen.Height > 0) {
    const double zoom = 0.95 * std::min(screen.Width / w, screen.Height / h);
    screen.SetZoom(zoom);
    FMat->MoveToF((screen.Width / zoom - w) / 2 + (CellSize - BoxSize) / 2,
                  (screen.Height / zoom - h) / 2 + (CellSize - BoxSize) / 2);
  }
  FView->Root->Refresh();
}

void TPreviewCanvas::UpdateScreen() { Screen().Update(); }

int32_t TPreviewCanvas::PendingPictures() const {
  int32_t n = 0;
  for (TQuelda* q = FMat->FirstChild(); q; q = q->NextSibling())
    if (auto* p = dynamic_cast<TPreviewPicture*>(q); p && !p->Shown) ++n;
  if (n == 0 && Screen().DirtyRect.Left <= Screen().DirtyRect.Right) n = 1;
  return n;
}
