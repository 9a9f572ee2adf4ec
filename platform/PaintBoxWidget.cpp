// The Qt paint box window, its host, its tablet source and the control host
// (see platform/PaintBoxWidget.h).

#include "platform/PaintBoxWidget.h"

#include <QEnterEvent>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <QTabletEvent>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>
#include <QWidget>
#include <QtGlobal>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/PixelRows.h"

namespace PaintBoxWidget {

namespace {

constexpr int RepeatIntervalMs = 10;
// Packets wait only until the mouse event that follows them; a queue that
// nobody drains keeps the newest ones.
constexpr size_t MaxQueuedPackets = 1024;

class TQtTabletSource final : public ITabletSource {
public:
  bool Available() const override { return true; }
  void SetEnabled(bool On) override {
    FEnabled = On;
    if (!On) FQueue.clear();
  }
  bool TakePacket(TTabletPacket& Packet) override {
    if (FQueue.empty()) return false;
    Packet = FQueue.front();
    FQueue.pop_front();
    return true;
  }
  void Queue(const TTabletPacket& Packet) {
    if (!FEnabled) return;
    if (FQueue.size() >= MaxQueuedPackets) FQueue.pop_front();
    FQueue.push_back(Packet);
  }

private:
  bool FEnabled = false;
  std::deque<TTabletPacket> FQueue;
};

uint8_t ShiftOf(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons) {
  using namespace PointerInput;
  uint8_t s = 0;
  if (Keys & Qt::ShiftModifier) s |= ssShift;
  if (Keys & Qt::AltModifier) s |= ssAlt;
  if (Keys & Qt::ControlModifier) s |= ssCtrl;
  if (Buttons & Qt::LeftButton) s |= ssLeft;
  if (Buttons & Qt::RightButton) s |= ssRight;
  if (Buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TMouseButton ButtonOf(Qt::MouseButton Button) {
  switch (Button) {
    case Qt::NoButton: return TMouseButton::None;
    case Qt::LeftButton: return TMouseButton::Left;
    case Qt::RightButton: return TMouseButton::Right;
    case Qt::MiddleButton: return TMouseButton::Middle;
    default: return TMouseButton::Other;
  }
}

class TQtPaintBoxHost;

class TBoxWindow final : public QWidget {
public:
  TBoxWindow(QWidget* Parent, TQtPaintBoxHost* Host);
  // The host goes: no more calls to it, no more frame.
  void Detach();
  bool Busy() const { return FBusy > 0; }
  void SetFrame(const TFrameView& Frame) {
    FFrame = Frame;
    update();
  }
  void SetRepeat(bool On) {
    if (On)
      FTimer.start(RepeatIntervalMs);
    else
      FTimer.stop();
  }
  void AlignToParent();
  bool Aligned() const { return FAligned; }
  void Realign() {
    if (FAligned && parentWidget()) setGeometry(parentWidget()->rect());
  }
  int32_t DeviceWidth() const { return static_cast<int32_t>(std::lround(width() * devicePixelRatioF())); }
  int32_t DeviceHeight() const { return static_cast<int32_t>(std::lround(height() * devicePixelRatioF())); }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override { Mouse(Event, TPointerKind::Press, 0, "mouse press"); }
  void mouseDoubleClickEvent(QMouseEvent* Event) override {
    Mouse(Event, TPointerKind::Press, PointerInput::ssDouble, "double click");
  }
  void mouseMoveEvent(QMouseEvent* Event) override { Mouse(Event, TPointerKind::Move, 0, "mouse move"); }
  void mouseReleaseEvent(QMouseEvent* Event) override { Mouse(Event, TPointerKind::Release, 0, "mouse release"); }
  void wheelEvent(QWheelEvent* Event) override;
  void tabletEvent(QTabletEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  IPaintBoxListener* Listener() const;
  // Calls the listener with nothing raised past this window.
  template <typename F>
  void Deliver(const char* Where, F&& Call);
  void Mouse(QMouseEvent* Event, TPointerKind Kind, uint8_t Extra, const char* Where);
  // Widens the frame's rows straight onto the image the painter draws on,
  // when that is a 32-bit image the frame maps onto pixel for pixel at a
  // whole-pixel offset (Qt's raster backing store, as a rule): one pass,
  // clipped as Qt clips this paint. False, with nothing drawn, otherwise.
  bool WidenOnto(QPainter& Painter) const;
  // The frame's part of Area (logical pixels) through QPainter::drawImage.
  void DrawFrame(QPainter& Painter, const QRect& Area) const;

  TQtPaintBoxHost* FHost = nullptr;
  TFrameView FFrame;
  QTimer FTimer;
  int FBusy = 0;
  bool FAligned = false;
};

class TQtPaintBoxHost final : public IPaintBoxHost {
public:
  explicit TQtPaintBoxHost(QWidget* Parent, bool MakeWindow = true) {
    if (MakeWindow) FWindow = new TBoxWindow(Parent, this);
  }
  ~TQtPaintBoxHost() override {
    TBoxWindow* w = FWindow;
    if (!w) return;
    w->Detach();
    // A window that is still inside one of its own event handlers (the
    // listener freed the box from there) goes once the handler is done.
    if (w->Busy()) {
      w->hide();
      w->deleteLater();
    } else {
      delete w;
    }
  }
  IPaintBoxListener* Listener() const { return FListener; }
  TQtTabletSource& Tablet() { return FTablet; }

  // A window on a parent shows itself once it has a listener, as a paint
  // box shows on its form (a top-level window waits for the caller's show).
  void SetListener(IPaintBoxListener* Listener) override {
    FListener = Listener;
    TBoxWindow* w = FWindow;
    if (Listener && w && w->parentWidget() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
  }
  void SetFrame(const TFrameView& Frame) override {
    if (FWindow) FWindow->SetFrame(Frame);
  }
  void UpdateRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) override {
    TBoxWindow* w = FWindow;
    if (!w || Right < Left || Bottom < Top) return;
    const double r = w->devicePixelRatioF();
    if (r == 1.0) {
      w->update(Left, Top, Right - Left + 1, Bottom - Top + 1);
      return;
    }
    const int l = static_cast<int>(std::floor(Left / r)), t = static_cast<int>(std::floor(Top / r));
    const int rt = static_cast<int>(std::ceil((Right + 1.0) / r)), b = static_cast<int>(std::ceil((Bottom + 1.0) / r));
    w->update(l, t, rt - l, b - t);
  }
  int32_t Width() const override { return FWindow ? FWindow->DeviceWidth() : 0; }
  int32_t Height() const override { return FWindow ? FWindow->DeviceHeight() : 0; }
  void SetBoxSize(int32_t W, int32_t H) override {
    TBoxWindow* w = FWindow;
    if (!w || w->Aligned() || W < 0 || H < 0) return;
    const double r = w->devicePixelRatioF();
    w->resize(static_cast<int>(std::lround(W / r)), static_cast<int>(std::lround(H / r)));
  }
  void AlignToClient() override {
    if (FWindow) FWindow->AlignToParent();
  }
  void SetRepeatTimer(bool On) override {
    if (FWindow) FWindow->SetRepeat(On);
  }
  bool ScreenOrigin(double& X, double& Y) const override {
    TBoxWindow* w = FWindow;
    if (!w) return false;
    const double r = w->devicePixelRatioF();
    const QPointF o = w->mapToGlobal(QPointF(0, 0));
    X = o.x() * r;
    Y = o.y() * r;
    return true;
  }
  bool ClientToDesktop(double X, double Y, double& DX, double& DY) const override {
    TBoxWindow* w = FWindow;
    if (!w) return false;
    const double r = w->devicePixelRatioF();
    const QPointF g = w->mapToGlobal(QPointF(X / r, Y / r));
    DX = g.x();
    DY = g.y();
    return true;
  }
  ITabletSource* TabletSource() override { return &FTablet; }

private:
  QPointer<TBoxWindow> FWindow;
  IPaintBoxListener* FListener = nullptr;
  TQtTabletSource FTablet;
};

TBoxWindow::TBoxWindow(QWidget* Parent, TQtPaintBoxHost* Host) : QWidget(Parent), FHost(Host), FTimer(this) {
  setObjectName(QString::fromLatin1(ObjectName));
  setMouseTracking(true);
  setAttribute(Qt::WA_TabletTracking);
  // Every pixel is drawn from the frame or filled: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Right presses and releases come here as mouse events; the items decide
  // about menus.
  setContextMenuPolicy(Qt::PreventContextMenu);
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
    Deliver("repeat tick", [](IPaintBoxListener& L) { L.RepeatTick(); });
  });
}

void TBoxWindow::Detach() {
  FHost = nullptr;
  FFrame = TFrameView{};
  FTimer.stop();
}

IPaintBoxListener* TBoxWindow::Listener() const { return FHost ? FHost->Listener() : nullptr; }

template <typename F>
void TBoxWindow::Deliver(const char* Where, F&& Call) {
  IPaintBoxListener* listener = Listener();
  if (!listener) return;
  ++FBusy;
  const char* fault = nullptr;
  std::string what;
  try {
    Call(*listener);
  } catch (const std::exception& e) {
    fault = Where;
    what = e.what();
  } catch (...) {
    fault = Where;
    what = "unknown error";
  }
  --FBusy;
  if (!fault) return;
  // The listener may have gone with the fault; then Qt's log hears of it.
  if (IPaintBoxListener* now = Listener())
    now->Fault(fault, what);
  else
    qWarning("paint box: %s: %s", fault, what.c_str());
}

void TBoxWindow::AlignToParent() {
  if (FAligned) return;
  FAligned = true;
  if (QWidget* p = parentWidget()) {
    p->installEventFilter(this);
    setGeometry(p->rect());
  }
}

bool TBoxWindow::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == parentWidget() && Event->type() == QEvent::Resize) Realign();
  return false;
}

void TBoxWindow::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  const QRect area = Event->rect();
  QRect covered;  // logical pixels the frame covers
  if (FFrame.Bits && FFrame.Width > 0 && FFrame.Height > 0) {
    const double r = devicePixelRatioF();
    covered = r == 1.0 ? QRect(0, 0, FFrame.Width, FFrame.Height)
                       : QRect(0, 0, static_cast<int>(std::floor(FFrame.Width / r)),
                               static_cast<int>(std::floor(FFrame.Height / r)));
    if (!WidenOnto(painter)) DrawFrame(painter, area);
  }
  const QRegion rest = QRegion(area).subtracted(QRegion(covered));
  for (const QRect& q : rest) painter.fillRect(q, palette().window());
}

