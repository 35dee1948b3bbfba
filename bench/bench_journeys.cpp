// Speed in a person's hands: the real main window (started as the journeys start it, offscreen,
// with fresh HOME and XDG folders) on a 13-page A4 photo calendar that the bench makes (one
// 4000 x 3000 JPEG of quality 92 per page, a month grid and two texts, saved with stored
// thumbnails), each goal timed against its anchor in the same run (medians of jobs run in
// turns; see goals.h). Outside tools come from PATH or ORV_VIPSTHUMBNAIL and ORV_CJPEG.
//   bench_journeys [--quick | --turns N] [SECTION...]
//   sections: open tabs drag output a0 save tabcount selection

#include "bench/benchphoto.h"
#include "bench/goals.h"
#include "app/pages/pages.h"
#include "app/window/mainwindow.h"
#include "app/program/progresswindow.h"
#include "app/program/projectfiles.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "output/printerservice.h"
#include "platform/core/finally.h"
#include "platform/core/numeric.h"
#include "platform/gfx/resample.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/print/outputcanvas.h"
#include "tests/journeys/journey.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QPrinter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <set>
#include <string>

namespace {

constexpr int PageCount = 13, PhotoW = 4000, PhotoH = 3000;
int GRuns = 7;

// Answers the dialogs a step brings up as a person in a hurry would: Button is pressed in a
// dialog titled Title (in any dialog that shows it, for an empty Title); any other dialog is
// named and closed. By default the calendar settings an open brings up are applied.
class TDialogAnswers : public QObject {
public:
  explicit TDialogAnswers(const QString &Title = QStringLiteral("Calendar Settings"),
                          const QString &Button = QStringLiteral("Apply"))
      : FTitle(Title), FButton(Button) {
    qApp->installEventFilter(this);
  }
  ~TDialogAnswers() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *Object, QEvent *Event) override {
    if (Event->type() != QEvent::Show) return false;
    auto *dialog = qobject_cast<QDialog *>(Object);
    if (!dialog || !dialog->isModal()) return false;
    QPointer<QDialog> d(dialog);
    QTimer::singleShot(0, dialog, [this, d] {
      if (!d) return;
      const QString title = TJourney::Plain(d->windowTitle());
      if (FTitle.isEmpty() || title == FTitle) {
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
          if (TJourney::Plain(b->text()) == FButton && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
          }
      }
      std::printf("  (a dialog \"%s\" came up and was closed)\n", qUtf8Printable(title));
      d->reject();
    });
    return false;
  }

private:
  const QString FTitle, FButton;
};

class TBenchHost : public TProjectFilesHost {
public:
  int ProjectMessage(const QString &Text, TMsgDlgType, TMsgDlgButtons) override {
    std::printf("  project message: %s\n", qUtf8Printable(Text));
    return mrOk;
  }
  QString Constant(const QString &) override { return {}; }
};

QString PhotoFile(const QString &Folder, int Page) {
  return Folder + QStringLiteral("/photo%1.jpg").arg(Page + 1, 2, 10, QLatin1Char('0'));
}

// One page's content, Scale times the A4 layout: the photo over the upper half, the "Year"
// and "Month" texts and the month grid below.
void FillPage(TdtpDocument &Doc, int Page, const QString &Photo, float Scale) {
  Doc.SetCurrentPageIndex(Page);
  auto photo = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap *p = photo.get();
  Doc.AddShape(std::move(photo));
  p->SetName(QStringLiteral("Photo"));
  p->SetBounds(10 * Scale, 10 * Scale, 190 * Scale, 142.5f * Scale);
  p->Image()->SetStorage(skEmbedded);
  if (!p->LoadPictureFile(Photo)) throw std::runtime_error("the photo did not load");
  const QString texts[] = {QStringLiteral("Year"), QStringLiteral("Month")};
  for (int i = 0; i < 2; ++i) {
    auto t = std::make_unique<TdtpPolygonText>();
    t->SetName(texts[i]);
    t->SetText(i == 0 ? QStringLiteral("2027") : QLocale(QLocale::English).standaloneMonthName(std::max(1, Page)));
    t->SetFontHeight(12 * Scale);
    t->SetBounds((20 + 90 * i) * Scale, 160 * Scale, 80 * Scale, 15 * Scale);
    Doc.AddShape(std::move(t));
  }
  auto grid = std::make_unique<TdtpCalendarShape>();
  grid->SetYear(2027);
  grid->SetMonth(uint16_t(std::max(1, Page)));
  grid->SetCellWidth(25 * Scale);
  grid->SetCellHeight(16 * Scale);
  grid->SetBounds(10 * Scale, 180 * Scale, 190 * Scale, 107 * Scale);
  Doc.AddShape(std::move(grid));
}

