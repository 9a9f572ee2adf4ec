#pragma once
// A small XML document over pugixml, for the picture graph a folder publishes
// and the graphs a mirror reads from servers it does not control.
//
// Writing: NewDocument gives the declaration (version "1.0", encoding
// "UTF-8"); elements, attributes and texts are added in order; XmlText
// indents by two blanks per level, lines ending in LF. Everything written is
// well-formed XML 1.0 that any reader takes: element and attribute names must
// be XML names without a colon (IsName; std::invalid_argument otherwise), and
// texts and attribute values are made well formed on the way in (ill-formed
// UTF-8 and characters XML does not allow, such as control characters other
// than tab, LF and CR, become U+FFFD).
//
// Reading: LoadFromText refuses a text past MaxTextBytes before parsing, then
// parses with pugixml's defaults: a DTD is skipped, never read; no entity
// beyond XML's own five and character references is expanded; nothing is
// fetched. A text that does not parse, or holds more than one root element,
// leaves an empty document (text beside the root element is ignored). Every text
// read back (names, attribute values, texts) is well-formed UTF-8; an absent
// attribute reads as empty text. As in any XML reader, CR LF and a lone CR
// in a text read as LF, and a text of white space alone reads as empty.
//
// TXmlNode is a light handle into its document, valid until the document
// is loaded anew, emptied or destroyed; a null handle reads as empty and
// has no children. One thread at a time per document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

class TXmlNode {
public:
  TXmlNode() = default;

  bool IsNull() const { return FNode == nullptr; }
  bool IsElement() const;
  // Text and CDATA sections read as text nodes.
  bool IsText() const;
  // The element's tag; empty for other nodes.
  std::string Name() const;
  // The attribute's value; empty when the element has no such attribute.
  std::string Attribute(std::string_view Name) const;
  // An element's text: its text and CDATA children joined, in order (the
  // text inside child elements is not included); a text node's own text.
  std::string Text() const;

  bool HasChildNodes() const;
  bool HasChildElements() const;
  // Child nodes in order (elements and texts; comments and processing
  // instructions are not read). FirstChild/NextSibling walk them without
  // building a list; both give a null node at the end.
  std::vector<TXmlNode> ChildNodes() const;
  TXmlNode FirstChild() const;
  TXmlNode NextSibling() const;
  // The first child element named Name; null when there is none.
  TXmlNode ChildElement(std::string_view Name) const;

  // Appends a child element (Name an XML name). Raises std::logic_error on a
  // node that is not an element.
  TXmlNode AddChild(std::string_view Name);
  // Sets (or replaces) an attribute (Name an XML name).
  void SetAttribute(std::string_view Name, std::string_view Value);
  // Replaces the element's text children by Text (none when Text is empty).
  void SetText(std::string_view Text);

  bool operator==(const TXmlNode& Other) const = default;

private:
  friend class TXmlDocument;
  explicit TXmlNode(pugi::xml_node_struct* Node) : FNode(Node) {}
  pugi::xml_node_struct* FNode = nullptr;
};

class TXmlDocument {
public:
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // Empties the document and gives it the declaration version "1.0",
  // encoding "UTF-8".
  void NewDocument();
  // Makes a new element named Name the document element, in place of any
  // former one (Name an XML name).
  TXmlNode SetDocumentElement(std::string_view Name);
  // The root element; null when there is none.
  TXmlNode DocumentElement() const;
  // The document as text: the declaration, then the elements indented by two
  // blanks per level; an element without content is written "<name />".
  std::string XmlText() const;

  // Replaces the document by the parse of Text. False, with the document
  // empty and the reason in Error when given, when Text is longer than
  // MaxTextBytes (refused without parsing), is not well-formed XML or has
  // more than one root element.
  bool LoadFromText(std::string_view Text, std::string* Error = nullptr);
  void Clear();

private:
  std::unique_ptr<pugi::xml_document> FDoc;
};

namespace XmlDocument {

// The longest text LoadFromText parses (64 MiB; 10,000 pictures make a graph
// of about 5 MB).
inline constexpr size_t MaxTextBytes = size_t{64} << 20;

// True when S is an XML name without a colon: a letter, "_" or a name
// character of the wider Unicode ranges first, then those, digits, "-", "."
// and the combining marks XML allows, in well-formed UTF-8.
bool IsName(std::string_view S);

// S as text that XML 1.0 allows: ill-formed UTF-8 sequences and characters
// outside XML's range (controls other than tab, LF and CR; U+FFFE, U+FFFF)
// become U+FFFD. Text that needs no change comes back as it is.
std::string XmlChars(std::string_view S);

} // namespace XmlDocument