bool TBoxWindow::WidenOnto(QPainter& Painter) const {
  QPaintEngine* engine = Painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || Painter.hasClipping() || Painter.opacity() != 1.0 ||
      Painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* target = static_cast<QImage*>(device);
  const QImage::Format format = target->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied)
    return false;
  // Another holder of the pixels would be written to as well.
  if (!target->isDetached()) return false;
  // One frame pixel a device pixel: the logical pixels scale by the ratio
  // the frame is kept at, and the offset is whole.
  const QTransform& t = Painter.deviceTransform();
  const double r = devicePixelRatioF();
  if (t.type() > QTransform::TxScale || t.m11() != r || t.m22() != r) return false;
  constexpr double MaxOffset = 1 << 24;
  if (t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) || std::abs(t.dx()) > MaxOffset ||
      std::abs(t.dy()) > MaxOffset)
    return false;
  // What Qt lets this paint touch, in the target's pixels (the event's
  // region less what lies under other widgets).
  const QRegion clip = engine->systemClip();
  if (clip.isEmpty()) return false;
  const QPoint at(static_cast<int>(t.dx()), static_cast<int>(t.dy()));  // where frame pixel (0, 0) lands
  const QRect onTarget = QRect(at, QSize(FFrame.Width, FFrame.Height)) & target->rect();
  uchar* bits = target->bits();
  const qsizetype stride = target->bytesPerLine();
  for (const QRect& q : clip) {
    const QRect a = q & onTarget;
    if (a.isEmpty()) continue;
    const size_t pixels = static_cast<size_t>(a.width());
    for (int y = a.top(); y <= a.bottom(); ++y) {
      const uint8_t* s =
          FFrame.Bits + static_cast<size_t>(y - at.y()) * FFrame.RowBytes + static_cast<size_t>(a.left() - at.x()) * 3;
      PixelRows::ExpandBgrToBgrx(s, bits + y * stride + qsizetype{a.left()} * 4, pixels);
    }
  }
  return true;
}

