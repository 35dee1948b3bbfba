/*
 * Lets the user pick a colour from a still picture of the desktop. GrabScreens joins the screens
 * into one image, TScreenForm shows it at the same place and reads pixels from it, and
 * PickScreenColor runs a local event loop until the form closes. The result travels through
 * FPicked, which is set before close().
 */
#include "platform/ui/screenpicker.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

QImage GrabScreens(QRect *Geometry) {
  QRect All;
  const QList<QScreen *> Screens = QGuiApplication::screens();
  for (QScreen *S : Screens)
    All = All.united(S->geometry());
  if (Geometry) *Geometry = All;
  if (All.isEmpty() || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return QImage();
  QImage Shot(All.size(), QImage::Format_RGB32);
  // Screens of different sizes leave gaps in the joined rectangle; these stay black.
  Shot.fill(Qt::black);
  QPainter Painter(&Shot);
  bool Any = false;
  for (QScreen *S : Screens) {
    const QPixmap P = S->grabWindow(0);
    if (P.isNull()) continue;
    Any = true;
    // The desktop may begin at negative coordinates: a screen at x = -1920 is drawn at 0 when that
    // is the leftmost edge.
    Painter.drawPixmap(QRect(S->geometry().topLeft() - All.topLeft(), S->geometry().size()), P);
  }
  return Any ? Shot : QImage();
}

bool ScreenPickerAvailable() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

TScreenForm::TScreenForm(QImage Shot, QRect Geometry) : QWidget(nullptr), FShot(std::move(Shot)) {
  setWindowTitle(tr("Pick a color..."));
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  setGeometry(Geometry);
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
}

std::optional<TColor> TScreenForm::ColorAt(QPoint Point) const {
  // Form and copy share one size, so a point of the form is also a pixel position.
  if (!FShot.valid(Point)) return std::nullopt;
  const QRgb P = FShot.pixel(Point);
  return TColor::FromRGB(uint8_t(qRed(P)), uint8_t(qGreen(P)), uint8_t(qBlue(P)));
}

void TScreenForm::paintEvent(QPaintEvent *) {
  QPainter Painter(this);
  Painter.drawImage(0, 0, FShot);
}

void TScreenForm::mouseMoveEvent(QMouseEvent *Event) {
  if (const auto C = ColorAt(Event->position().toPoint()); C && OnMove) OnMove(*C);
}

void TScreenForm::mousePressEvent(QMouseEvent *Event) {
  FPicked = ColorAt(Event->position().toPoint());
  close();
}

void TScreenForm::keyPressEvent(QKeyEvent *Event) {
  if (Event->key() == Qt::Key_Escape) {
    FPicked.reset();
    close();
  }
}

std::optional<TColor> PickScreenColor(std::function<void(TColor)> OnMove) {
  QRect Geometry;
  QImage Shot = GrabScreens(&Geometry);
  if (Shot.isNull()) return std::nullopt;
  TScreenForm Form(std::move(Shot), Geometry);
  Form.OnMove = std::move(OnMove);
  // The form lives on the stack, so Qt must not delete it on closing.
  Form.setAttribute(Qt::WA_DeleteOnClose, false);
  QEventLoop Loop;
  Form.setWindowModality(Qt::ApplicationModal);
  Form.show();
  Form.activateWindow();
  Form.grabKeyboard();
  // The loop ends when the form closes.
  struct TCloseWatch : QObject {
    QEventLoop &L;
    explicit TCloseWatch(QEventLoop &Loop) : L(Loop) {}
    bool eventFilter(QObject *, QEvent *E) override {
      if (E->type() == QEvent::Close || E->type() == QEvent::Hide) L.quit();
      // False lets the event go on to the form, which still has to close.
      return false;
    }
  } Watch(Loop);
  Form.installEventFilter(&Watch);
  Loop.exec();
  Form.releaseKeyboard();
  return Form.Picked();
}
