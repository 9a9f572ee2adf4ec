/*
 * Builds, reads and prints a small XML tree held by pugixml, keeping the text well formed on both
 * sides. On the way in, names must pass IsName and values go through SetXmlValue, which replaces
 * what XML does not allow; on the way out, names and texts go through ReadText. A node handle is a
 * bare pointer into the tree that FDoc owns, wrapped again as a pugi::xml_node where it is used,
 * so it is dead once its node is removed or the tree is reset. LoadFromText ends with either a
 * tree of one root or an empty one.
 */
#include "platform/XmlDocument.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "platform/Utf8Text.h"

namespace XmlDocument {

namespace {

bool InRange(uint32_t C, uint32_t Lo, uint32_t Hi) { return C >= Lo && C <= Hi; }

// The first character of a name. The colon that XML itself allows is left out, and the gaps at
// 0xD7 and 0xF7 keep out the multiplication and division signs.
bool IsNameStart(uint32_t C) {
  if (C < 0x80) return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
  return InRange(C, 0xC0, 0xD6) || InRange(C, 0xD8, 0xF6) || InRange(C, 0xF8, 0x2FF) ||
         InRange(C, 0x370, 0x37D) || InRange(C, 0x37F, 0x1FFF) || InRange(C, 0x200C, 0x200D) ||
         InRange(C, 0x2070, 0x218F) || InRange(C, 0x2C00, 0x2FEF) || InRange(C, 0x3001, 0xD7FF) ||
         InRange(C, 0xF900, 0xFDCF) || InRange(C, 0xFDF0, 0xFFFD) || InRange(C, 0x10000, 0xEFFFF);
}

// Digits, "-" and "." count only after the first character, so "a-1" is a name and "1a" is not.
bool IsNameChar(uint32_t C) {
  if (IsNameStart(C)) return true;
  if (C < 0x80) return (C >= '0' && C <= '9') || C == '-' || C == '.';
  return C == 0xB7 || InRange(C, 0x300, 0x36F) || InRange(C, 0x203F, 0x2040);
}

// Whether XML 1.0 allows the character (surrogates cannot come from
// well-formed UTF-8).
bool IsXmlChar(uint32_t C) { return C >= 0x20 ? C != 0xFFFE && C != 0xFFFF : C == 0x9 || C == 0xA || C == 0xD; }

// The length of S's longest start that XML allows as it is.
size_t XmlCharsPrefix(std::string_view S) {
  size_t i = 0, bad = 0;
  while (i < S.size()) {
    const auto b = static_cast<unsigned char>(S[i]);
    if (b >= 0x20 && b < 0x80) {
      ++i;
      continue;
    }
    const size_t len = Utf8Text::SequenceLength(S, i, bad);
    if (len == 0 || !IsXmlChar(Utf8Text::CodePoint(S, i, len))) break;
    i += len;
  }
  return i;
}

} // namespace

bool IsName(std::string_view S) {
  if (S.empty()) return false;
  size_t i = 0, bad = 0;
  while (i < S.size()) {
    // A length of 0 means ill-formed UTF-8. NUL is no name character either, so a name that passes
    // is not cut short when it is later handed to pugixml as a C string.
    const size_t len = Utf8Text::SequenceLength(S, i, bad);
    if (len == 0) return false;
    const uint32_t c = Utf8Text::CodePoint(S, i, len);
    if (i == 0 ? !IsNameStart(c) : !IsNameChar(c)) return false;
    i += len;
  }
  return true;
}

std::string XmlChars(std::string_view S) {
  // Most texts need nothing: find the first place that does.
  size_t i = XmlCharsPrefix(S);
  if (i == S.size()) return std::string(S);
  size_t bad = 0;
  std::string out(S.substr(0, i));
  out.reserve(S.size() + 8);
  while (i < S.size()) {
    const size_t len = Utf8Text::SequenceLength(S, i, bad);
    if (len > 0 && IsXmlChar(Utf8Text::CodePoint(S, i, len))) {
      out.append(S.substr(i, len));
      i += len;
    } else {
      // One mark stands for a whole character or ill-formed sequence: "a", the control byte 1 and
      // "b" come out as five bytes, three of them U+FFFD.
      out += "\xEF\xBF\xBD";
      // For an ill-formed sequence bad holds the number of bytes to skip; it must be at least 1,
      // or the loop would not advance.
      i += len > 0 ? len : bad;
    }
  }
  return out;
}

} // namespace XmlDocument

