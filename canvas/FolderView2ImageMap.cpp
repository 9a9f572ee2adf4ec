// TFolderView2: the HTML image map of the scene. The picture of the whole
// content (or a trimmed part of it) fitted into a rectangle, and the hot
// area of every picture item in its pixels, as area records and lines for
// the page templates, or as the HTML of an img element with its map.
//
// The lines and the HTML go into web pages: the href and alt in them are
// HTML-escaped, so a picture's link or keys never become markup of their
// own, and no link starts a scheme a browser would run (PictureLink). The
// records keep the text as it is (their user escapes where it goes).

#include <algorithm>
#include <charconv>
#include <cmath>

#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "foundation/QueldeLow.h"
#include "foundation/QueldeText.h"
#include "foundation/pixelmap.h"

using namespace QueldeLow;

namespace {

constexpr const char* PictureName = "imgfile";

bool FiniteArea(const TRectF& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) && std::isfinite(R.Bottom) &&
         R.Right > R.Left && R.Bottom > R.Top;
}

std::string IdOf(const TQuelda* Item) { return Item->GetId(); }

// A picture's link in the map: its attribute "HrefStr" when that is set and
// starts no scheme but http, https or mailto, else Target, the file the
// picture stands for, as a link beside the page ("./" and the name
// percent-encoded, so a name such as "javascript:x.jpg" stays a file). Text
// is the link as it reads (the attribute, or Target as it is), for the alt.
struct TPictureLink {
  std::string Href;
  std::string Text;
};
TPictureLink PictureLink(const TQuelda* Item, const std::string& Target) {
  std::string given = Item->Atrb.GetValue("HrefStr");
  if (!given.empty()) {
    if (QldIo::IsSafePageLink(given)) return {given, given};
    QldIo::LogLine("image map: a link that starts a scheme other than http, https or mailto left out: \"" +
                   QldIo::Excerpt(given) + "\"");
  }
  return {QldIo::RelativeFileLink(Target), Target};
}

std::string Decimal(int32_t V) { return std::to_string(V); }

// x1,y1,x2,y2 of a picture's area, in decimal, appended to Out.
void AppendCoords(std::string& Out, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  char buf[4 * 12];
  char* end = buf;
  for (const int32_t v : {X1, Y1, X2, Y2}) {
    if (end != buf) *end++ = ',';
    end = std::to_chars(end, buf + sizeof buf, v).ptr;
  }
  Out.append(buf, end);
}

} // namespace

TFolderView2::TImageMapRender TFolderView2::RenderImageMap(const TRectF& ImageRect, const std::string& FitKeyword,
                                                          const TRectF& TrimRect) {
  TImageMapRender render;
  TQuelda* mat = FloatingMat();
  if (!mat || !Screen) return render;
  TRectF content;
  if (!mat->GetChildrenBoundsF(content)) return render;
  const TRectF a = MapUnitRectF(Root->MapRectF(content, mat), TrimRect);
  if (!FiniteArea(a) || !FiniteArea(ImageRect)) return render;
  TRectF f = a;
  FitRect(a, FitFrameFromKeywords(ImageRect, FitKeyword, "Center"), true, f);
  if (!FiniteArea(f)) return render;
  const double zoom = (f.Right - f.Left) / (a.Right - a.Left);
  if (!std::isfinite(zoom) || !(zoom > 0)) return render;
  // The picture is the size the HTML states: the fitted size, rounded.
  const double w = std::nearbyint(f.Right - f.Left), h = std::nearbyint(f.Bottom - f.Top);
  if (!(w >= 1 && h >= 1) || !TPixelMap::SizeAllowed(static_cast<int64_t>(std::min(w, 1e9)),
                                                     static_cast<int64_t>(std::min(h, 1e9)), 3))
    return render;
  // The pictures are listed while the walk over the content has just
  // passed them (painting adds, removes and renames no item), but their
  // rectangles are taken after the painting, which fits their view boxes.
  std::vector<TImageMapPicture> pictures;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (q->Name != PictureName) continue;
    std::string id = IdOf(q);
    if (!id.empty()) pictures.push_back({q, std::move(id)});
  }
  std::reverse(pictures.begin(), pictures.end());
  Screen->SetDraftMode(false);
  {
    const TWaitingPictures waiting(mat);
    render.Picture = Screen->RenderToPixelMap(
        a, TRect{0, 0, static_cast<int32_t>(w) - 1, static_cast<int32_t>(h) - 1}, zoom);
  }
  const auto pixel = [&](double V, double Origin) { return Low::Round32((V - Origin) * zoom); };
  for (TImageMapPicture& p : pictures) {
    const TRectF b = Root->MapRectF(p.Item->GetLocalBoundsF(), p.Item);
    p.X1 = pixel(b.Left, a.Left);
    p.Y1 = pixel(b.Top, a.Top);
    p.X2 = pixel(b.Right, a.Left);
    p.Y2 = pixel(b.Bottom, a.Top);
  }
  render.Pictures = std::move(pictures);
  return render;
}

