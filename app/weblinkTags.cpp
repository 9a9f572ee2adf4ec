// TWebDlg: the tag handlers of the main page and of the sub pages, quote
// restoring, URL encoding and the index tokens.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/PicDb.h"
#include "app/WebCanvas.h"
#include "app/weblink.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "foundation/QueldeLow.h"
#include "foundation/SafePath.h"

using PageProducer::TTagParams;

// Turns the tags of a template into text. MakePage sends its tags to PageProducer1HTMLTag and
// MakeSubPages to PageProducer2HTMLTag; the first also makes files, and an unknown tag becomes
// empty in both. An imagemap tag leaves its areas in FAreas for a later area tag, while the
// sub-page tags read the members that MakeSubPages set for the current picture. Templates given as
// tag parameters go through RestoreQuotes and then ReplaceVars. A malformed number ends the run in
// the tags that use NumberParam, except for the image maps, which catch their own errors.
std::string TWebDlg::ReplaceVars(std::string_view Template, const TVars& Vars) {
  std::string out;
  out.reserve(Template.size());
  size_t i = 0;
  // One pass from left to right: a value put in is not searched again, so a title that contains
  // "$id" appears as it was written.
  while (i < Template.size()) {
    const size_t dollar = Template.find('$', i);
    if (dollar == std::string_view::npos) break;
    out.append(Template, i, dollar - i);
    const std::pair<std::string_view, std::string>* best = nullptr;
    // The longest matching name wins, whatever the order of Vars: given both "id" and "idle",
    // "$idle" takes "idle". A name needs no end mark, so "$ids" gives the value of id followed by
    // "s".
    for (const auto& v : Vars) {
      const std::string_view rest = Template.substr(dollar + 1);
      if (rest.size() >= v.first.size() && Low::SameText(rest.substr(0, v.first.size()), v.first) &&
          (!best || v.first.size() > best->first.size()))
        best = &v;
    }
    if (best) {
      out += best->second;
      i = dollar + 1 + best->first.size();
    } else {
      // A dollar sign before no known name stays as text, so "$5" needs no special spelling.
      out += '$';
      i = dollar + 1;
    }
  }
  out.append(Template.substr(std::min(i, Template.size())));
  return out;
}

namespace {

std::string Decimal(int32_t V) { return std::to_string(V); }

// A whole number as Delphi's StrToInt reads it: an optional sign and
// decimal digits, or "$" and hexadecimal ones, in the 32-bit range.
bool ParseWhole(const std::string& Text, int32_t& Value) {
  // Value is written on success alone; a false result leaves it as it was.
  if (Text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  // The sign stands before the "$": "-$10" gives -16.
  if (Text[i] == '+' || Text[i] == '-') negative = Text[i++] == '-';
  int base = 10;
  if (i < Text.size() && Text[i] == '$') {
    base = 16;
    ++i;
  }
  // A sign or a "$" without digits is not a number.
  if (i >= Text.size()) return false;
  int64_t v = 0;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Stops long before the 64-bit value could overflow: v is at most 2 to the 32nd when the next
    // digit multiplies it by 16 at most.
    if (v > (int64_t{1} << 32)) return false;
  }
  if (negative) v = -v;
  // An unsigned hexadecimal number may use all 32 bits and wraps to a negative one: "$FFFFFFFF"
  // gives -1, while the decimal 4294967295 is refused by the next test.
  if (base == 16 && !negative && v > INT32_MAX && v <= UINT32_MAX) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

} // namespace

// ---- Small texts ---------------------------------------------------------------------------------

std::string TWebDlg::RestoreQuotes(std::string_view Text) {
  // Bars stand for the quotes a template cannot write inside a quoted parameter: one gives a
  // single quote, two a double quote, three and four the same quotes doubled, and five a bar
  // itself.
  std::string out;
  out.reserve(Text.size());
  size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] != '|') {
      out += Text[i++];
      continue;
    }
    size_t run = 0;
    while (i + run < Text.size() && Text[i + run] == '|') ++run;
    i += run;
    // Runs are taken greedily from their start: five bars first, then four,
    // three, two and one.
    while (run > 0) {
      // Just this branch goes round the loop again, since a rest below five is used up in one
      // step. Twelve bars are taken as 5 + 5 + 2 and give two bars and a double quote.
      if (run >= 5) {
        out += '|';
        run -= 5;
      } else if (run == 4) {
        out += "\"\"";
        run = 0;
      } else if (run == 3) {
        out += "''";
        run = 0;
      } else if (run == 2) {
        out += '"';
        run = 0;
      } else {
        out += '\'';
        run = 0;
      }
    }
  }
  return out;
}

