// The XML reader on any text (picture graphs from servers the program does
// not control): it never faults; a document it takes has one root element,
// every name and text it gives is well-formed UTF-8, and a copy of the
// document made through the writer reads back the same (but for XML's own
// line-end rule and its dropping of texts of white space alone). The walk keeps its own stack, as a reader of the
// program must: no recursion whose depth a file decides.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf8Text.h"
#include "platform/XmlDocument.h"

namespace {

bool Sound(const std::string& S) { return Utf8Text::IsValid(S); }

// Copies From's element children (down to a bounded depth) under To; names
// the writer refuses are left out. False when a text read is not well formed.
bool CopyTree(TXmlNode From, TXmlNode To) {
  struct Step {
    TXmlNode from, to;
    int depth;
  };
  std::vector<Step> stack{{From, To, 0}};
  while (!stack.empty()) {
    const Step s = stack.back();
    stack.pop_back();
    if (!Sound(s.from.Name()) || !Sound(s.from.Text()) || !Sound(s.from.Attribute("id"))) return false;
    TXmlNode to = s.to;
    to.SetAttribute("id", s.from.Attribute("id"));
    // A text of white space alone is not kept by the reader.
    const std::string text = s.from.Text();
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) to.SetText(text);
    if (s.depth >= 64) continue;
    for (TXmlNode c = s.from.FirstChild(); !c.IsNull(); c = c.NextSibling())
      if (c.IsElement() && XmlDocument::IsName(c.Name())) stack.push_back({c, to.AddChild(c.Name()), s.depth + 1});
  }
  return true;
}

// The document's copy as the writer writes it.
std::string WrittenCopy(const TXmlDocument& Doc) {
  const TXmlNode root = Doc.DocumentElement();
  TXmlDocument copy;
  copy.NewDocument();
  if (!CopyTree(root, copy.SetDocumentElement(root.Name()))) std::abort();
  return copy.XmlText();
}

// XML's line-end rule: a reader takes CR LF and a lone CR in a text as LF.
std::string LineEndsRead(const std::string& S) {
  std::string out;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] != '\r') {
      out += S[i];
    } else {
      out += '\n';
      if (i + 1 < S.size() && S[i + 1] == '\n') ++i;
    }
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  TXmlDocument doc;
  if (!doc.LoadFromText(text)) {
    if (!doc.DocumentElement().IsNull()) std::abort();
    return 0;
  }
  const TXmlNode root = doc.DocumentElement();
  if (root.IsNull() || !root.IsElement()) std::abort();
  if (!XmlDocument::IsName(root.Name())) return 0;

  const std::string written = WrittenCopy(doc);
  TXmlDocument back;
  if (!back.LoadFromText(written) || WrittenCopy(back) != LineEndsRead(written)) std::abort();
  return 0;
}