// The photos and the project, saved as the program saves it.
void MakeProject(const QString &Folder, const QString &File) {
  for (int i = 0; i < PageCount; ++i) {
    QFile f(PhotoFile(Folder, i));
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the photos");
    // Each page a photo of its own (the generator's picture turned and mirrored).
    TBitmap32 photo = MakeBenchPhoto(PhotoW, PhotoH);
    if (i % 2) std::reverse(photo.Bits(), photo.Bits() + photo.CellCount());
    for (int k = 0; k < i; ++k) std::rotate(photo.Bits(), photo.Bits() + photo.Width() * 97 + 13, photo.Bits() + photo.CellCount());
    WriteJpeg(&f, photo, {92, TJpegSubsampling::jss420});
  }
  TdtpDocument doc;
  TBenchHost host;
  TProgramSettings settings;
  TProjectFiles files(doc, host, settings);
  doc.OnSaveAdditionalInfo = [&](TdtpDocument *, TXmlNode &N) { files.DocumentSaveAdditionalInfo(N); };
  doc.SetUndoEnabled(false);
  doc.SetRenderDpm(300 / 25.4f);
  doc.SetThumbnailWidth(160);
  doc.SetThumbnailHeight(110);
  doc.SetStoreThumbnails(true);
  doc.SetPageCount(PageCount);
  for (int i = 0; i < PageCount; ++i)
    FillPage(doc, i, PhotoFile(Folder, i), 1);
  doc.SetCurrentPageIndex(0);
  if (!files.SaveProjectFile(File)) throw std::runtime_error("the project was not saved");
  std::printf("  project: %d pages, %.1f MB\n", PageCount, QFileInfo(File).size() / 1e6);
}

class TBench {
public:
  TBench() : FJourney(QStringLiteral("bench_journeys")) {}
  void Start(const QString &File) {
    FJourney.Start({File});
    TfrmMain &main = FJourney.Main();
    // The page list is on the "Page" tab of the editing panel.
    if (QWidget *tab = main.EditPages()->findChild<QWidget *>(QStringLiteral("sTabSheet7")))
      main.EditPages()->setCurrentWidget(tab);
    FJourney.Settle(200);
  }
  // The window has the keyboard again, as a window manager gives it back after an open's
  // progress window: the view drags shapes only while it has the focus.
  void Activate() {
    Main().activateWindow();
    if (!QTest::qWaitForWindowActive(&Main())) std::printf("  (the main window did not become active)\n");
    FJourney.Settle(50);
  }
  TfrmMain &Main() { return FJourney.Main(); }
  // Keys as the person presses them on the page view, shortcuts among them.
  void Keys(const QKeySequence &Keys) {
    // The window has the keyboard again after a question, as a window manager gives it back.
    if (QApplication::activeWindow() != &Main()) {
      Main().activateWindow();
      (void)QTest::qWaitForWindowActive(&Main());
    }
    Control()->setFocus(Qt::OtherFocusReason);
    QTest::keySequence(Control(), Keys);
  }
  TdtpDocument &Doc() { return FJourney.Main().Document(); }
  QWidget *Control() { return Doc().Control(); }
  QListView *List() { return Main().findChild<QListView *>(QStringLiteral("lvThumbs")); }
  QTabBar *Tabs() { return Main().findChild<QTabBar *>(QStringLiteral("sTabPages1")); }
  // Page and list painted as the window shows them after the events of the step.
  void Painted() {
    QCoreApplication::processEvents();
    Control()->repaint();
    if (QListView *l = List()) {
      // Every row's picture, as painting the whole list asks for them.
      for (int i = 0; i < l->model()->rowCount(); ++i)
        (void)l->model()->data(l->model()->index(i, 0), Qt::DecorationRole);
      l->viewport()->repaint();
    }
  }

private:
  TJourney FJourney;
};