// Works on bytes, so a UTF-8 character becomes several escapes: あ is E3 81 82 and gives %E3%81%82.
std::string TWebDlg::UrlEncode(std::string_view Text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Text.size() * 3);
  for (const char ch : Text) {
    // Unsigned, because a char above 127 may be negative, and its shifted value would then index
    // outside Hex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' || c == '_' ||
        c == '*' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      // The form used in query strings; in the path of a URL a "+" would stand for itself.
      out += '+';
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

// The strict reader: a text that is not a whole number throws and names the tag, the parameter and
// the text. Default goes through the same parser, so it must be a whole number itself.
int32_t TWebDlg::NumberParam(const std::string& Tag, const TTagParams& Params, const char* Name, const char* Default) {
  const std::string text = Params.Value(Name, Default);
  int32_t v = 0;
  if (!ParseWhole(text, v))
    throw EWebPageError("タグ <#" + Tag + "> の " + Name + "=\"" + text + "\" は整数ではありません");
  return v;
}

// The lenient counterpart of NumberParam: a missing or malformed number quietly gives Default.
int32_t TWebDlg::NumberOr(const TTagParams& Params, const char* Name, int32_t Default) {
  int32_t v = 0;
  return ParseWhole(Params.Value(Name), v) ? v : Default;
}

// Gives the text that an index parameter adds to a file name: the picture count, the day, or
// nothing for another word, so that the name stays as it was.
std::string TWebDlg::IndexToken(const std::string& Text) {
  const std::string t = Low::LowerCase(Text);
  if (t == "count") {
    char buf[16];
    // At least four digits: 7 gives 0007, and 12345 stays 12345.
    std::snprintf(buf, sizeof buf, "%.4d", FCanvas ? FCanvas->PictureCount() : 0);
    return buf;
  }
  if (t == "date") return PageProducer::FormatDateTime("yymmdd", PageProducer::Now());
  return {};
}

// Texts of a remote-fed canvas are escaped; those of a local one go into the page as they stand,
// so markup in them takes effect. FRemote is set once per run by MakePages. Code that must escape
// in both cases calls HtmlEscape itself.
std::string TWebDlg::UserHtml(std::string_view Text) const {
  return FRemote ? QueldeLow::HtmlEscape(Text) : std::string(Text);
}

std::string TWebDlg::BgColor() const {
  const TColor c = FCanvas ? FCanvas->BackgroundColor() : 0xFFFFFF;
  char buf[8];
  // The lowest byte is written first, because TColor holds red there while HTML wants red in
  // front: 0x0000FF gives FF0000. Six digits and the NUL fit into buf.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

// Looks the name up in the key file's lines of the form name=value. The first match wins, and the
// value runs from the first "=" to the end of the line, so it may hold further equal signs.
std::string TWebDlg::Inlay(const TTagParams& Params) const {
  const std::string name = Params.Value("name");
  for (const std::string& line : FVariations) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && Low::SameText(std::string_view(line).substr(0, eq), name))
      return UserHtml(std::string_view(line).substr(eq + 1));
  }
  return {};
}

// The time is read at each tag. A sub page that shows it differs from the file on the disk once
// the shown time has moved on, so MakeSubPages then writes it again.
std::string TWebDlg::NowTag(const TTagParams& Params) const {
  return PageProducer::FormatDateTime(Params.Value("format", "yyyy-mm-dd hh:nn"), PageProducer::Now());
}

