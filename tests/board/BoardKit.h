#pragma once
// Shared by the drawing-board tests: the kinds registered as at start-up,
// and a stand-in for the drawing board, a virtual view whose off-screen
// shows a tree of leaves and takes injected pointing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "board/SondalBoard.h"
#include "board/SondalLib.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgView.h"
#include "items/SimpleQuelde.h"

namespace BoardTest {

inline void RegisterKinds() {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  SondalLib::RegisterClasses();
}

// What a board offers leaves, in the simplest form: the leaves are the
// cels on the off-screen's mat.
template <class TBase>
class TBoardStandIn : public TBase, public ISondalBoard {
public:
  using TBase::TBase;
  TQldSondalCel* TopCel() override {
    TQldSondalCel* top = nullptr;
    for (TQuelda* q = this->Mat->FirstChild(); q; q = q->NextSibling())
      if (auto* c = dynamic_cast<TQldSondalCel*>(q); c && c->IsVisible()) top = c;
    return top;
  }
  TQldSondalCel* PlaceLeaf(TQueldaPtrOf<TQldSondalCel> Leaf) override {
    return this->Mat->AddChild(std::move(Leaf));
  }
  bool FindActiveControl(std::string_view, TQldSondalControl*& Control) override {
    Control = nullptr;
    return false;
  }
  // The off-screen's buffer as it stands after an update, at zoom 1.
  std::unique_ptr<TPixelMapRGB> SnapshotScreenRect(const TRect& R) override {
    if (!this->OffScreen || R.Right < R.Left || R.Bottom < R.Top) return nullptr;
    this->OffScreen->Update();
    auto map = std::make_unique<TPixelMapRGB>();
    map->SetSize(R.Right - R.Left + 1, R.Bottom - R.Top + 1);
    map->CopyRect(R.Left, R.Top, 0, 0, map->Width(), map->Height(), this->OffScreen->Buffer);
    ++Snapshots;
    return map;
  }
  int32_t Snapshots = 0;
};

} // namespace BoardTest