void TBoxWindow::DrawFrame(QPainter& Painter, const QRect& Area) const {
  // A read-only image over the box's memory (Qt converts as it draws).
  const QImage image(FFrame.Bits, FFrame.Width, FFrame.Height, static_cast<qsizetype>(FFrame.RowBytes),
                     QImage::Format_BGR888);
  const double r = devicePixelRatioF();
  if (r == 1.0) {
    const QRect src = Area & image.rect();
    if (!src.isEmpty()) Painter.drawImage(src.topLeft(), image, src);
    return;
  }
  const int l = static_cast<int>(std::floor(Area.left() * r)), t = static_cast<int>(std::floor(Area.top() * r));
  const int rt = static_cast<int>(std::ceil((Area.right() + 1) * r));
  const int b = static_cast<int>(std::ceil((Area.bottom() + 1) * r));
  const QRect src = QRect(l, t, rt - l, b - t) & image.rect();
  if (!src.isEmpty())
    Painter.drawImage(QRectF(src.x() / r, src.y() / r, src.width() / r, src.height() / r), image, QRectF(src));
}

void TBoxWindow::Mouse(QMouseEvent* Event, TPointerKind Kind, uint8_t Extra, const char* Where) {
  const double r = devicePixelRatioF();
  TPointerEvent e;
  e.Kind = Kind;
  e.Button = Kind == TPointerKind::Move ? TMouseButton::None : ButtonOf(Event->button());
  e.X = Event->position().x() * r;
  e.Y = Event->position().y() * r;
  e.Shift = static_cast<uint8_t>(ShiftOf(Event->modifiers(), Event->buttons()) | Extra);
  e.Time = static_cast<int64_t>(Event->timestamp());
  Event->accept();
  Deliver(Where, [&e](IPaintBoxListener& L) { L.PointerEvent(e); });
}