std::string TWebDlg::KeyRows(const TPicDbRecord& Record, const TPicDbRecord& Definition) const {
  std::string rows;
  // A local record makes its own rows; for a remote-fed one they are built below, with names and
  // values escaped.
  if (!FRemote) {
    Record.HtmlRows(Definition, rows);
    return rows;
  }
  // The rows follow the order of Definition. A field the record lacks gets an empty cell, and one
  // that Definition lacks does not appear.
  for (const TPicDbField& f : Definition.Fields()) {
    const int32_t i = Record.IndexOfField(f.Name);
    const std::string value = i >= 0 ? Record.Fields()[static_cast<size_t>(i)].Value : std::string();
    rows += "<tr><td>" + QueldeLow::HtmlEscape(f.Name) + "</td><td>" + QueldeLow::HtmlEscape(value) + "</td></tr>\r\n";
  }
  return rows;
}

// ---- The main page ---------------------------------------------------------------------------------

std::string TWebDlg::ImageMapTag(const TTagParams& Params, bool Html) {
  // Serves both map tags: with Html the finished markup is returned, otherwise the tag leaves no
  // text and fills FAreaLines and FAreas for the area tag. The numbers are parsed inside the try
  // as well, so a malformed width costs this map but not the run.
  try {
    const std::string tag = Html ? "map" : "imagemap";
    const std::string adjust = Params.Value("adjust", "inscribed");
    const int32_t width = NumberParam(tag, Params, "width", "800");
    const int32_t height = NumberParam(tag, Params, "height", "800");
    int32_t quality = NumberParam(tag, Params, "quality", "80");
    const double trimX1 = NumberParam(tag, Params, "trimx1", "0"), trimY1 = NumberParam(tag, Params, "trimy1", "0");
    const double trimX2 = NumberParam(tag, Params, "trimx2", "100");
    const double trimY2 = NumberParam(tag, Params, "trimy2", "100");
    std::string name = QldIo::ChangeFileExt(Params.Value("filename", "vindlemap.jpg"), "");
    // Decided before the clamp: 100 gives a PNG, while 150 gives a .jpg that is then saved with
    // quality 100. The extension in the filename parameter is dropped.
    const std::string ext = quality == 100 ? ".png" : ".jpg";
    quality = std::clamp(quality, 10, 100);
    // With 12 pictures and index=count, vindlemap.jpg becomes vindlemap0012.jpg.
    name += IndexToken(Params.Value("index")) + ext;
    const std::string mapName = Params.Value("mapname", "velmoranmap");
    const bool direct = Low::LowerCase(Params.Value("refmode", "direct")) == "direct";
    const int32_t altmode = Html ? NumberParam(tag, Params, "altmode", "1") : 0;
    // The same map asked again in this run gives what it gave.
    const std::string key = MadeKey({tag, name, adjust, Decimal(width), Decimal(height), Decimal(quality),
                                     Decimal(static_cast<int32_t>(trimX1)), Decimal(static_cast<int32_t>(trimY1)),
                                     Decimal(static_cast<int32_t>(trimX2)), Decimal(static_cast<int32_t>(trimY2)),
                                     Html ? mapName : "", Html && direct ? "1" : "0", Decimal(altmode)});
    // A hit draws nothing and charges nothing. For imagemap the areas are put back, since another
    // map or page may have replaced them. The map name and the link mode are in the key for the
    // map tag alone, so imagemap tags that differ just in these share one picture.
    if (const auto made = FMadeMaps.find(key); made != FMadeMaps.end()) {
      if (!Html) {
        FAreaLines = made->second.Lines;
        FAreas = made->second.Areas;
      }
      return made->second.Html;
    }
    std::string file;
    // Nothing has been charged yet, so a refused name costs no budget.
    if (FilesSpent() || !OutputName(name, file, "image map") || !MayWritePicture(file)) return {};
    // Multiplied in 64 bits: 50000 x 50000 is 2500000000, too much for a 32-bit number. A negative
    // edge counts as 0.
    const int64_t pixels = int64_t{std::max(width, 0)} * std::max(height, 0);
    if (!Spend(TSpend::Pixels, pixels, "<#" + tag + "> " + file) || !Spend(TSpend::Files, 1, "<#" + tag + "> " + file))
      return {};
    const TRectF rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // The trims are percentages in the tag and fractions here: trimx1=10 with trimx2=90 gives 0.1
    // to 0.9.
    const TRectF trim{trimX1 / 100, trimY1 / 100, trimX2 / 100, trimY2 / 100};
    TMadeMap made;
    if (FCanvas) {
      if (Html) {
        FCanvas->BuildImageMapHtml(mapName, file, rect, adjust, trim, direct, altmode, quality, made.Html);
      } else {
        FCanvas->CollectImageMapAreas(file, rect, adjust, trim, quality, FAreaLines, FAreas);
        // The lines are not part of this tag's text, so Charged does not see them; twice their
        // length is charged here. If that does not fit, the picture stays but the area tag finds
        // nothing.
        int64_t bytes = 0;
        for (const std::string& line : FAreaLines) bytes += static_cast<int64_t>(line.size()) * 2;
        if (!Spend(TSpend::Text, bytes, "<#" + tag + "> " + file)) {
          FAreaLines.clear();
          FAreas.clear();
        }
        made.Lines = FAreaLines;
        made.Areas = FAreas;
      }
    }
    Progress("<作成>:" + file);
    AddChanged(file);
    AddOutput(file);
    // Stored as the last step, so a map whose drawing threw is not remembered and a later tag
    // tries it again.
    return FMadeMaps.emplace(key, std::move(made)).first->second.Html;
  } catch (const std::exception& e) {
    // The image map's own errors do not end the run.
    QldIo::LogLine(std::string("image map not made: ") + e.what());
    return {};
  }
}