void TFolderView2::CollectImageMapAreas(const std::string& ImageFileName, const TRectF& ImageRect,
                                        const std::string& FitKeyword, const TRectF& TrimRect, int32_t Quality,
                                        TsText& Lines, TImageMapAreas* Areas) {
  // Both lists read empty from here on; the lines and records of the last
  // call are written over once the picture is there, their buffers kept.
  TsText lines;
  lines.swap(Lines);
  TImageMapAreas records;
  if (Areas) records.swap(*Areas);
  TImageMapRender render = RenderImageMap(ImageRect, FitKeyword, TrimRect);
  if (!render.Picture) return;
  const size_t n = render.Pictures.size();
  lines.resize(n);
  if (Areas) records.resize(n);
  TImageMapArea scratch;
  for (size_t i = 0; i < n; ++i) {
    const TImageMapPicture& p = render.Pictures[i];
    TImageMapArea& area = Areas ? records[i] : scratch;
    const std::string& id = p.Id;
    area.Name = QldIo::ChangeFileExt(id, "");
    TPictureLink link = PictureLink(p.Item, id);
    area.Href = std::move(link.Href);
    area.Alt = p.Item->Atrb.GetValue("AltStr");
    if (area.Alt.empty()) area.Alt = std::move(link.Text);
    area.X1 = p.X1;
    area.Y1 = p.Y1;
    area.X2 = p.X2;
    area.Y2 = p.Y2;
    std::string& line = lines[i];
    line.clear();
    line.reserve(area.Name.size() + area.Href.size() + area.Alt.size() + 4 * 12);
    line += area.Name;
    line += ',';
    AppendHtmlEscaped(line, area.Href);
    line += ',';
    AppendHtmlEscaped(line, area.Alt);
    line += ',';
    AppendCoords(line, p.X1, p.Y1, p.X2, p.Y2);
  }
  Lines.swap(lines);
  if (Areas) Areas->swap(records);
  render.Picture->JpegQuality = Quality;
  QldIo::TrySavePixelMap(*render.Picture, ImageFileName, 100, 500, false);
}

void TFolderView2::BuildImageMapHtml(const std::string& MapName, const std::string& ImageFileName,
                                     const TRectF& ImageRect, const std::string& FitKeyword, const TRectF& TrimRect,
                                     bool DirectReference, int32_t AltMode, int32_t Quality, std::string& Html) {
  Html.clear();
  TImageMapRender render = RenderImageMap(ImageRect, FitKeyword, TrimRect);
  if (!render.Picture) return;
  const std::string map = HtmlEscape(MapName);
  Html = "<img src=\"" + HtmlEscape(QldIo::ExtractFileName(ImageFileName)) + "\" usemap=\"#" + map + "\" alt=\"" +
         map + "\" width=\"" + Decimal(render.Picture->Width()) + "\" height=\"" +
         Decimal(render.Picture->Height()) + "\" border=\"0\">\r\n";
  Html += "<map name=\"" + map + "\">\r\n";
  for (const TImageMapPicture& p : render.Pictures) {
    // A direct reference links the picture's own file, whatever its kind;
    // else its sub page.
    const TPictureLink link = PictureLink(p.Item, DirectReference ? p.Id : QldIo::ChangeFileExt(p.Id, ".htm"));
    const std::string& href = link.Href;
    std::string alt;
    if (AltMode == 1) {
      // The keys there are, joined by "/": none at all leave the alt to
      // the link, rather than a bare "//".
      for (const char* key : {"id", "comment", "title"}) {
        const std::string_view value = PictureOps::KeysValue(p.Item, key);
        if (value.empty()) continue;
        if (!alt.empty()) alt += '/';
        alt += value;
      }
    } else if (AltMode == 2) {
      alt = PictureOps::KeysValue(p.Item, "id");
    }
    if (alt.empty()) alt = link.Text;
    Html += "<area href=\"";
    AppendHtmlEscaped(Html, href);
    Html += "\" shape=\"rect\" alt=\"";
    AppendHtmlEscaped(Html, alt);
    Html += "\" coords=\"";
    AppendCoords(Html, p.X1, p.Y1, p.X2, p.Y2);
    Html += "\">\r\n";
  }
  Html += "</map>\r\n";
  render.Picture->JpegQuality = Quality;
  QldIo::TrySavePixelMap(*render.Picture, ImageFileName, 100, 500, false);
}
