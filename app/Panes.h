#pragma once
// Panes: the small builders the windows share for their plain panes. A pane
// is a named widget filled with one colour; a bare layout has no margins
// and no spacing, so panes nest edge to edge as docks. The second size of
// a two-pane splitter is how wide (or high) its second pane stands, which
// the windows read to keep a dock's size between moves.

#include <QWidget>
#include <cstdint>

class QSplitter;

namespace Panes {

// A pane named Name on Parent, filled with Color (red in the lowest byte).
// It has no layout of its own.
QWidget* NewPane(QWidget* Parent, const char* Name, uint32_t Color);

// NewPane with a bare vertical layout: a dock for one pane, or a column.
QWidget* NewColumnPane(QWidget* Parent, const char* Name, uint32_t Color);

// A layout of type TLayout on W, without margins or spacing.
template <class TLayout>
TLayout* BareLayout(QWidget* W) {
  auto* l = new TLayout(W);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

// The size of the second pane of a two-pane splitter; 0 for any other
// count of panes.
int SecondSize(const QSplitter* Splitter);

} // namespace Panes