std::string TWebDlg::AreaTag(const TTagParams& Params) {
  // FAreas holds what the last imagemap tag left, so in the template the area tag has to come
  // after it. The map tag does not fill it.
  const std::string templ = Params.Value("template");
  if (templ.empty() || FAreas.empty()) return {};
  // The template's quotes are restored first, so the values put in stay
  // as they are.
  const std::string restored = RestoreQuotes(templ);
  std::string out;
  for (const TFolderView2::TImageMapArea& a : FAreas) {
    if (!TextFits(static_cast<int64_t>(out.size() + restored.size()), "<#area>")) break;
    out += ReplaceVars(restored, {{"filename", QueldeLow::HtmlEscape(QldIo::LinkSafeName(a.Name))},
                                  {"href", QueldeLow::HtmlEscape(a.Href)},
                                  {"alt", QueldeLow::HtmlEscape(a.Alt)},
                                  {"rectcoords", Decimal(a.X1) + "," + Decimal(a.Y1) + "," + Decimal(a.X2) + "," +
                                                     Decimal(a.Y2)}});
    out += "\r\n";
  }
  return out;
}

std::string TWebDlg::PageProducer1HTMLTag(const std::string& TagName, const TTagParams& Params) {
  // Tag names match here without regard to case. The tags that make files return an empty text, so
  // they leave no trace in the page itself.
  const std::string tag = Low::LowerCase(TagName);
  if (tag == "imagemap") return ImageMapTag(Params, false);
  if (tag == "map") return ImageMapTag(Params, true);
  if (tag == "area") return AreaTag(Params);
  if (tag == "now") return NowTag(Params);
  if (tag == "makepage") {
    const std::string templ = Params.Value("template"), name = Params.Value("filename");
    if (templ.empty() || name.empty() || FilesSpent()) return {};
    const std::string ext = QldIo::ExtractFileExt(name);
    // The index goes between the name and its extension: with 7 pictures and index=count, news.htm
    // becomes news0007.htm. A name without an extension gets it at the end.
    const std::string out = name.substr(0, name.size() - ext.size()) + IndexToken(Params.Value("index")) + ext;
    std::string templateFile, outputFile;
    // A nested template is looked up from the main template's folder too, not from the folder of
    // the template that names it.
    if (!Inside(FTemplateFolder, templ, templateFile, "page template") || !OutputName(out, outputFile, "page"))
      return {};
    // The depth is 1 while the main page's own tags run. Going too deep is told once per run, and
    // the page above is still finished.
    if (FPageDepth >= MaxPageDepth) {
      if (!FToldDepth) {
        FToldDepth = true;
        Progress("<中止>:makepage " + templ + " (" + Decimal(MaxPageDepth) + " 段を超える入れ子)");
        QldIo::LogLine("web page nesting deeper than " + Decimal(MaxPageDepth) + " stopped: " + templateFile);
      }
      return {};
    }
    // A page already made (or in the making) in this run is not made again.
    if (MadeBefore({"makepage", templateFile, outputFile})) return {};
    MakePage(templateFile, outputFile);
    return {};
  }
  // Copies a file and leaves no text; the template itself has to link to the part.
  if (tag == "parts") {
    const std::string name = Params.Value("filename");
    if (FilesSpent()) return {};
    std::string source;
    if (!name.empty() && Inside(FTemplateFolder, name, source, "part")) CopyPart(source);
    return {};
  }
  if (tag == "makesubpages") {
    const std::string templ = Params.Value("template");
    // The index joins the suffix, so it stands between the picture's name and ".htm".
    const std::string suffix = Params.Value("suffix") + IndexToken(Params.Value("index"));
    // Parsed before the template is looked at, so a malformed limit ends the run even when the tag
    // would have made nothing.
    const int32_t linksMin = NumberParam(TagName, Params, "linksmin", "0");
    const int32_t linksMax = NumberParam(TagName, Params, "linksmax", "30000");
    const bool copyImage = Params.Value("copyimage", "1") == "1";
    std::string templateFile;
    if (templ.empty() || FilesSpent() || !Inside(FTemplateFolder, templ, templateFile, "sub-page template")) return {};
    // The key holds the parameters that shape the pages. A new parameter has to be added here too,
    // or a tag that differs just in that one would be taken for a repeat.
    if (MadeBefore({"makesubpages", templateFile, Params.Value("prefix"), suffix, Decimal(linksMin),
                    Decimal(linksMax), copyImage ? "1" : "0"}))
      return {};
    MakeSubPages(templateFile, Params.Value("prefix"), suffix, linksMin, linksMax, copyImage);
    return {};
  }
  if (tag == "makethumbnails") {
    const int32_t width = NumberParam(TagName, Params, "width", "80");
    const int32_t height = NumberParam(TagName, Params, "height", "80");
    const int32_t quality = NumberParam(TagName, Params, "quality", "80");
    const std::string adjust = Params.Value("adjust", "samearea");
    // Just the exact word "raw" keeps the extension's case; another value lowers it.
    const bool lower = Params.Value("extcase", "lower") != "raw";
    // The spent budget is asked first, so a tag skipped for that reason is not recorded as made.
    if (FilesSpent() || MadeBefore({"makethumbnails", Decimal(width), Decimal(height), adjust, Decimal(quality), lower ? "1" : "0",
                    Params.Value("suffix"), Params.Value("prefix")}))
      return {};
    MakeThumbnails(width, height, adjust, quality, lower, Params.Value("suffix"), Params.Value("prefix"));
    return {};
  }
  // A sort other than "latest" lists the oldest first, and a malformed limit is no error but lists
  // the whole folder.
  if (tag == "filelist")
    return FileList(Params.Value("template"), Low::LowerCase(Params.Value("sort", "latest")) == "latest",
                    NumberOr(Params, "limit", -1));
  if (tag == "count") {
    const int32_t digits = NumberOr(Params, "digit", 0);
    const int32_t count = FCanvas ? FCanvas->PictureCount() : 0;
    if (digits <= 0) return Decimal(count);
    char buf[48];
    // digit=3 gives 007 for 7 pictures, while 1234 keeps its four digits. The digits are held to
    // 32 so that the text fits into buf.
    std::snprintf(buf, sizeof buf, "%.*d", std::min(digits, 32), count);
    return buf;
  }
  if (tag == "shortmessage") return FShortMessage;
  if (tag == "bgcolor") return BgColor();
  if (tag == "inlay") return Inlay(Params);
  return {};
}

