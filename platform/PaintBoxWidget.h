#pragma once
// The Qt paint box window and control host (the interfaces of
// platform/PaintBoxHost.h).
//
// The window is a QWidget child of its parent, named "PaintBoxEx". It turns
// QMouseEvent (a double click is a press with the double bit), QWheelEvent
// and QTabletEvent into TPointerEvent and tablet packets, reports enter,
// leave, show and resize, runs the 10 ms repeat timer, and paints the box's
// frame (three bytes a pixel, in the box's own memory). Where the painter
// draws on a 32-bit image that the frame maps onto pixel for pixel (Qt's
// raster backing store, RGB32), the paint widens the rows of the paint
// event's region straight into that image in one pass. Anywhere else (a
// scaled painter, an image of another format, an offset between device
// pixels) it draws through QPainter::drawImage of a QImage over the frame's
// memory, Format_BGR888, which Qt 6.4 converts per pixel, far slower but
// the same pixels. Its paint event only draws: it never calls into the
// listener.
// While a button is held the window keeps the mouse (Qt's implicit grab). A
// window on a parent shows itself once it has a listener.
//
// Tablet events are queued on the window's tablet source (the point in the
// screen's device pixels, the pressure with its range 0..1) and left
// unaccepted, so Qt follows each with the mouse event that the box handles;
// the box then takes the first queued packet.
//
// Embedding (the application shell): make the control host from the widget
// that the view lives on and hand it to the view, which makes its paint box
// on it and aligns the box to the control:
//
//     auto view = std::make_unique<TQueldaView>(PaintBoxWidget::MakeControlHost(panel), 2);
//
// A QApplication must exist before the first window is made. The control and
// the box may be freed in either order: the hosts hold their widgets by
// QPointer, and a host freed while its window is handling an event lets the
// window go once the event is done.

#include <memory>

#include "platform/PaintBoxHost.h"

class QWidget;

namespace PaintBoxWidget {

// A control host over Control (not owned).
std::unique_ptr<IControlHost> MakeControlHost(QWidget* Control);
// A paint box window on Parent (nil: a top-level window).
std::unique_ptr<IPaintBoxHost> MakePaintBox(QWidget* Parent);

// The object name of every paint box window.
inline constexpr char ObjectName[] = "PaintBoxEx";

} // namespace PaintBoxWidget
