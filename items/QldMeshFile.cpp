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
  // The next line and what follows it (here the line alone), and passing
  // the next line once it has been read from there.
  std::string_view Rest() const { return FNext < FLines.size() ? FLines[FNext] : std::string_view(); }
  void Pass(size_t) { ++FNext; }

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
  std::string_view Rest() const { return FCursor.Rest(); }
  void Pass(size_t Length) {
    FLast = static_cast<size_t>(FCursor.Rest().data() - FText.data());
    FCursor.Pass(Length);
  }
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
  bool Found = false;
  bool First = false;  // the text's very first line
  size_t Mark = 0;
  // Takes Line (of Lines) when it is the first so named.
  template <class TLines>
  void See(std::string_view Line, const TLines& Lines, bool FirstLine) {
    if (Found || !Low::SameText(Line, Name)) return;
    Found = true;
    First = FirstLine;
    Mark = Lines.Mark();
  }
  // Lines follow it.
  bool Opens() const { return Found && !First; }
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

// The fields of a line as the writer writes them, read in one walk from
// the start of the line in a text, which also finds where the line ends:
// each field a whole number of a "-" and one to nine digits, or a decimal
// of a "-", digits and a point with one to fifteen digits in all, then ","
// or the line's end (a CR, an LF or the end of the text). Each value read
// so is the one TFields reads from the same field (the same digits, the
// decimal by the same one division as TryStrToFloat). Any other field (a
// blank, a "+", an exponent, more digits) fails the line, which the caller
// then reads through TFields, as it does every line that does not end
// right after its last field.
class TWrittenFields {
public:
  explicit TWrittenFields(std::string_view Text) : FStart(Text.data()), FP(FStart), FEnd(FStart + Text.size()) {}
  bool Int(int32_t& V) {
    const char* p = FP;
    const bool negative = p < FEnd && *p == '-';
    if (negative) ++p;
    const char* const digits = p;
    int32_t v = 0;
    for (unsigned d; p < FEnd && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9 && p - digits < 9; ++p)
      v = v * 10 + static_cast<int32_t>(d);
    if (p == digits || !Delimited(p)) return false;  // a tenth digit is no delimiter
    V = negative ? -v : v;
    return true;
  }
  bool Bool(bool& V) {
    int32_t i = 0;
    if (!Int(i)) return false;
    V = i != 0;
    return true;
  }
  bool Double(double& V) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = FP;
    const bool negative = p < FEnd && *p == '-';
    if (negative) ++p;
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    for (unsigned d; p < FEnd && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9 && digits < 16; ++p, ++digits)
      mantissa = mantissa * 10 + d;
    if (p < FEnd && *p == '.') {
      ++p;
      for (unsigned d; p < FEnd && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9 && digits < 16;
           ++p, ++digits, ++fraction)
        mantissa = mantissa * 10 + d;
    }
    if (digits == 0 || digits > 15 || !Delimited(p)) return false;
    const double v = fraction ? static_cast<double>(mantissa) / kPowers[fraction] : static_cast<double>(mantissa);
    V = negative ? -v : v;
    return true;
  }
  bool Single(float& V) {
    double d = 0;
    if (!Double(d)) return false;
    V = static_cast<float>(d);
    return std::isfinite(V);
  }
  // Every field read and nothing after the last.
  bool Done() const { return FDone; }
  // The line's length, once Done.
  size_t Length() const { return static_cast<size_t>(FP - FStart); }

private:
  // P ends the field: the next one starts after its ",", or the line ends.
  bool Delimited(const char* P) {
    if (P == FEnd || *P == '\r' || *P == '\n') {
      FP = P;
      FDone = true;
      return true;
    }
    if (*P != ',') return false;
    FP = P + 1;
    return true;
  }
  const char* FStart;
  const char* FP;
  const char* FEnd;
  bool FDone = false;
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

