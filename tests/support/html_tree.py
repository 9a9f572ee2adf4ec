"""Prints the tree a browser builds from an HTML file (html5lib follows the
browsers' parsing algorithm), one node a line:
  E <depth> <tag>          an element
  A <name>=<value>         each of its attributes, sorted by name
  T <text>                 a text node (line breaks as \\n)
The tests compare what became elements and attributes with what the page
meant to hold."""
import sys

try:
    import html5lib
except ImportError:  # Debian's package, when another Python runs this
    sys.path.append("/usr/lib/python3/dist-packages")
    import html5lib


def text(s):
    return s.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def main():
    with open(sys.argv[1], "rb") as f:
        doc = html5lib.parse(f.read(), treebuilder="etree", namespaceHTMLElements=False,
                             transport_encoding="utf-8")
    out = []
    stack = [(doc, 0)]
    while stack:
        node, depth = stack.pop()
        if isinstance(node, str):
            if node.strip():
                out.append("T " + text(node))
            continue
        tag = node.tag if isinstance(node.tag, str) else "#comment"
        out.append("E %d %s" % (depth, tag))
        for k in sorted(node.attrib):
            out.append("A %s=%s" % (k, text(node.attrib[k])))
        children = []
        if node.text:
            children.append(node.text)
        for c in node:
            children.append(c)
            if c.tail:
                children.append(c.tail)
        for c in reversed(children):
            stack.append((c, depth + 1))
    sys.stdout.write("\n".join(out) + "\n")


main()