namespace {

pugi::xml_node Node(pugi::xml_node_struct* N) { return pugi::xml_node(N); }

// Text as it came from a parse, made well-formed UTF-8.
std::string ReadText(const char* P) {
  // A string_view must not be built from a null pointer, so null reads as empty.
  std::string_view s(P ? P : "");
  return Utf8Text::IsValid(s) ? std::string(s) : Utf8Text::Valid(s);
}

bool IsTextType(pugi::xml_node_type T) { return T == pugi::node_pcdata || T == pugi::node_cdata; }

// The nodes a reader sees: elements and texts.
bool IsListed(pugi::xml_node N) { return N.type() == pugi::node_element || IsTextType(N.type()); }

void RequireName(std::string_view Name) {
  if (!XmlDocument::IsName(Name))
    throw std::invalid_argument("not an XML name: \"" + XmlDocument::XmlChars(Name) + "\"");
}

// A null handle has the type node_null, so it raises here as well, before anything is changed.
pugi::xml_node RequireElement(pugi::xml_node_struct* N) {
  pugi::xml_node node = Node(N);
  if (node.type() != pugi::node_element) throw std::logic_error("XML: not an element");
  return node;
}

// Sets Target's value to Value made well formed, without a copy when it
// needs no change.
template <typename T>
void SetXmlValue(T Target, std::string_view Value) {
  if (XmlDocument::XmlCharsPrefix(Value) == Value.size()) {
    Target.set_value(Value.data(), Value.size());
  } else {
    const std::string fixed = XmlDocument::XmlChars(Value);
    Target.set_value(fixed.data(), fixed.size());
  }
}

// Collects what pugixml's save hands over in pieces. The target string is held by reference and
// must outlive the writer.
class TStringWriter : public pugi::xml_writer {
public:
  explicit TStringWriter(std::string& Out) : FOut(Out) {}
  void write(const void* Data, size_t Size) override { FOut.append(static_cast<const char*>(Data), Size); }

private:
  std::string& FOut;
};

} // namespace

// ---- TXmlNode ------------------------------------------------------------------

bool TXmlNode::IsElement() const { return Node(FNode).type() == pugi::node_element; }

bool TXmlNode::IsText() const { return IsTextType(Node(FNode).type()); }

std::string TXmlNode::Name() const { return IsElement() ? ReadText(Node(FNode).name()) : std::string(); }

std::string TXmlNode::Attribute(std::string_view Name) const {
  if (!IsElement()) return std::string();
  // pugixml looks attributes up by a NUL-ended name.
  const std::string name(Name);
  return ReadText(Node(FNode).attribute(name.c_str()).value());
}

// Looks at direct children only: with the children text "x", an element holding "y", and text "z",
// the result is "xz".
std::string TXmlNode::Text() const {
  const pugi::xml_node node = Node(FNode);
  if (IsTextType(node.type())) return ReadText(node.value());
  if (node.type() != pugi::node_element) return std::string();
  // Mostly one text child, read as it is; several are joined.
  pugi::xml_node first = node.first_child();
  while (first && !IsTextType(first.type())) first = first.next_sibling();
  if (!first) return std::string();
  pugi::xml_node next = first.next_sibling();
  while (next && !IsTextType(next.type())) next = next.next_sibling();
  if (!next) return ReadText(first.value());
  std::string text;
  for (pugi::xml_node c = first; c; c = c.next_sibling())
    if (IsTextType(c.type())) text += c.value();
  return ReadText(text.c_str());
}

bool TXmlNode::HasChildNodes() const { return !FirstChild().IsNull(); }