// The fields of a tag line, read with any of the readers above.
struct TTagFields {
  int32_t Column = 0, Row = 0;
  TMeshTagLine T;
  template <class TReader>
  bool operator()(TReader& F) {
    return F.Int(Column) && F.Int(Row) && F.Double(T.X) && F.Double(T.Y) && F.Bool(T.Selected) &&
           F.Bool(T.KeepSelected) && F.Int(T.Radius) && F.Bool(T.OwnerFlag1) && F.Bool(T.OwnerFlag2) && F.Int(T.Id);
  }
  // Into its place; false for one outside the grid. Placed counts the
  // places filled for the first time.
  bool Place(TMeshText& M, size_t& Placed) {
    if (Column < 0 || Row < 0 || Column > M.XDiv || Row > M.YDiv) return false;
    TMeshTagLine& place =
        M.Tags[static_cast<size_t>(Row) * static_cast<size_t>(M.XDiv + 1) + static_cast<size_t>(Column)];
    if (!place.Present) ++Placed;
    place = T;
    place.Present = true;
    return true;
  }
};

// The fields of a connector line, likewise.
struct TConnectorFields {
  int32_t K = 0;
  TMeshConnectorLine C;
  template <class TReader>
  bool operator()(TReader& F) {
    return F.Int(K) && F.Int(C.Width) && F.Single(C.Weight) && F.Int(C.Kind);
  }
  bool Place(TMeshText& M, size_t& Placed) {
    if (K < 0 || static_cast<size_t>(K) >= M.Connectors.size()) return false;
    TMeshConnectorLine& place = M.Connectors[static_cast<size_t>(K)];
    if (!place.Present) ++Placed;
    // Field by field: the line's fields were just stored one by one, and a
    // copy of the whole would wait for them.
    place.Present = true;
    place.Width = C.Width;
    place.Weight = C.Weight;
    place.Kind = C.Kind;
    return true;
  }
};

// The next line of a section into its place (TTagFields or
// TConnectorFields): straight from the text when it is written as the
// writer writes it, else through ReadFields. False when no line is left; a
// line that does not read, or whose place is not in the grid, is a fault.
// Watch sees each line that is not read straight (a section's name never
// is).
template <class TLineFields, class TLines>
bool ReadSectionLine(TLines& Lines, TMeshText& M, size_t& Placed, TSection& Watch) {
  TLineFields fields;
  TWrittenFields written(Lines.Rest());
  if (fields(written) && written.Done()) {
    Lines.Pass(written.Length());
  } else {
    std::string_view line;
    if (!Lines.Next(line)) return false;
    Watch.See(line, Lines, false);
    fields = TLineFields{};
    if (!ReadFields(line, fields)) {
      ++M.Faults;
      return true;
    }
  }
  if (!fields.Place(M, Placed)) ++M.Faults;
  return true;
}

bool ReadDivision(const TKeyValue& Key, int32_t& V) {
  return Key.Found && QueldeLow::TryStrToInt(Key.Value, V) && V >= 1 && V <= MaxDivisions;
}

// Reads the mesh file's lines from Lines (TListLines or TTextLines).
template <class TLines>
void ParseLines(TLines& Lines, TMeshText& M) {
  M = TMeshText{};
  // One walk to the first line of each key and of "MeshData" (and of
  // "Connector" where it comes first); it ends once they are found, which
  // in a file as written is at "MeshData". The tag lines that follow are
  // looked at once, as they are read: the first "Connector" is sought
  // among them, and after them only when they hold none.
  TKeyValue drafter{"drafter"}, xdiv{"xdiv"}, ydiv{"ydiv"}, name{"name"};
  TKeyValue* const keys[] = {&drafter, &xdiv, &ydiv, &name};
  size_t keysLeft = std::size(keys);
  TSection data{"MeshData"}, conn{"Connector"};
  std::string_view line;
  for (bool first = true; (keysLeft > 0 || !data.Found) && Lines.Next(line); first = false) {
    data.See(line, Lines, first);
    conn.See(line, Lines, first);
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
  if (data.Opens()) {
    Lines.SeekAfter(data.Mark);
    size_t n = 0;
    while (n < M.Tags.size() && ReadSectionLine<TTagFields>(Lines, M, tags, conn)) ++n;
  }
  // Every line up to here has been looked at (the walk's, then the tag
  // lines, or the walk's alone).
  while (!conn.Found && Lines.Next(line)) conn.See(line, Lines, false);
  if (conn.Opens()) {
    Lines.SeekAfter(conn.Mark);
    size_t n = 0;
    while (n < M.Connectors.size() && ReadSectionLine<TConnectorFields>(Lines, M, connectors, conn)) ++n;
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