void OpenGoal(TBench &B, const QString &File, const QString &Folder, const QString &Vips, const QString &Out) {
  std::printf("\nOpening the project in the main window until page 1 and the page list are painted\n");
  TDialogAnswers answers;
  const std::vector<double> t = MedianTimesMs(
      {{"open in the main window, page 1 and 13 thumbnails painted",
        [&] {
          B.Main().OpenProjectFile(File);
          B.Painted();
        }},
       {"vipsthumbnail 1000 px of photo 1 + 160 px of photos 2..13",
        [&] {
          RunProgram(Vips, {PhotoFile(Folder, 0), QStringLiteral("-s"), QStringLiteral("1000"), QStringLiteral("-o"),
                            Out + QStringLiteral("/big_%s.jpg")});
          QStringList rest{QStringLiteral("-s"), QStringLiteral("160"), QStringLiteral("-o"),
                           Out + QStringLiteral("/small_%s.jpg")};
          for (int i = 1; i < PageCount; ++i) rest << PhotoFile(Folder, i);
          RunProgram(Vips, rest);
        }}},
      GRuns);
  int loaded = 0, thumbs = 0;
  for (int i = 0; i < B.Doc().PageCount(); ++i) {
    loaded += B.Doc().Pages(i)->IsLoaded();
    thumbs += B.Doc().Pages(i)->Thumbnail() != nullptr;
  }
  std::printf("  after the open: %d pages, %d read, %d with thumbnails\n", B.Doc().PageCount(), loaded, thumbs);
  Goal("open until painted / vipsthumbnail", t[0] / t[1], 2.0);
}

// The photo's box on the screen, in control pixels.
QRect PhotoOnScreen(TdtpDocument &Doc) {
  for (int i = 0; i < Doc.GetShapeCount(); ++i)
    if (auto *p = dynamic_cast<TdtpCropBitmap *>(Doc.Shapes(i))) {
      // Shapes lie in page millimetres; the page lies at its origin in the view's.
      const float d = Doc.ScreenDpm(), x0 = Doc.GetCurrentPage()->DocLeft(), y0 = Doc.GetCurrentPage()->DocTop();
      return QRect(QPoint(Round((x0 + p->DocLeft() - Doc.WindowLeft()) * d), Round((y0 + p->DocTop() - Doc.WindowTop()) * d)),
                   QSize(Round(p->DocWidth() * d), Round(p->DocHeight() * d)));
    }
  return {};
}

void TabGoal(TBench &B, const QString &File, const QString &Folder, const QString &Vips, const QString &Out) {
  std::printf("\nThe next page by its tab until painted, each page shown for the first time\n");
  TDialogAnswers answers;
  B.Main().OpenProjectFile(File);
  B.Painted();
  int next = 1;
  QSize shown;
  const std::vector<double> t = MedianTimesMs(
      {{"page tab clicked, page painted",
        [&] {
          QTabBar *tabs = B.Tabs();
          QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(next).center());
          B.Painted();
          if (B.Doc().CurrentPageIndex() != next) throw std::runtime_error("the tab did not show its page");
          shown = PhotoOnScreen(B.Doc()).size();
        },
        [&] {
          if (++next < PageCount) return;
          B.Main().OpenProjectFile(File);
          B.Painted();
          next = 1;
        }},
       {"vipsthumbnail of that page's photo to the size shown",
        [&] {
          const QSize s = shown.isValid() ? shown : QSize(700, 525);
          RunProgram(Vips, {PhotoFile(Folder, std::max(1, next - 1)), QStringLiteral("-s"),
                            QStringLiteral("%1x%2").arg(s.width()).arg(s.height()), QStringLiteral("-o"),
                            Out + QStringLiteral("/tab_%s.jpg")});
        }}},
      std::min(GRuns, PageCount - 2));
  std::printf("  photo shown at %d x %d pixels\n", shown.width(), shown.height());
  Goal("next page until painted / vipsthumbnail", t[0] / t[1], 1.5);
}