// ---- Sub pages ---------------------------------------------------------------------------------------

std::string TWebDlg::LinkListTag(const TTagParams& Params, const TsText& Ids, bool ListWithoutTemplate) {
  const std::string templ = Params.Value("template");
  // Decided before nolink is read, so a nolink text takes effect only together with a template.
  // Without one, linkfrom lists the bare names one to a line and linkto gives nothing.
  if (templ.empty()) {
    if (!ListWithoutTemplate) return {};
    std::string out;
    for (const std::string& id : Ids) out += QueldeLow::HtmlEscape(id) + "\r\n";
    return out;
  }
  const int32_t blockLen = NumberParam("link", Params, "blocklen", "0");
  if (Ids.empty()) return RestoreQuotes(Params.Value("nolink"));
  const std::string restored = RestoreQuotes(templ);
  const std::string separator = RestoreQuotes(Params.Value("separator"));
  std::string out;
  for (size_t k = 0; k < Ids.size(); ++k) {
    if (!TextFits(static_cast<int64_t>(out.size() + restored.size() + separator.size()), "<#link>")) break;
    out += ReplaceVars(restored,
                       {{"filename", QueldeLow::HtmlEscape(QldIo::LinkSafeName(QldIo::ChangeFileExt(Ids[k], "")))}});
    // The separator follows each full block, the last one included: blocklen=3 with 6 links puts
    // it after the third and the sixth. 0 or a negative number sets none.
    if (blockLen > 0 && (k + 1) % static_cast<size_t>(blockLen) == 0) out += separator;
    out += "\r\n";
  }
  return out;
}

