// Until the main window exists: a new document's page in its view with rulers, zoomed to
// fit, a few sample shapes, Ctrl+wheel and Ctrl +/- zoom.

#include "calendar/calendar.h"
#include "effects/effects.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/rsruler.h"
#include "engine/engine.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>

namespace {

void AddSampleShapes(TdtpDocument &Doc) {
  auto rect = std::make_unique<TdtpRectangleShape>();
  rect->SetBounds(20, 20, 170, 60);
  rect->SetFillColor(TColor(0xE0A040));
  Doc.AddShape(std::move(rect));
  auto ellipse = std::make_unique<TdtpEllipseShape>();
  ellipse->SetBounds(30, 110, 70, 70);
  ellipse->SetFillColor(TColor(0x3050E0));
  Doc.AddShape(std::move(ellipse));
  auto star = std::make_unique<TdtpStarShape>();
  star->SetBounds(115, 105, 75, 75);
  star->SetFillColor(TColor(0x20C0F0));
  Doc.AddShape(std::move(star));
  auto triangle = std::make_unique<TdtpTriangleShape>();
  triangle->SetBounds(40, 200, 130, 70);
  triangle->SetFillColor(TColor(0x40B060));
  Doc.AddShape(std::move(triangle));
  auto title = std::make_unique<TdtpPolygonText>();
  TdtpPolygonText *text = title.get();
  Doc.AddShape(std::move(title));
  text->SetPosition(30, 35);
  text->SetFontHeight(24);
  text->SetFontColor(TColor(0xFFFFFF));
  text->SetText(QStringLiteral("Orvatia 2016"));
}

// Ctrl+wheel zooms; the plain wheel scrolls.
class TWheelZoom : public QObject {
public:
  explicit TWheelZoom(TdtpDocument &Doc) : FDoc(Doc) {}

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Event->type() != QEvent::Wheel) return QObject::eventFilter(Watched, Event);
    auto *wheel = static_cast<QWheelEvent *>(Event);
    const QPoint delta = wheel->angleDelta();
    if (wheel->modifiers() & Qt::ControlModifier) {
      if (delta.y() > 0) FDoc.ZoomIn();
      if (delta.y() < 0) FDoc.ZoomOut();
    } else if (TdtpDocumentControl *c = FDoc.Control()) {
      c->ScrollBy(-delta.x() / 2, -delta.y() / 2);
    }
    return true;
  }

private:
  TdtpDocument &FDoc;
};

} // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvatia"));
  StartEngine();
  RegisterCalendarClasses();
  RegisterEffects();
  int result;
  {
    TdtpDocument doc;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvatia 2016"));
    auto *central = new QWidget(&window);
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *corner = new TdtpRsRulerCorner(central);
    auto *top = new TdtpRsRuler(central);
    auto *left = new TdtpRsRuler(central);
    left->SetDirection(rdLeft);
    corner->setFixedSize(24, 24);
    top->setFixedHeight(24);
    left->setFixedWidth(24);
    TdtpDocumentControl *control = doc.CreateControl(central);
    control->setFrameShape(QFrame::NoFrame);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(top, 0, 1);
    grid->addWidget(left, 1, 0);
    grid->addWidget(control, 1, 1);
    window.setCentralWidget(central);
    doc.SetRulerTop(top);
    doc.SetRulerLeft(left);
    doc.SetRulerCorner(corner);
    AddSampleShapes(doc);

    TWheelZoom wheelZoom(doc);
    control->viewport()->installEventFilter(&wheelZoom);
    for (const QKeySequence &k : {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
      auto *zoomIn = new QShortcut(k, &window);
      zoomIn->setContext(Qt::ApplicationShortcut);
      QObject::connect(zoomIn, &QShortcut::activated, [&doc] { doc.ZoomIn(); });
    }
    auto *zoomOut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), &window);
    zoomOut->setContext(Qt::ApplicationShortcut);
    QObject::connect(zoomOut, &QShortcut::activated, [&doc] { doc.ZoomOut(); });

    window.resize(1024, 720);
    window.show();
    window.activateWindow();
    control->setFocus();
    QTimer::singleShot(0, &window, [&doc] { doc.ZoomToFit(); });
    result = app.exec();
    // The rulers go with the window; the document forgets them first.
    doc.SetRulerTop(nullptr);
    doc.SetRulerLeft(nullptr);
    doc.SetRulerCorner(nullptr);
  }
  StopEngine();
  return result;
}
