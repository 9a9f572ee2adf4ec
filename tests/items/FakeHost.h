#pragma once
// Fakes of the paint box window and its tablet for the box, viewport and
// view tests: a window that records what it is asked (updates, frames, the
// repeat timer, sizes) and reports resizes as the real one does, a tablet
// source with a queue the test fills, and a control host that makes such
// windows and reports its own resizes.

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/QueldeGeometry.h"
#include "platform/PaintBoxHost.h"

class TFakeTablet final : public ITabletSource {
public:
  bool Available() const override { return Answers; }
  void SetEnabled(bool On) override {
    Enabled = On;
    EnableCalls.push_back(On);
    if (!On) Queue.clear();
  }
  bool TakePacket(TTabletPacket& Packet) override {
    if (Queue.empty()) return false;
    Packet = Queue.front();
    Queue.pop_front();
    ++Taken;
    return true;
  }
  // A packet at screen point (X, Y) with Pressure on Min..Max.
  void Put(double X, double Y, double Pressure, double Min = 0, double Max = 1) {
    TTabletPacket p;
    p.X = X;
    p.Y = Y;
    p.Pressure = Pressure;
    p.PressureMin = Min;
    p.PressureMax = Max;
    Queue.push_back(p);
  }

  bool Answers = true;
  bool Enabled = false;
  std::vector<bool> EnableCalls;
  std::deque<TTabletPacket> Queue;
  int Taken = 0;
};

class TFakeBoxHost final : public IPaintBoxHost {
public:
  TFakeBoxHost(int32_t W = 0, int32_t H = 0, TFakeTablet* Tablet = nullptr) : FW(W), FH(H), FTablet(Tablet) {}
  ~TFakeBoxHost() override {
    if (Gone) *Gone = true;
    if (Siblings) std::erase(*Siblings, this);
  }

  void SetListener(IPaintBoxListener* L) override { Listener = L; }
  void SetFrame(const TFrameView& F) override {
    Frame = F;
    ++FrameCalls;
  }
  void UpdateRect(int32_t L, int32_t T, int32_t R, int32_t B) override { Updates.push_back(TRect{L, T, R, B}); }
  int32_t Width() const override { return FW; }
  int32_t Height() const override { return FH; }
  void SetBoxSize(int32_t W, int32_t H) override {
    SizeRequests.push_back(TPoint{W, H});
    if (!Aligned) Resize(W, H);
  }
  // The control's size from now on (see TFakeControlHost).
  void AlignToClient() override {
    Aligned = true;
    if (Siblings && (FW != ControlW || FH != ControlH)) Resize(ControlW, ControlH);
  }
  void SetRepeatTimer(bool On) override { Repeat = On; }
  bool ScreenOrigin(double& X, double& Y) const override {
    X = OriginX;
    Y = OriginY;
    return true;
  }
  bool ClientToDesktop(double X, double Y, double& DX, double& DY) const override {
    DX = OriginX + X;
    DY = OriginY + Y;
    return true;
  }
  ITabletSource* TabletSource() override { return FTablet; }

  // The window takes a new size and says so, as Qt's resize event does.
  void Resize(int32_t W, int32_t H) {
    FW = W;
    FH = H;
    if (Listener) Listener->Resized(W, H);
  }

  IPaintBoxListener* Listener = nullptr;
  TFrameView Frame;
  int FrameCalls = 0;
  std::vector<TRect> Updates;
  std::vector<TPoint> SizeRequests;
  bool Aligned = false;
  bool Repeat = false;
  double OriginX = 0;
  double OriginY = 0;
  bool* Gone = nullptr;  // set true when the host is freed
  // The boxes of the control it was made on (it leaves the list when freed),
  // and the control's size.
  std::shared_ptr<std::vector<TFakeBoxHost*>> Siblings;
  int32_t ControlW = 0;
  int32_t ControlH = 0;

private:
  int32_t FW = 0;
  int32_t FH = 0;
  TFakeTablet* FTablet = nullptr;
};

// A control whose boxes are fake windows of its size.
class TFakeControlHost final : public IControlHost {
public:
  TFakeControlHost(int32_t W, int32_t H, TFakeTablet* Tablet = nullptr) : FW(W), FH(H), FTablet(Tablet) {}
  std::unique_ptr<IPaintBoxHost> NewPaintBox() override {
    auto box = std::make_unique<TFakeBoxHost>(FW, FH, FTablet);
    box->Siblings = Boxes;
    box->ControlW = FW;
    box->ControlH = FH;
    Boxes->push_back(box.get());
    return box;
  }
  void SetOnResized(std::function<void()> Handler) override { OnResized = std::move(Handler); }
  bool IsVisible() const override { return Visible; }
  // The control and its aligned boxes take a new size, then the handler.
  void Resize(int32_t W, int32_t H) {
    FW = W;
    FH = H;
    for (TFakeBoxHost* b : std::vector<TFakeBoxHost*>(*Boxes)) {
      b->ControlW = W;
      b->ControlH = H;
      if (b->Aligned) b->Resize(W, H);
    }
    if (OnResized) OnResized();
  }

  // The boxes alive, owned by the paint boxes made of them.
  std::shared_ptr<std::vector<TFakeBoxHost*>> Boxes = std::make_shared<std::vector<TFakeBoxHost*>>();
  std::function<void()> OnResized;
  bool Visible = true;

private:
  int32_t FW = 0;
  int32_t FH = 0;
  TFakeTablet* FTablet = nullptr;
};