std::string TWebDlg::ResizedImageTag(const TTagParams& Params) {
  const std::string prefix = Params.Value("prefix");
  const std::string tail = Params.Value("suffix") + "." + Params.Value("ext", "jpg");
  const int32_t w = NumberParam("resizedimg", Params, "width", "200");
  const int32_t h = NumberParam("resizedimg", Params, "height", "200");
  std::string file;
  std::pair<int32_t, int32_t> size{0, 0};
  // Reads a file that must already be in the output folder, for example one made by
  // makethumbnails; the tag does not make it. If it is refused or cannot be read, the size stays 0
  // x 0 and src is still written.
  if (Inside(FOutputFolder, prefix + FFileName + tail, file, "resized image"))
    size = FittedImageSize(file, w, h, Params.Value("adjust", "samearea"));
  // The picture's name may begin the link: it starts no scheme.
  const std::string src = prefix + QldIo::LinkSafeName(FFileName) + tail;
  // Gives attributes with a blank at both ends, so the template writes the img tag around them.
  return " src=\"" + QueldeLow::HtmlEscape(src) + "\" width=\"" + Decimal(size.first) + "\" height=\"" +
         Decimal(size.second) + "\" ";
}

std::string TWebDlg::PageProducer2HTMLTag(const std::string& TagName, const TTagParams& Params) {
  // The names down to urlvalue are compared in their exact case; resizedimg, bgcolor and inlay
  // below are matched without regard to it.
  if (TagName == "qldkeydata") return FKeyRows;
  if (TagName == "filename") return QueldeLow::HtmlEscape(QldIo::LinkSafeName(FFileName));
  if (TagName == "fileext") return QueldeLow::HtmlEscape(FFileExt);
  if (TagName == "linkto") return LinkListTag(Params, FLinksTo, false);
  if (TagName == "linkfrom") return LinkListTag(Params, FLinkedFrom, true);
  if (TagName == "linktocount") return Decimal(static_cast<int32_t>(FLinksTo.size()));
  if (TagName == "linkfromcount") return Decimal(static_cast<int32_t>(FLinkedFrom.size()));
  if (TagName == "now") return NowTag(Params);
  if (TagName == "value" || TagName == "urlvalue") {
    const std::string item = Params.Value("item");
    // FCurrentItem is the picture whose page MakeSubPages is expanding.
    if (item.empty() || !FCurrentItem) return {};
    const std::string_view v = PictureOps::KeysValue(FCurrentItem, item);
    // The encoded text holds no character that HTML treats specially, so urlvalue needs no further
    // escaping inside an attribute.
    return TagName == "value" ? UserHtml(v) : UrlEncode(v);
  }
  const std::string tag = Low::LowerCase(TagName);
  if (tag == "resizedimg") return ResizedImageTag(Params);
  if (tag == "bgcolor") return BgColor();
  if (tag == "inlay") return Inlay(Params);
  return {};
}