// A mouse event as the window system hands it to the view's surface.
// Global is the widget's origin on the screen, which the window system hands over with each event.
void SendMouse(QWidget *W, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons, QPoint Global) {
  const Qt::MouseButton button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(Type, QPointF(At), QPointF(At + Global), button, Buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(W, &e);
}
void SendMouse(QWidget *W, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
  SendMouse(W, Type, At, Buttons, W->mapToGlobal(QPoint(0, 0)));
}

// Delivers what the events so far posted, the window's repaint among them, as the event
// loop's next turn does, and counts the paints of one widget. (Delivering only the repaint
// would leave every delivered entry in Qt's list of posted events, and each update() of a
// later move would search them all.)
class TPaintedFrames : public QObject {
public:
  explicit TPaintedFrames(QWidget *W) : FWidget(W) { W->installEventFilter(this); }
  ~TPaintedFrames() override { FWidget->removeEventFilter(this); }
  void Paint() { QCoreApplication::sendPostedEvents(); }
  int Count = 0;
  bool eventFilter(QObject *Object, QEvent *Event) override {
    if (Object == FWidget && Event->type() == QEvent::Paint) ++Count;
    return false;
  }

private:
  QWidget *FWidget;
};

void DragGoal(TBench &B, const QString &File) {
  std::printf("\nDragging the photo at 100 %% zoom: mouse move to painted frame\n");
  TDialogAnswers answers;
  B.Main().OpenProjectFile(File);
  B.Doc().ZoomTo100();
  B.Painted();
  B.Activate();
  // The open ends with the view fading in; while it fades, every paint renders the whole view.
  if (!QTest::qWaitFor([&] { return !B.Control()->graphicsEffect(); }, 3000))
    std::printf("  (the view's fade-in did not end)\n");
  // The scroll box takes the mouse on its viewport, in the page's screen points.
  QWidget *surface = static_cast<QAbstractScrollArea *>(B.Control())->viewport();
  TdtpPage *page = B.Doc().GetCurrentPage();
  TdtpShape *shape = nullptr;
  for (int i = 0; i < B.Doc().GetShapeCount(); ++i)
    if (dynamic_cast<TdtpCropBitmap *>(B.Doc().Shapes(i))) shape = B.Doc().Shapes(i);
  if (!page || !shape) throw std::runtime_error("page 1 has no photo");
  auto onScreen = [&](float X, float Y) {
    const TFloatPoint p = page->ShapeToScreen(TFloatPoint{X, Y});
    return QPoint(Round(p.X), Round(p.Y));
  };
  // A point of the photo's upper part that the view shows.
  const QRect photo = QRect(onScreen(shape->DocLeft(), shape->DocTop()),
                            onScreen(shape->DocLeft() + shape->DocWidth(), shape->DocTop() + shape->DocHeight()))
                          .intersected(surface->rect().adjusted(40, 40, -40, -40));
  if (photo.isEmpty()) throw std::runtime_error("the photo is not on the screen");
  const float left = shape->DocLeft();
  QImage cached(surface->size(), QImage::Format_ARGB32_Premultiplied);
  surface->render(&cached);
  QImage frame(surface->size(), QImage::Format_ARGB32_Premultiplied);
  QPoint at = QPoint(photo.center().x(), photo.top() + std::min(60, photo.height() / 2));
  // A click chooses the photo, the next press drags it.
  SendMouse(surface, QEvent::MouseMove, at, Qt::NoButton);
  QElapsedTimer click;
  click.start();
  SendMouse(surface, QEvent::MouseButtonPress, at, Qt::LeftButton);
  SendMouse(surface, QEvent::MouseButtonRelease, at, Qt::NoButton);
  B.Painted();
  std::printf("  the click choosing the photo, its panel shown and the view painted: %.1f ms\n", click.nsecsElapsed() / 1e6);
  // A person's pause between the click and the drag: what the click left to the event loop
  // (the panel it showed, deferred deletes) runs before the drag, not inside its frames.
  QTest::qWait(300);
  if (B.Doc().GetSelectionCount() != 1 || B.Doc().Selection(0) != shape) throw std::runtime_error("the click did not choose the photo");
  SendMouse(surface, QEvent::MouseButtonPress, at, Qt::LeftButton);
  // Past the drag threshold first.
  for (int i = 0; i < 4; ++i) {
    at += QPoint(4, 0);
    SendMouse(surface, QEvent::MouseMove, at, Qt::LeftButton);
  }
  B.Painted();
  int step = 0;
  // Each move's frame is what the window repaints after it: the view's area the move changed.
  TPaintedFrames frames(surface);
  const QPoint global = surface->mapToGlobal(QPoint(0, 0));
  const std::vector<double> t = MedianTimesMs(
      {{"mouse move, frame painted",
        [&] {
          at += (step++ % 20) < 10 ? QPoint(3, 1) : QPoint(-3, -1);
          SendMouse(surface, QEvent::MouseMove, at, Qt::LeftButton, global);
          frames.Paint();
        }},
       {"QPainter drawing the visible area from one cached image",
        [&] {
          QPainter p(&frame);
          p.drawImage(0, 0, cached);
        }}},
      GRuns * 5);
  const float moved = shape->DocLeft() - left;
  const int painted = frames.Count;
  SendMouse(surface, QEvent::MouseButtonRelease, at, Qt::NoButton);
  B.Painted();
  std::printf("  view %d x %d pixels at 100 %% zoom (the page's width, %.2f pixels per mm); the photo moved %.1f mm while\n"
              "  dragged, %.1f mm after\n",
              surface->width(), surface->height(), B.Doc().ScreenDpm(), moved, shape->DocLeft() - left);
  if (shape->DocLeft() == left) GoalSkipped("drag frame / QPainter blit", "the photo did not move");
  else if (painted < step) GoalSkipped("drag frame / QPainter blit", "a move left the view unpainted");
  else Goal("drag frame / QPainter blit", t[0] / t[1], 2.0);
}

void OutputGoals(TBench &B, const QString &File, const QString &Out) {
  std::printf("\nPrinting the 13 pages to PDF at 300 dpi and exporting them as JPEG\n");
  const QString cjpeg = FindProgram("ORV_CJPEG", QStringLiteral("cjpeg"));
  if (cjpeg.isEmpty()) {
    GoalSkipped("print / outputs + cjpeg", "cjpeg not found; install libjpeg-turbo-progs or set ORV_CJPEG");
    GoalSkipped("export / outputs + cjpeg", "cjpeg not found");
    return;
  }
  TDialogAnswers answers;
  B.Main().OpenProjectFile(File);
  B.Painted();
  TdtpDocument &doc = B.Doc();
  const float dpm = 300 / 25.4f;
  const int w = Round(210 * dpm), h = Round(297 * dpm);
  TBitmap32 image(w, h);
  auto output = [&](int Page, TBitmap32 &Image) {
    Image.Clear(clWhite32);
    QImage pixels = Image.AsQImage();
    QPainter painter(&pixels);
    TPainterCanvas canvas(painter);
    doc.Pages(Page)->RenderToDevice(canvas, TRect{0, 0, w, h}, dpm, 0, false, false, true);
  };
  for (int i = 0; i < PageCount; ++i) {
    output(i, image);
    image.AsQImage().convertToFormat(QImage::Format_RGB888).save(Out + QStringLiteral("/page%1.ppm").arg(i), "PPM");
  }
  const QStringList queues;
  TPrinterService printers(&queues);
  printers.SetPrinterIndex(printers.IndexOf(TPrinterService::PdfPrinterName()));
  const std::vector<double> t = MedianTimesMs(
      {{"print 13 pages to PDF at 300 dpi",
        [&] {
          printers.Printer().setResolution(300);
          printers.Printer().setOutputFileName(Out + QStringLiteral("/print.pdf"));
          printers.ApplyPageOrientation(210, 297);
          TPrinterDevice *old = doc.Printer();
          doc.SetPrinter(&printers);
          doc.SetPrintQuality(TPrintQualityType::pqDevice);
          doc.PrintPageRange(0, PageCount);
          doc.SetPrinter(old);
        }},
       {"export 13 pages as JPEG at 300 dpi",
        [&] {
          TJpegWriteSettings s;
          // Written in strips as the page export writes.
          s.Quality = 95, s.Density = 300, s.InStrips = true;
          for (int i = 0; i < PageCount; ++i) {
            output(i, image);
            QFile f(Out + QStringLiteral("/export%1.jpg").arg(i));
            f.open(QIODevice::WriteOnly);
            WriteJpeg(&f, image, s);
          }
        }},
       {"13 page outputs + cjpeg -quality 95 of the 13 pages",
        [&] {
          for (int i = 0; i < PageCount; ++i) output(i, image);
          for (int i = 0; i < PageCount; ++i)
            RunProgram(cjpeg, {QStringLiteral("-quality"), QStringLiteral("95"), QStringLiteral("-outfile"),
                               QStringLiteral("/dev/null"), Out + QStringLiteral("/page%1.ppm").arg(i)});
        }}},
      std::max(3, GRuns / 2));
  Goal("print to PDF / outputs + cjpeg", t[0] / t[2], 1.5);
  Goal("export JPEG / outputs + cjpeg", t[1] / t[2], 1.5);
}

// Resident and peak memory of the process (kB).
long StatusKb(const char *Field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(Field, 0) == 0) return std::atol(line.c_str() + std::strlen(Field));
  return 0;
}
bool ResetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  return bool(f);
}

