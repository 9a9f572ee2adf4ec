/*
 * Builds a frameless window that stays on top, with the view at the left, the tool column at the
 * right and a read-only memo below, and watches the application's keys for those that leave or
 * quit. FToolDockWidth holds the column's wanted width: dragging and SetToolDockWidth set it, and
 * each resize applies it again.
 */
#include "app/VDock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Panes.h"

TFolderViewSite::TFolderViewSite()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FolderViewSite");
  setWindowTitle(QStringLiteral("QUELDA"));
  auto* col = Panes::BareLayout<QVBoxLayout>(this);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setChildrenCollapsible(true);
  ViewDock = Panes::NewColumnPane(Splitter1, "ViewDock", 0xFFFFFF);
  Panel1 = Panes::NewColumnPane(Splitter1, "Panel1", 0xF0F0F0);
  Panel1->setMinimumWidth(0);
  Splitter1->addWidget(ViewDock);
  Splitter1->addWidget(Panel1);
  // Extra width goes to the view, none to the tool column.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  // A width the user drags to is kept when the window changes size.
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { FToolDockWidth = ToolDockWidth(); });
  Splitter2 = new QSplitter(Qt::Vertical, Panel1);
  Splitter2->setObjectName("Splitter2");
  Panel1->layout()->addWidget(Splitter2);
  ToolDock = Panes::NewColumnPane(Splitter2, "ToolDock", 0x000000);
  textdock = Panes::NewColumnPane(Splitter2, "textdock", 0xF0F0F0);
  Splitter2->addWidget(ToolDock);
  Splitter2->addWidget(textdock);
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);
  // QSplitter scales these to the real height, so they act as shares of ten to one.
  Splitter2->setSizes({400, 40});
  col->addWidget(Splitter1, 1);

  Panel2 = Panes::NewColumnPane(this, "Panel2", 0xF0F0F0);
  Panel2->setFixedHeight(64);
  Memo1 = new QPlainTextEdit(Panel2);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  QFont bold = Memo1->font();
  bold.setBold(true);
  Memo1->setFont(bold);
  Memo1->setAutoFillBackground(true);
  QPalette pal = Memo1->palette();
  pal.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
  Memo1->setPalette(pal);
  Panel2->layout()->addWidget(Memo1);
  col->addWidget(Panel2);

  // Key preview: the keys of every control of this window come here first.
  qApp->installEventFilter(this);
}

TFolderViewSite::~TFolderViewSite() {
  // The application object may already be gone when this window is destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

bool TFolderViewSite::FormKeyDown(int Key) {
  if (Key != Qt::Key_Escape) return false;
  if (OnLeave) OnLeave();
  return true;
}

// Compares the typed text, not a key code, so the "!" works wherever the keyboard has it. OnLeave
// runs before OnQuit.
bool TFolderViewSite::FormKeyPress(const QString& Text) {
  if (Text != QStringLiteral("!")) return false;
  if (OnLeave) OnLeave();
  if (OnQuit) OnQuit();
  return true;
}

// The filter sees the events of every window, so keys count only while this one is visible and the
// receiver belongs to it. Qt offers an ignored key to the parents in turn, and the test against
// the focused control keeps it from being handled again there. Returning true stops the key from
// reaching the control.
bool TFolderViewSite::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() && isVisible()) {
    // Once per key, where it is first delivered: this window's focused
    // control, or the window itself when none has the focus.
    auto* w = static_cast<QWidget*>(Watched);
    QWidget* first = focusWidget() ? focusWidget() : this;
    if (w == first && w->window() == this) {
      auto* key = static_cast<QKeyEvent*>(Event);
      if (FormKeyDown(key->key()) || FormKeyPress(key->text())) return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

int TFolderViewSite::ToolDockWidth() const { return Panes::SecondSize(Splitter1); }

void TFolderViewSite::SetToolDockWidth(int Width) {
  FToolDockWidth = std::max(0, Width);
  // A splitter narrower than the wanted column is reckoned as wide as the column. With a handle of
  // 5 and Width 300, a splitter of 1000 gives 705 and 300, one of 100 gives 5 and 300.
  const int total = std::max(Splitter1->width(), FToolDockWidth) + Splitter1->handleWidth();
  Splitter1->setSizes({std::max(0, total - FToolDockWidth), FToolDockWidth});
}

void TFolderViewSite::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Uses the stored width, not the present one, so a window made too narrow for the column gives
  // it back its full width when it grows again.
  Splitter1->setSizes({std::max(0, Splitter1->width() - FToolDockWidth), FToolDockWidth});
}
