#pragma once
// Shared by the tests of opening and refreshing folders: real folders made
// by the test (pictures saved by our savers in every kind, broken ones,
// links, subfolders, item files, side texts), the scene read back as the
// user would see it (which files have items, where), and the frame a canvas
// on a fake control presented.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "foundation/QldIo.h"
#include "items/ImageCash.h"
#include "tests/canvas/CanvasKit.h"

namespace PopulateTest {

using namespace CanvasTest;

enum class TKind { Jpeg, Png, PngAlpha, Bmp };

// A W x H picture of one colour, saved as Kind under Path whatever its
// extension (so a ".jpeg" file holds a JPEG).
inline void Picture(const std::string& Path, TColor C, TKind Kind = TKind::Png, int32_t W = 40, int32_t H = 40) {
  bool ok = false;
  if (Kind == TKind::PngAlpha) {
    TPixelMapARGB m;
    m.SetSize(W, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        uint8_t* p = m.PixelAddr(x, y);
        p[0] = static_cast<uint8_t>((C >> 16) & 0xFF);
        p[1] = static_cast<uint8_t>((C >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>(C & 0xFF);
        p[3] = 255;
      }
    ok = QldIo::SavePngARGB(m, Path);
  } else {
    TPixelMapRGB m;
    m.SetSize(W, H);
    m.SetColor(C);
    m.Clear();
    m.JpegQuality = 95;
    ok = Kind == TKind::Jpeg  ? QldIo::SaveJpeg(m, Path)
         : Kind == TKind::Bmp ? QldIo::SaveBmp(m, Path)
                              : QldIo::SavePixelMap(m, Path);
  }
  ASSERT_TRUE(ok) << Path;
}

// An item file naming Kind with the default script Param, and more lines of
// its "quelde" section.
inline void ItemFile(const std::string& Path, const std::string& Kind, const std::string& Param,
                     const std::string& More = "") {
  TestEnv::WriteFile(Path, "an item of the folder\r\n<quelde>\r\nClass=" + Kind + "\r\nDefaultParam=" + Param +
                               "\r\n" + More + "</quelde>\r\n");
}

// A side text whose key block holds Lines.
inline void SideText(const std::string& Path, const std::string& Lines) {
  TestEnv::WriteFile(Path, "<qldkeys>\r\n" + Lines + "</qldkeys>\r\n");
}

inline void Link(const std::string& Target, const std::string& Path) {
  std::error_code ec;
  std::filesystem::create_symlink(Target, Path, ec);
  ASSERT_FALSE(ec) << Path;
}

// The items of the floating mat that come from files: their Ids (the file
// name for pictures, the kind word for other items), in scene order.
inline std::vector<std::string> FileItems(TFolderView2& View) {
  std::vector<std::string> out;
  for (TQuelda* q = View.FloatingMat()->FirstChild(); q; q = q->NextSibling()) {
    if (q->Name == "link" || q->Name == "sondalpainter") continue;
    out.push_back(FolderKinds::IsViPack(q) ? q->GetId() : std::string(q->ClassKind()));
  }
  return out;
}

// The item with this Id; nil when there is none.
inline TQuelda* ItemOf(TFolderView2& View, const std::string& Id) { return View.Root->FindById(Id); }

// The top-left corner of a virtual image's org box on the floating mat.
inline TPointF Corner(const TQuelda* Item) {
  const auto* v = dynamic_cast<const TQldVirtualImg*>(Item);
  if (!v) return TPointF{-1e9, -1e9};
  return TPointF{v->X + v->OrgBox.Left, v->Y + v->OrgBox.Top};
}

// Links "link" of the scene as "from>to" by Id.
inline std::vector<std::string> Links(TFolderView2& View) {
  std::vector<std::string> out;
  for (TQuelda* q = View.Root.get(); q; q = View.Root->NextInTree(q))
    if (auto* l = dynamic_cast<TQldLink*>(q); l && l->IsConnected())
      out.push_back(l->GetLinkFrom()->GetId() + ">" + l->GetLinkTo()->GetId());
  return out;
}

// The colour of the frame the canvas presented at box pixel (X, Y).
inline TColor FramePixel(TCanvas& C, int32_t X, int32_t Y) {
  const TFrameView& f = C.Control->Boxes->front()->Frame;
  if (!f.Bits || X < 0 || Y < 0 || X >= f.Width || Y >= f.Height) return 0xFF000000;
  const uint8_t* p = f.Bits + static_cast<size_t>(Y) * f.RowBytes + static_cast<size_t>(X) * 3;
  return Color::RGB(p[2], p[1], p[0]);
}

// The box pixel at the middle of a picture item's box.
inline TPoint Middle(TCanvas& C, const TQuelda* Item) {
  const auto* v = dynamic_cast<const TQldVirtualImg*>(Item);
  const TRectF b = v->OrgBox;
  return C.ScreenPoint(nullptr, v->X + (b.Left + b.Right) / 2, v->Y + (b.Top + b.Bottom) / 2);
}

inline bool Near(TColor A, TColor B, int Tolerance = 6) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > Tolerance)
      return false;
  return true;
}

// Ticks the program's picture cache until it has nothing left to do.
inline void SettleCache() {
  TCashBank& bank = ImageCash::Bank();
  for (int i = 0; i < 100000; ++i) {
    bank.Tick();
    if (!bank.Busy()) return;
    bank.WaitForWork(1000);
  }
  ADD_FAILURE() << "the cache never settled";
}

} // namespace PopulateTest