// The thumbnail as it was made before: the whole page at the render resolution, then picked
// down to the thumbnail.
void FullResolutionThumbnail(TdtpDocument &Doc, TdtpPage &Page) {
  const int w = Doc.ThumbnailWidth(), h = Doc.ThumbnailHeight();
  QImage thumb(w, h, QImage::Format_RGB888);
  thumb.fill(Qt::gray);
  const float dpm = Doc.RenderDpm();
  const int bw = Round(double(dpm) * Page.DocWidth()), bh = Round(double(dpm) * Page.DocHeight());
  TBitmap32 bitmap(bw, bh);
  bitmap.Clear(TColor32(0x00FFFFFFu));
  TDeviceContext dc;
  dc.DeviceType = TDeviceType::dtPrinter;
  dc.BackColor = TColor32(0x00FFFFFFu);
  dc.Dpm = Doc.ScreenDpm();
  dc.TargetDpm = std::min(5.905512f, dpm);
  dc.RenderQuality = Doc.Quality();
  Doc.BeginPrinting();
  Page.RenderTo(bitmap, TFloatRect{0, 0, Page.DocWidth(), Page.DocHeight()}, dc, true);
  Doc.EndPrinting();
  const double s = std::min(double(w - 2) / bw, double(h - 2) / bh);
  TBitmap32 small(Round(s * bw), Round(s * bh));
  StretchTransfer(small, small.BoundsRect(), small.BoundsRect(), bitmap, bitmap.BoundsRect(), TResamplerKind::rkNearest,
                  TDrawMode::dmOpaque, TCombineMode::cmBlend, 255);
  QPainter painter(&thumb);
  TPainterCanvas canvas(painter);
  canvas.StretchBitmap(TRect{1, 1, 1 + small.Width(), 1 + small.Height()}, small);
}