void TBoxWindow::wheelEvent(QWheelEvent* Event) {
  const double r = devicePixelRatioF();
  TPointerEvent e;
  e.Kind = TPointerKind::Wheel;
  e.X = Event->position().x() * r;
  e.Y = Event->position().y() * r;
  e.Shift = ShiftOf(Event->modifiers(), Event->buttons());
  e.Time = static_cast<int64_t>(Event->timestamp());
  e.WheelX = Event->angleDelta().x();
  e.WheelY = Event->angleDelta().y();
  Event->accept();
  Deliver("wheel", [&e](IPaintBoxListener& L) { L.PointerEvent(e); });
}

void TBoxWindow::tabletEvent(QTabletEvent* Event) {
  if (FHost) {
    const double r = devicePixelRatioF();
    TTabletPacket p;
    p.X = Event->globalPosition().x() * r;
    p.Y = Event->globalPosition().y() * r;
    p.Pressure = Event->pressure();
    p.PressureMin = 0;
    p.PressureMax = 1;
    p.Time = static_cast<int64_t>(Event->timestamp());
    FHost->Tablet().Queue(p);
  }
  // Unaccepted, so that Qt sends the mouse event the box handles.
  Event->ignore();
}

void TBoxWindow::enterEvent(QEnterEvent*) {
  Deliver("mouse enter", [](IPaintBoxListener& L) { L.PointerEnter(); });
}

void TBoxWindow::leaveEvent(QEvent*) {
  Deliver("mouse leave", [](IPaintBoxListener& L) { L.PointerLeave(); });
}

void TBoxWindow::resizeEvent(QResizeEvent*) {
  const int32_t w = DeviceWidth(), h = DeviceHeight();
  Deliver("resize", [w, h](IPaintBoxListener& L) { L.Resized(w, h); });
}

void TBoxWindow::showEvent(QShowEvent*) {
  Deliver("show", [](IPaintBoxListener& L) { L.Shown(); });
}

// Watches the control's resizing: the aligned boxes take its new size first,
// then the handler runs.
class TResizeWatch final : public QObject {
public:
  explicit TResizeWatch(QWidget* Control) : QObject(Control) { Control->installEventFilter(this); }
  std::function<void()> OnResized;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != parent() || Event->type() != QEvent::Resize) return false;
    std::vector<QPointer<QObject>> children;
    for (QObject* c : parent()->children()) children.emplace_back(c);
    for (const QPointer<QObject>& c : children)
      if (auto* box = dynamic_cast<TBoxWindow*>(c.data())) box->Realign();
    if (!OnResized) return false;
    const std::function<void()> handler = OnResized;  // it may replace itself
    try {
      handler();
    } catch (const std::exception& e) {
      qWarning("control resize: %s", e.what());
    } catch (...) {
      qWarning("control resize: unknown error");
    }
    return false;
  }
};

class TQtControlHost final : public IControlHost {
public:
  explicit TQtControlHost(QWidget* Control) : FControl(Control) {
    if (Control) FWatch = new TResizeWatch(Control);
  }
  ~TQtControlHost() override { delete FWatch.data(); }
  std::unique_ptr<IPaintBoxHost> NewPaintBox() override {
    QWidget* c = FControl;
    return std::make_unique<TQtPaintBoxHost>(c, c != nullptr);
  }
  void SetOnResized(std::function<void()> Handler) override {
    if (FWatch) FWatch->OnResized = std::move(Handler);
  }
  bool IsVisible() const override { return FControl && FControl->isVisible(); }

private:
  QPointer<QWidget> FControl;
  QPointer<TResizeWatch> FWatch;
};

} // namespace

std::unique_ptr<IControlHost> MakeControlHost(QWidget* Control) { return std::make_unique<TQtControlHost>(Control); }

std::unique_ptr<IPaintBoxHost> MakePaintBox(QWidget* Parent) { return std::make_unique<TQtPaintBoxHost>(Parent); }

} // namespace PaintBoxWidget
