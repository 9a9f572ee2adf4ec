#pragma once
// The tree a browser builds from an HTML file, printed by
// tests/support/html_tree.py (html5lib, the browsers' parsing algorithm):
// lines "E <depth> <tag>", "A <name>=<value>" and "T <text>".

#include <string>
#include <vector>

namespace HtmlTree {

// The lines for File; a failure of the parser is reported to the test.
std::vector<std::string> Parse(const std::string& File);

} // namespace HtmlTree
