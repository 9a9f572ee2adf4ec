// The mesh file's text: reading it into a TMeshText, writing its lines.

#include "items/QldMeshFile.h"

#include <charconv>
#include <cmath>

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

// The value of the first line whose name (before its first "=") is Key,
// ignoring case; false when there is none.
bool FindValue(std::span<const std::string_view> Lines, std::string_view Key, std::string_view& Value) {
  for (std::string_view l : Lines) {
    const size_t eq = l.find('=');
    if (eq != std::string_view::npos && Low::SameText(l.substr(0, eq), Key)) {
      Value = l.substr(eq + 1);
      return true;
    }
  }
  return false;
}

// The index of the first line that is Section, ignoring case; -1 when none.
int64_t FindSection(std::span<const std::string_view> Lines, std::string_view Section) {
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Low::SameText(Lines[i], Section)) return static_cast<int64_t>(i);
  return -1;
}

// The fields of a line, one after the other, as the general token reader
// splits them at tabs, blanks and commas (quotes keeping a field together).
// A line without a tab, a blank or a quote, as the writer writes every
// line, is split at its commas alone, which comes to the same fields, and
// a field of a sign and a few digits is read at once.
class TFields {
public:
  explicit TFields(std::string_view Line) : FLine(Line), FPlain(Plain(Line)) {}
  bool Int(int32_t& V) {
    const std::string_view f = Next();
    return ShortInt(f, V) || QueldeLow::TryStrToInt(f, V);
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

private:
  static bool Plain(std::string_view Line) {
    for (const char c : Line)
      if (c == ' ' || c == '\t' || c == '"') return false;
    return true;
  }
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
    if (!FPlain) return Low::NextToken(FLine, FPos, kFieldDelims, true);
    if (FPos >= FLine.size()) {
      FPos = FLine.size();
      return {};
    }
    // Fields are short: a plain walk to the comma.
    size_t end = FPos;
    while (end < FLine.size() && FLine[end] != ',') ++end;
    const std::string_view f = FLine.substr(FPos, end - FPos);
    FPos = end < FLine.size() ? end + 1 : end;
    return f;
  }
  std::string_view FLine;
  size_t FPos = 0;
  bool FPlain;
};

// A tag line into its place; false for a bad line.
bool ReadTagLine(std::string_view Line, TMeshText& M) {
  TFields f(Line);
  int32_t col = 0, row = 0;
  TMeshTagLine t;
  if (!f.Int(col) || !f.Int(row) || !f.Double(t.X) || !f.Double(t.Y) || !f.Bool(t.Selected) ||
      !f.Bool(t.KeepSelected) || !f.Int(t.Radius) || !f.Bool(t.OwnerFlag1) || !f.Bool(t.OwnerFlag2) || !f.Int(t.Id))
    return false;
  if (col < 0 || row < 0 || col > M.XDiv || row > M.YDiv) return false;
  t.Present = true;
  M.Tags[static_cast<size_t>(row) * static_cast<size_t>(M.XDiv + 1) + static_cast<size_t>(col)] = t;
  return true;
}

// A connector line into its place; false for a bad line.
bool ReadConnectorLine(std::string_view Line, TMeshText& M) {
  TFields f(Line);
  int32_t k = 0;
  TMeshConnectorLine c;
  if (!f.Int(k) || !f.Int(c.Width) || !f.Single(c.Weight) || !f.Int(c.Kind)) return false;
  if (k < 0 || static_cast<size_t>(k) >= M.Connectors.size()) return false;
  c.Present = true;
  M.Connectors[static_cast<size_t>(k)] = c;
  return true;
}

template <class T>
int64_t Missing(const std::vector<T>& Places) {
  int64_t n = 0;
  for (const T& p : Places)
    if (!p.Present) ++n;
  return n;
}

bool ReadDivision(std::span<const std::string_view> Lines, std::string_view Key, int32_t& V) {
  std::string_view text;
  return FindValue(Lines, Key, text) && QueldeLow::TryStrToInt(text, V) && V >= 1 && V <= MaxDivisions;
}

void AppendBool(std::string& S, bool B) { S += B ? "-1" : "0"; }

void AppendInt(std::string& S, int64_t V) {
  char buf[24];
  S.append(buf, std::to_chars(buf, buf + sizeof buf, V).ptr);
}

// A number that is not finite would not read back: it is written as 0.
void AppendFloat(std::string& S, double V) { QueldeLow::AppendFloatPrecision(S, std::isfinite(V) ? V : 0.0, 15, 0); }

} // namespace

void ParseMeshText(std::span<const std::string_view> Lines, TMeshText& M) {
  M = TMeshText{};
  std::string_view drafter;
  M.IsMesh = FindValue(Lines, "drafter", drafter) && drafter == "FaceMesh";
  if (!M.IsMesh) return;
  M.Divisions = ReadDivision(Lines, "xdiv", M.XDiv) && ReadDivision(Lines, "ydiv", M.YDiv);
  if (!M.Divisions) {
    M.XDiv = M.YDiv = 0;
    ++M.Faults;
    return;
  }
  std::string_view name;
  if (FindValue(Lines, "name", name)) {
    // The name goes into the item's script: only one that a script holds.
    if (name.empty() || Quelda::ReadsBack(name, false)) {
      M.HasName = true;
      M.Name.assign(name);
    } else {
      ++M.Faults;
    }
  } else {
    M.HasName = true;  // no name line: the name is empty
  }
  // Both tables are sized by the divisions checked above, whatever the
  // length of the text.
  M.Tags.resize(static_cast<size_t>(M.XDiv + 1) * static_cast<size_t>(M.YDiv + 1));
  M.Connectors.resize(static_cast<size_t>(MeshConnectorCount(M.XDiv, M.YDiv)));
  const int64_t lines = static_cast<int64_t>(Lines.size());
  const int64_t data = FindSection(Lines, "MeshData");
  if (data > 0)
    for (int64_t i = data + 1, end = data + 1 + static_cast<int64_t>(M.Tags.size()); i < end && i < lines; ++i)
      if (!ReadTagLine(Lines[static_cast<size_t>(i)], M)) ++M.Faults;
  const int64_t conn = FindSection(Lines, "Connector");
  if (conn >= 1)
    for (int64_t i = conn + 1, end = conn + 1 + static_cast<int64_t>(M.Connectors.size()); i < end && i < lines; ++i)
      if (!ReadConnectorLine(Lines[static_cast<size_t>(i)], M)) ++M.Faults;
  M.Faults += Missing(M.Tags) + Missing(M.Connectors);
}

void ParseMeshText(std::string_view Text, TMeshText& Mesh) {
  const std::vector<std::string_view> lines = QueldeLow::SplitLineViews(Text);
  ParseMeshText(std::span<const std::string_view>(lines), Mesh);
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