void A0Goal(const QString &Folder) {
  std::printf("\nThe thumbnail of an A0 page at 300 dpi (the calendar page four times over)\n");
  TdtpDocument doc;
  doc.SetUndoEnabled(false);
  doc.SetRenderDpm(300 / 25.4f);
  doc.SetThumbnailWidth(160);
  doc.SetThumbnailHeight(110);
  TdtpPage &page = *doc.Pages(0);
  page.SetPageWidth(840);
  page.SetPageHeight(1188);
  FillPage(doc, 0, PhotoFile(Folder, 0), 4);
  auto cold = [&] {
    page.FreeCaches();
    for (int i = 0; i < page.GetShapeCount(); ++i) {
      page.GetShapes(i)->FreeCaches();
      if (auto *p = dynamic_cast<TdtpBitmapShape *>(page.GetShapes(i))) p->Image()->Release();
    }
  };
  cold();
  // Freed memory goes back to the system first: reused in place, it would not count.
  malloc_trim(0);
  const long before = StatusKb("VmRSS:");
  const bool reset = ResetPeak();
  page.SetModified(true);
  const QImage *thumb = page.GetThumbnail();
  const long peak = StatusKb("VmHWM:");
  if (!thumb) throw std::runtime_error("the A0 page has no thumbnail");
  const std::vector<double> t = MedianTimesMs(
      {{"A0 thumbnail at its own size",
        [&] {
          page.SetModified(true);
          page.GetThumbnail();
        },
        cold},
       {"A0 thumbnail from the full-resolution render (9921 x 14031)", [&] { FullResolutionThumbnail(doc, page); },
        cold}},
      std::max(3, GRuns / 2));
  Goal("A0 thumbnail / full-resolution thumbnail", t[0] / t[1], 0.05);
  if (!reset) GoalSkipped("A0 thumbnail peak memory", "/proc/self/clear_refs cannot be written");
  else Goal("A0 thumbnail peak memory", (peak - before) / 1024.0, 64, " MB");
}

