#pragma once
// The walk shared by the draw list and the tree bounds: from First on
// through First's following siblings, into the children of every item that
// Visit lets in, each subtree before the next sibling. A loop with a stack
// of one value per open level, so a deep tree costs memory, not call stack.
//
// Visit(Item, Up, Self) gets the value of Item's parent level (Up), sets
// Item's own value (Self) and answers whether to go into Item's children,
// who then get Self as their Up.

#include <vector>

#include "items/QueldaTree.h"

namespace QueldaWalk {

template <class TItem, class TValue, class FVisit>
void VisibleWalk(TItem* First, TValue Up, FVisit&& Visit) {
  const TQuelda* level = First->Parent();
  std::vector<TValue> ups;
  TItem* q = First;
  while (q) {
    TValue self = Up;
    if (Visit(q, Up, self) && q->FirstChild()) {
      ups.push_back(Up);
      Up = self;
      q = q->FirstChild();
      continue;
    }
    while (q && !q->NextSibling()) {
      if (q->Parent() == level || ups.empty()) {
        q = nullptr;
        break;
      }
      q = q->Parent();
      Up = ups.back();
      ups.pop_back();
    }
    if (q) q = q->NextSibling();
  }
}

} // namespace QueldaWalk
