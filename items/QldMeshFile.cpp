// The mesh file's text: reading it into a TMeshText, writing its lines.

#include "items/QldMeshFile.h"

#include <charconv>
#include <cmath>
#include <iterator>

#include "foundation/Low.h"
#include "foundation/QueldeScript.h"
#include "items/QueldaScript.h"

namespace QldDrafter {

int64_t MeshConnectorCount(int32_t XDiv, int32_t YDiv) {
  const int64_t x = XDiv, y = YDiv;
  return (y + 1) * x + (x + 1) * y + 2 * x * y;
}

namespace {

const TCharSet kFieldDelims("\t ,");

// The lines of a list, or of a text one after the other (as
// QueldeLow::SplitLineViews cuts them, without making the list), each with
// a mark to come back after it.
class TListLines {
public:
  explicit TListLines(std::span<const std::string_view> Lines) : FLines(Lines) {}
  bool Next(std::string_view& Line) {
    if (FNext >= FLines.size()) return false;
    Line = FLines[FNext++];
    return true;
  }
  // The mark of the line Next gave last; SeekAfter (it) goes on after it.
  size_t Mark() const { return FNext - 1; }
  void SeekAfter(size_t Mark) { FNext = Mark + 1; }

private:
  std::span<const std::string_view> FLines;
  size_t FNext = 0;
};

class TTextLines {
public:
  explicit TTextLines(std::string_view Text) : FText(Text), FCursor(Text) {}
  bool Next(std::string_view& Line) {
    if (!FCursor.Next(Line)) return false;
    FLast = static_cast<size_t>(Line.data() - FText.data());
    return true;
  }
  size_t Mark() const { return FLast; }
  void SeekAfter(size_t Mark) {
    FCursor = QueldeLow::TLineCursor(FText.substr(Mark));
    std::string_view line;
    FCursor.Next(line);
  }

private:
  std::string_view FText;
  QueldeLow::TLineCursor FCursor;
  size_t FLast = 0;
};

// The value of the first line whose name (before its first "=") is a key,
// ignoring case.
struct TKeyValue {
  std::string_view Key;
  bool Found = false;
  std::string_view Value{};
};

// The first line that is a section's name, ignoring case.
struct TSection {
  std::string_view Name;
  int64_t Index = -1;  // of the line; -1 while none
  size_t Mark = 0;
};

// The fields of a line, one after the other, as the general token reader
// splits them at tabs, blanks and commas (quotes keeping a field together).
// Lines as the writer writes them, without a tab, a blank or a quote, are
// split at their commas alone, which comes to the same fields, and a field
// of a sign and a few digits is read at once. A line read that way that
// meets one of those characters stops there (Bent): it is read again the
// general way.
class TFields {
public:
  TFields(std::string_view Line, bool General) : FLine(Line), FGeneral(General) {}
  bool Int(int32_t& V) {
    const std::string_view f = Next();
    return ShortInt(f, V) || QueldeLow::TryStrToInt(f, V);  // an empty field reads as nothing
  }
  bool Bool(bool& V) {
    int32_t i = 0;
    if (!Int(i)) return false;
    V = i != 0;
    return true;
  }
  bool Double(double& V) { return QueldeLow::TryStrToFloat(Next(), V); }  // finite only
  bool Single(float& V) {
    double d = 0;
    if (!Double(d)) return false;
    V = static_cast<float>(d);
    return std::isfinite(V);
  }
  bool Bent() const { return FBent; }

private:
  // An optional "-" and one to nine digits, nothing else; false (V
  // untouched) for any other text, which the general reader then takes.
  static bool ShortInt(std::string_view F, int32_t& V) {
    size_t i = !F.empty() && F[0] == '-' ? 1 : 0;
    if (F.size() <= i || F.size() - i > 9) return false;
    int32_t v = 0;
    for (; i < F.size(); ++i) {
      const unsigned d = static_cast<unsigned char>(F[i]) - unsigned{'0'};
      if (d > 9) return false;
      v = v * 10 + static_cast<int32_t>(d);
    }
    V = F[0] == '-' ? -v : v;
    return true;
  }
  std::string_view Next() {
    if (FGeneral) return Low::NextToken(FLine, FPos, kFieldDelims, true);
    if (FBent || FPos >= FLine.size()) {
      FPos = FLine.size();
      return {};
    }
    // Fields are short: a plain walk to the comma.
    size_t end = FPos;
    for (; end < FLine.size() && FLine[end] != ','; ++end)
      if (FLine[end] == ' ' || FLine[end] == '\t' || FLine[end] == '"') {
        FBent = true;
        return {};
      }
    const std::string_view f = FLine.substr(FPos, end - FPos);
    FPos = end < FLine.size() ? end + 1 : end;
    return f;
  }
  std::string_view FLine;
  size_t FPos = 0;
  bool FGeneral;
  bool FBent = false;
};

// Reads Line with Read (TFields&), the plain way first.
template <class F>
bool ReadFields(std::string_view Line, F&& Read) {
  TFields plain(Line, false);
  if (Read(plain)) return true;
  if (!plain.Bent()) return false;
  TFields general(Line, true);
  return Read(general);
}

// A tag line into its place; false for a bad line. Placed counts the places
// filled for the first time.
bool ReadTagLine(std::string_view Line, TMeshText& M, size_t& Placed) {
  int32_t col = 0, row = 0;
  TMeshTagLine t;
  if (!ReadFields(Line, [&](TFields& f) {
        return f.Int(col) && f.Int(row) && f.Double(t.X) && f.Double(t.Y) && f.Bool(t.Selected) &&
               f.Bool(t.KeepSelected) && f.Int(t.Radius) && f.Bool(t.OwnerFlag1) && f.Bool(t.OwnerFlag2) &&
               f.Int(t.Id);
      }))
    return false;
  if (col < 0 || row < 0 || col > M.XDiv || row > M.YDiv) return false;
  t.Present = true;
  TMeshTagLine& place = M.Tags[static_cast<size_t>(row) * static_cast<size_t>(M.XDiv + 1) + static_cast<size_t>(col)];
  if (!place.Present) ++Placed;
  place = t;
  return true;
}

// A connector line into its place, likewise.
bool ReadConnectorLine(std::string_view Line, TMeshText& M, size_t& Placed) {
  int32_t k = 0;
  TMeshConnectorLine c;
  if (!ReadFields(Line, [&](TFields& f) { return f.Int(k) && f.Int(c.Width) && f.Single(c.Weight) && f.Int(c.Kind); }))
    return false;
  if (k < 0 || static_cast<size_t>(k) >= M.Connectors.size()) return false;
  c.Present = true;
  TMeshConnectorLine& place = M.Connectors[static_cast<size_t>(k)];
  if (!place.Present) ++Placed;
  place = c;
  return true;
}

bool ReadDivision(const TKeyValue& Key, int32_t& V) {
  return Key.Found && QueldeLow::TryStrToInt(Key.Value, V) && V >= 1 && V <= MaxDivisions;
}

// Reads the mesh file's lines from Lines (TListLines or TTextLines).
template <class TLines>
void ParseLines(TLines& Lines, TMeshText& M) {
  M = TMeshText{};
  // One walk to the first line of each key and of each section; it ends
  // once all are found, which in a file as written is at "Connector".
  TKeyValue drafter{"drafter"}, xdiv{"xdiv"}, ydiv{"ydiv"}, name{"name"};
  TKeyValue* const keys[] = {&drafter, &xdiv, &ydiv, &name};
  size_t keysLeft = std::size(keys);
  TSection data{"MeshData"}, conn{"Connector"};
  std::string_view line;
  for (int64_t i = 0; (keysLeft > 0 || data.Index < 0 || conn.Index < 0) && Lines.Next(line); ++i) {
    for (TSection* s : {&data, &conn})
      if (s->Index < 0 && Low::SameText(line, s->Name)) {
        s->Index = i;
        s->Mark = Lines.Mark();
      }
    if (keysLeft == 0) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    for (TKeyValue* k : keys)
      if (!k->Found && Low::SameText(line.substr(0, eq), k->Key)) {
        k->Found = true;
        k->Value = line.substr(eq + 1);
        --keysLeft;
        break;
      }
  }
  M.IsMesh = drafter.Found && drafter.Value == "FaceMesh";
  if (!M.IsMesh) return;
  M.Divisions = ReadDivision(xdiv, M.XDiv) && ReadDivision(ydiv, M.YDiv);
  if (!M.Divisions) {
    M.XDiv = M.YDiv = 0;
    ++M.Faults;
    return;
  }
  if (name.Found) {
    // The name goes into the item's script: only one that a script holds.
    if (name.Value.empty() || Quelda::ReadsBack(name.Value, false)) {
      M.HasName = true;
      M.Name.assign(name.Value);
    } else {
      ++M.Faults;
    }
  } else {
    M.HasName = true;  // no name line: the name is empty
  }
  // Both tables are sized by the divisions checked above, whatever the
  // length of the text; each section reads at most their lengths of lines
  // after its first line (none after a first line that is the very first).
  M.Tags.resize(static_cast<size_t>(M.XDiv + 1) * static_cast<size_t>(M.YDiv + 1));
  M.Connectors.resize(static_cast<size_t>(MeshConnectorCount(M.XDiv, M.YDiv)));
  size_t tags = 0, connectors = 0;
  if (data.Index > 0) {
    Lines.SeekAfter(data.Mark);
    for (size_t n = 0; n < M.Tags.size() && Lines.Next(line); ++n)
      if (!ReadTagLine(line, M, tags)) ++M.Faults;
  }
  if (conn.Index > 0) {
    Lines.SeekAfter(conn.Mark);
    for (size_t n = 0; n < M.Connectors.size() && Lines.Next(line); ++n)
      if (!ReadConnectorLine(line, M, connectors)) ++M.Faults;
  }
  M.Faults += static_cast<int64_t>(M.Tags.size() - tags) + static_cast<int64_t>(M.Connectors.size() - connectors);
}

void AppendBool(std::string& S, bool B) { S += B ? "-1" : "0"; }

void AppendInt(std::string& S, int64_t V) {
  char buf[24];
  S.append(buf, std::to_chars(buf, buf + sizeof buf, V).ptr);
}

// A number that is not finite would not read back: it is written as 0.
void AppendFloat(std::string& S, double V) { QueldeLow::AppendFloatPrecision(S, std::isfinite(V) ? V : 0.0, 15, 0); }

} // namespace

void ParseMeshText(std::span<const std::string_view> Lines, TMeshText& Mesh) {
  TListLines lines(Lines);
  ParseLines(lines, Mesh);
}

void ParseMeshText(std::string_view Text, TMeshText& Mesh) {
  TTextLines lines(Text);
  ParseLines(lines, Mesh);
}

void AppendMeshHeader(std::string_view Name, int32_t XDiv, int32_t YDiv, TsText& Lines) {
  // The name must read back (as the item's script needs it to): raises
  // EQuelde, before anything is added, when it would not.
  const std::string name = Name.empty() ? std::string() : Quelda::BareArg("name", Name).Text();
  Lines.push_back("System=Quelda");
  Lines.push_back("version=1.0");
  Lines.push_back("drafter=FaceMesh");
  Lines.push_back("name=" + name);
  Lines.push_back("xdiv=" + std::to_string(XDiv));
  Lines.push_back("ydiv=" + std::to_string(YDiv));
  Lines.push_back("MeshData");
}

void AppendMeshTagLine(std::string& S, int32_t Column, int32_t Row, const TTag& Tag) {
  AppendInt(S, Column);
  S += ',';
  AppendInt(S, Row);
  S += ',';
  AppendFloat(S, Tag.Pos.X);
  S += ',';
  AppendFloat(S, Tag.Pos.Y);
  S += ',';
  AppendBool(S, Tag.Selected);
  S += ',';
  AppendBool(S, Tag.KeepSelected);
  S += ',';
  AppendInt(S, Tag.Radius);
  S += ',';
  AppendBool(S, Tag.OwnerFlag1);
  S += ',';
  AppendBool(S, Tag.OwnerFlag2);
  S += ',';
  AppendInt(S, Tag.Id);
}

std::string MeshTagLine(int32_t Column, int32_t Row, const TTag& Tag) {
  std::string s;
  s.reserve(64);
  AppendMeshTagLine(s, Column, Row, Tag);
  return s;
}

void AppendMeshConnectorLine(std::string& S, int64_t K, const TTagConnector& Connector) {
  AppendInt(S, K);
  S += ',';
  AppendInt(S, Connector.Width);
  S += ',';
  AppendFloat(S, static_cast<double>(Connector.Weight));
  S += ',';
  AppendInt(S, Connector.Kind);
}

std::string MeshConnectorLine(int64_t K, const TTagConnector& Connector) {
  std::string s;
  s.reserve(40);
  AppendMeshConnectorLine(s, K, Connector);
  return s;
}

} // namespace QldDrafter