void SaveGoal(TBench &B, const QString &File, const QString &Out) {
  std::printf("\nSaving after one page changed, against a save of every page (the progress window's closing pause\n"
              "of 2 x 250 ms left out of both)\n");
  TDialogAnswers answers;
  B.Main().OpenProjectFile(File);
  B.Painted();
  TdtpDocument &doc = B.Doc();
  const QString copy = Out + QStringLiteral("/saved.ovp");
  if (!QFile::copy(File, copy)) throw std::runtime_error("cannot copy the project");
  B.Main().OpenProjectFile(copy);
  B.Painted();
  // The progress window's closing pause (250 ms before and after it hides, the same after every
  // save) is no saving work: it is left out of both jobs.
  TfrmProgress &progress = *B.Main().Progress();
  TFinally restore([&progress, pause = std::exchange(progress.PauseMs, 0)] { progress.PauseMs = pause; });
  int turn = 0;
  // Jobs run in turns, so each job's untimed step prepares the other's next save.
  auto changeOnePage = [&] {
    doc.SetCurrentPageIndex(0);
    for (int i = 0; i < doc.GetShapeCount(); ++i)
      if (doc.Shapes(i)->GetName() == QStringLiteral("Year")) doc.Shapes(i)->SetDocLeft(20 + float(++turn % 5));
  };
  auto changeEveryPage = [&] {
    for (int i = 0; i < doc.PageCount(); ++i) doc.Pages(i)->SetModified(true);
    doc.SetModified(true);
  };
  changeOnePage();
  const std::vector<double> t = MedianTimesMs(
      {{"save after moving the year text of page 1",
        [&] {
          if (!B.Main().SaveProjectFile(copy)) throw std::runtime_error("the save failed");
        },
        changeEveryPage},
       {"save with every page changed",
        [&] {
          if (!B.Main().SaveProjectFile(copy)) throw std::runtime_error("the save failed");
        },
        changeOnePage}},
      std::max(3, GRuns / 2));
  Goal("save of one page / save of every page", t[0] / t[1], 0.2);
}

// Opens of 100, 200 and 500 one-shape pages: how the time grows with the page count.
void TabCountGoal(TBench &B, const QString &Out) {
  std::printf("\nOpening projects of many pages: the page tabs laid out once per load\n");
  TDialogAnswers answers;
  std::vector<double> times;
  const int counts[] = {100, 200, 500};
  for (int n : counts) {
    TdtpDocument doc;
    TBenchHost host;
    TProgramSettings settings;
    TProjectFiles files(doc, host, settings);
    doc.SetUndoEnabled(false);
    // More pages than the page commands make: a project from elsewhere.
    while (doc.PageCount() < n) doc.AddPage();
    const QString file = Out + QStringLiteral("/pages%1.ovp").arg(n);
    if (!files.SaveProjectFile(file)) throw std::runtime_error("the project was not saved");
    times.push_back(MedianTimesMs({{"open " + std::to_string(n) + " pages",
                                    [&] {
                                      B.Main().OpenProjectFile(file);
                                      B.Painted();
                                    }}},
                                  3)[0]);
  }
  // Time per page from 100 to 500 pages: linear growth keeps it, cubic makes it 25 times.
  Goal("open 500 pages per page / 100 pages per page", (times[2] / 500) / (times[0] / 100), 2.0);
}

// A page of Count shapes the editor makes (rectangles, stars and texts in turn), small and
// spread over an A4 page, saved as the program saves it.
void MakeShapesProject(const QString &File, int Count) {
  TdtpDocument doc;
  TBenchHost host;
  TProgramSettings settings;
  TProjectFiles files(doc, host, settings);
  doc.SetUndoEnabled(false);
  for (int i = 0; i < Count; ++i) {
    std::unique_ptr<TdtpShape> s;
    if (i % 3 == 0) {
      s = std::make_unique<TdtpRectangleShape>();
    } else if (i % 3 == 1) {
      s = std::make_unique<TdtpStarShape>();
    } else {
      auto t = std::make_unique<TdtpPolygonText>();
      t->SetText(QStringLiteral("Text"));
      t->SetFontHeight(2);
      s = std::move(t);
    }
    s->SetBounds(float(5 + (i * 7) % 190), float(5 + (i / 27 * 3) % 280), 6, 4);
    doc.AddShape(std::move(s));
  }
  if (!files.SaveProjectFile(File)) throw std::runtime_error("the project was not saved");
}