bool TXmlNode::HasChildElements() const {
  for (pugi::xml_node c = Node(FNode).first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

std::vector<TXmlNode> TXmlNode::ChildNodes() const {
  std::vector<TXmlNode> list;
  for (TXmlNode c = FirstChild(); !c.IsNull(); c = c.NextSibling()) list.push_back(c);
  return list;
}

TXmlNode TXmlNode::FirstChild() const {
  pugi::xml_node c = Node(FNode).first_child();
  while (c && !IsListed(c)) c = c.next_sibling();
  return TXmlNode(c.internal_object());
}

TXmlNode TXmlNode::NextSibling() const {
  pugi::xml_node c = Node(FNode).next_sibling();
  while (c && !IsListed(c)) c = c.next_sibling();
  return TXmlNode(c.internal_object());
}

TXmlNode TXmlNode::ChildElement(std::string_view Name) const {
  for (pugi::xml_node c = Node(FNode).first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::string_view(c.name()) == Name) return TXmlNode(c.internal_object());
  return TXmlNode();
}

TXmlNode TXmlNode::AddChild(std::string_view Name) {
  pugi::xml_node node = RequireElement(FNode);
  RequireName(Name);
  return TXmlNode(node.append_child(std::string(Name).c_str()).internal_object());
}

void TXmlNode::SetAttribute(std::string_view Name, std::string_view Value) {
  pugi::xml_node node = RequireElement(FNode);
  RequireName(Name);
  const std::string name(Name);
  // An existing attribute is set again instead of appending a second one, because XML does not
  // allow two attributes of one name in an element.
  pugi::xml_attribute a = node.attribute(name.c_str());
  if (!a) a = node.append_attribute(name.c_str());
  SetXmlValue(a, Value);
}

void TXmlNode::SetText(std::string_view Text) {
  pugi::xml_node node = RequireElement(FNode);
  for (pugi::xml_node c = node.first_child(); c;) {
    // The sibling is fetched first because remove_child destroys c.
    pugi::xml_node next = c.next_sibling();
    if (IsTextType(c.type())) node.remove_child(c);
    c = next;
  }
  // The new text goes after the child elements that stay, even if the old text stood before them.
  if (!Text.empty()) SetXmlValue(node.append_child(pugi::node_pcdata), Text);
}

// ---- TXmlDocument ------------------------------------------------------------------

TXmlDocument::TXmlDocument() : FDoc(std::make_unique<pugi::xml_document>()) {}

// Defined here because the header only forward-declares pugi::xml_document, and unique_ptr needs
// the full type to delete it.
TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::Clear() { FDoc->reset(); }

void TXmlDocument::NewDocument() {
  FDoc->reset();
  pugi::xml_node decl = FDoc->append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
}

TXmlNode TXmlDocument::SetDocumentElement(std::string_view Name) {
  RequireName(Name);
  // Removing the old root destroys its whole subtree, so handles into it must not be used
  // afterwards.
  if (pugi::xml_node old = FDoc->document_element()) FDoc->remove_child(old);
  return TXmlNode(FDoc->append_child(std::string(Name).c_str()).internal_object());
}

TXmlNode TXmlDocument::DocumentElement() const { return TXmlNode(FDoc->document_element().internal_object()); }

std::string TXmlDocument::XmlText() const {
  std::string text;
  TStringWriter writer(text);
  // A parse with the default flags drops the declaration; pugixml then writes one of its own here.
  FDoc->save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  return text;
}

bool TXmlDocument::LoadFromText(std::string_view Text, std::string* Error) {
  FDoc->reset();
  // The document is already empty here, so a refused text leaves nothing of the former one. A text
  // of exactly MaxTextBytes still passes.
  if (Text.size() > XmlDocument::MaxTextBytes) {
    if (Error) *Error = "XML text of " + std::to_string(Text.size()) + " bytes refused (more than 64 MiB)";
    return false;
  }
  const pugi::xml_parse_result result =
      FDoc->load_buffer(Text.data(), Text.size(), pugi::parse_default, pugi::encoding_auto);
  // A text without a root element fails here too.
  if (!result) {
    // pugixml keeps what it read before the fault: a cut text reads as nothing.
    FDoc->reset();
    if (Error) *Error = std::string("XML not well formed: ") + result.description() + " at byte " +
                        std::to_string(result.offset);
    return false;
  }
  // pugixml takes a second root element too.
  for (pugi::xml_node c = FDoc->document_element().next_sibling(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) {
      // The reset destroys the node c points to, so the loop must not go on after it.
      FDoc->reset();
      if (Error) *Error = "XML not well formed: more than one root element";
      return false;
    }
  return true;
}