// Select All, an arrow-key move, Copy, Delete and Undo on pages of 1,000 and 50,000 shapes,
// each step by its keys in the window and painted before the next: every walk over the
// selection or the page is linear, so each step on 50 times the shapes takes about 50 times
// as long. The two projects take turns, each opened in the window for its turn, so that both
// are timed in the same minutes; the page of 1,000 shapes, whose steps are the shorter and vary
// the more, goes through them three times a turn.
void SelectionGoals(TBench &B, const QString &Out) {
  std::printf("\nSelect All, an arrow-key move, Copy, Delete and Undo on pages of 1,000 and 50,000 shapes\n");
  const char *steps[] = {"Select All", "arrow move", "Copy", "Delete", "Undo"};
  const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::Key_Right),
                               QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::Key_Delete),
                               QKeySequence(Qt::CTRL | Qt::Key_Z)};
  const int counts[] = {1000, 50000};
  QString files[2];
  for (int c = 0; c < 2; ++c) {
    files[c] = Out + QStringLiteral("/shapes%1.ovp").arg(counts[c]);
    MakeShapesProject(files[c], counts[c]);
  }
  const int turns = std::max(3, GRuns / 2);
  std::vector<double> times[2][5];
  for (int turn = 0; turn <= turns; ++turn)
    for (int c = 0; c < 2; ++c) {
      // The window closes the project before without asking about the moves.
      B.Doc().SetModified(false);
      {
        TDialogAnswers answers;
        B.Main().OpenProjectFile(files[c]);
      }
      B.Painted();
      B.Activate();
      if (B.Doc().GetShapeCount() != counts[c]) throw std::runtime_error("the page of shapes did not open whole");
      // The delete of several shapes asks first.
      TDialogAnswers yes(QString(), QStringLiteral("Yes"));
      // The first turn warms up, and so does the first round after a project opens: each step
      // timed follows the one before it on its page, Select All the Undo of the round before.
      for (int round = 0; round <= (c == 0 ? 3 : 1); ++round) {
        for (int k = 0; k < 5; ++k) {
          QElapsedTimer clock;
          clock.start();
          B.Keys(keys[k]);
          B.Painted();
          if (turn > 0 && round > 0) times[c][k].push_back(clock.nsecsElapsed() / 1e6);
        }
        if (B.Doc().GetShapeCount() != counts[c]) throw std::runtime_error("Undo did not bring the shapes back");
      }
    }
  double medians[2][5] = {};
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 5; ++k) {
      std::sort(times[c][k].begin(), times[c][k].end());
      medians[c][k] = times[c][k][times[c][k].size() / 2];
      std::printf("  %6d shapes: %-10s %9.1f ms\n", counts[c], steps[k], medians[c][k]);
    }
  B.Doc().SetModified(false);
  for (int k = 0; k < 5; ++k)
    Goal(std::string(steps[k]) + " of 50,000 shapes / of 1,000", medians[1][k] / medians[0][k], 60.0);
}

} // namespace

int main(int argc, char **argv) {
  std::set<std::string> sections;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) GRuns = 3;
    else if (!std::strcmp(argv[i], "--turns") && i + 1 < argc) GRuns = std::max(1, std::atoi(argv[++i]));
    else if (std::strncmp(argv[i], "--", 2)) sections.insert(argv[i]);
  }
  auto wanted = [&](const char *S) { return sections.empty() || sections.count(S); };
  TBench bench;
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orv-journeys-XXXXXX"));
  const QString folder = dir.path(), file = dir.filePath(QStringLiteral("calendar.ovp"));
  const QString out = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  std::printf("Making the project\n");
  MakeProject(folder, file);
  {
    TDialogAnswers answers;
    bench.Start(file);
  }
  const QString vips = FindProgram("ORV_VIPSTHUMBNAIL", QStringLiteral("vipsthumbnail"));
  try {
    if (wanted("open")) {
      if (vips.isEmpty()) GoalSkipped("open until painted / vipsthumbnail", "vipsthumbnail not found (libvips-tools)");
      else OpenGoal(bench, file, folder, vips, out);
    }
    if (wanted("tabs")) {
      if (vips.isEmpty()) GoalSkipped("next page until painted / vipsthumbnail", "vipsthumbnail not found");
      else TabGoal(bench, file, folder, vips, out);
    }
    if (wanted("drag")) DragGoal(bench, file);
    if (wanted("output")) OutputGoals(bench, file, out);
    if (wanted("a0")) A0Goal(folder);
    if (wanted("save")) SaveGoal(bench, file, out);
    if (wanted("tabcount")) TabCountGoal(bench, out);
    if (wanted("selection")) SelectionGoals(bench, out);
  } catch (const std::exception &e) {
    std::printf("bench failed: %s\n", e.what());
    GoalSkipped("the rest", e.what());
  }
  // The window closes without asking about what the bench changed.
  bench.Doc().SetModified(false);
  return GoalSummary();
}
