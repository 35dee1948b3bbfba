// Makes the templates shipped in the program folder: "templates/" (calendars to open or to
// build on in the design wizard), "new/" (new projects, each with its picture) and "newblank/"
// (blank projects). Run as
//   QT_QPA_PLATFORM=offscreen make_templates <program folder>
// and commit what it writes. Project files are storage containers with the streams "thumb"
// (a JPEG of the finished page 1) and "pagepfnew" (the document). Every project names its
// paper (A4 of the paper table, portrait) and the year its calendars show, and the generator
// fails when a shape does not lie inside its page.

#include "calendar/calendar.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/engine.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/storage/sdstorage.h"
#include "engine/text/polygontext.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/xml/xmlnode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

namespace {

constexpr float PageWidth = 210, PageHeight = 297;
constexpr int TemplateYear = 2016;

template <class T> T *Add(TdtpDocument &Doc, const QString &Name, float Left, float Top, float Width, float Height) {
  auto shape = std::make_unique<T>();
  T *s = shape.get();
  s->SetName(Name);
  s->SetDocLeft(Left);
  s->SetDocTop(Top);
  s->SetDocWidth(Width);
  s->SetDocHeight(Height);
  Doc.AddShape(std::move(shape));
  return s;
}

TdtpPolygonText *AddText(TdtpDocument &Doc, const QString &Name, const QString &Text, float Top, float Height) {
  auto *text = Add<TdtpPolygonText>(Doc, Name, 15, Top, PageWidth - 30, Height);
  text->SetFontName(QStringLiteral("DejaVu Sans"));
  text->SetFontHeight(Height * 0.7f);
  text->SetText(Text);
  return text;
}

// A soft vertical gradient over the whole page, for the backgrounds named "tlo". The picture
// is small; the shape stretches it over its box.
void AddBackground(TdtpDocument &Doc, QRgb Top, QRgb Bottom) {
  TBitmap32 bitmap(60, 80);
  QImage image = bitmap.AsQImage();
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 0, 80);
  gradient.setColorAt(0, QColor(Top));
  gradient.setColorAt(1, QColor(Bottom));
  painter.fillRect(image.rect(), gradient);
  painter.end();
  auto *background = Add<TdtpBitmapShape>(Doc, QStringLiteral("tlo"), 0, 0, PageWidth, PageHeight);
  background->Image()->AssignBitmap(&bitmap, QStringLiteral(".hck"));
  // A new picture sizes the shape to its pixels; the box is set again after it.
  background->SetBounds(0, 0, PageWidth, PageHeight);
}

// A month grid across the page below Top: title row, weekday names, up to six weeks and a
// row for the event texts in cells of 22.5 x 10 mm, the fonts smaller than the cells (a
// day's three names fit its width), the holidays and name days shown, and the English names, as the calendar settings would fill them.
void AddCalendar(TdtpDocument &Doc, int Month, float Top) {
  auto *calendar = Add<TdtpCalendarShape>(Doc, QStringLiteral("Calendar SQ"), 15, Top, PageWidth - 30, 85);
  calendar->SetYear(TemplateYear);
  calendar->SetMonth(uint16_t(Month));
  calendar->SetCellWidth((PageWidth - 30) / 8);
  calendar->SetCellHeight(10);
  for (TCalendarFontSet set : {cfGeneral, cfMonth, cfDays, cfWeeks, cfEvent}) {
    calendar->SetFontSetName(set, QStringLiteral("DejaVu Sans"));
    calendar->SetFontSetHeight(set, set == cfGeneral ? 5 : set == cfMonth ? 7 : set == cfEvent ? 1.4f : 3.5f);
  }
  const QLocale english(QLocale::English);
  for (int m = 1; m <= 12; ++m) {
    calendar->MonthName() << english.standaloneMonthName(m);
    calendar->MonthShortName() << english.standaloneMonthName(m, QLocale::ShortFormat);
  }
  for (int d = 0; d < 7; ++d) {
    const int day = d == 0 ? 7 : d; // Sunday first
    calendar->DayName() << english.standaloneDayName(day);
    calendar->DayShortName() << english.standaloneDayName(day, QLocale::ShortFormat);
  }
  // The name days of the chosen set are shown under the day numbers (where no holiday is).
  calendar->SetShowOptions(uint16_t(calendar->GetShowOptions() | coDaysImie));
  calendar->Relayout();
}

std::unique_ptr<TdtpDocument> NewDocument() {
  auto doc = std::make_unique<TdtpDocument>();
  // What the program reads back as the project's paper and calendar year.
  doc->OnSaveAdditionalInfo = [](TdtpDocument *, TXmlNode &Node) {
    Node.WriteString(QStringLiteral("PaperSizeName"), QStringLiteral("sformat7"));
    Node.WriteString(QStringLiteral("PaperOrientation"), QStringLiteral("sori1"));
    Node.WriteString(QStringLiteral("PaperCustomName"), QStringLiteral("A4"));
    Node.WriteInteger(QStringLiteral("CurrentYear"), TemplateYear);
    Node.WriteInteger(QStringLiteral("CurrentMonth"), 0);
  };
  doc->RemoveAllPages();
  doc->SetDefaultPageWidth(PageWidth);
  doc->SetDefaultPageHeight(PageHeight);
  return doc;
}

void AddPage(TdtpDocument &Doc, const QString &Name) {
  const int index = Doc.AddPage();
  Doc.SetCurrentPageIndex(index);
  Doc.SetPageWidth(PageWidth);
  Doc.SetPageHeight(PageHeight);
  Doc.Pages(index)->SetName(Name);
}

QByteArray PageJpeg(TdtpDocument &Doc, int Width, int Height) {
  Doc.SetCurrentPageIndex(0);
  std::unique_ptr<TBitmap32> bitmap = Doc.Pages(0)->RenderToBitmap(Width, Height, TDeviceType::dtScreen, 0);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  TJpegWriteSettings jpeg;
  jpeg.Quality = 80;
  if (bitmap) WriteJpeg(&out, *bitmap, jpeg);
  return out.data();
}

// Every shape within its page (a tenth of a millimetre of slack).
bool ShapesInsidePages(TdtpDocument &Doc, const QString &File) {
  bool ok = true;
  for (int i = 0; i < Doc.PageCount(); ++i) {
    TdtpPage *page = Doc.Pages(i);
    for (int j = 0; j < page->GetShapeCount(); ++j) {
      const TdtpShape *s = page->GetShapes(j);
      if (s->DocLeft() < -0.1f || s->DocTop() < -0.1f || s->DocLeft() + s->DocWidth() > page->GetPageWidth() + 0.1f ||
          s->DocTop() + s->DocHeight() > page->GetPageHeight() + 0.1f) {
        std::fprintf(stderr, "%s: page %d: \"%s\" lies outside the page\n", qPrintable(File), i + 1, qPrintable(s->GetName()));
        ok = false;
      }
    }
  }
  return ok;
}

bool GOk = true;

void WriteProject(TdtpDocument &Doc, const QString &File) {
  GOk = ShapesInsidePages(Doc, File) && GOk;
  QBuffer document;
  document.open(QIODevice::ReadWrite);
  Doc.SaveToStream(document);
  QBuffer thumb;
  thumb.setData(PageJpeg(Doc, 200, 300));
  thumb.open(QIODevice::ReadOnly);
  document.seek(0);
  TsdStorage storage;
  storage.WriteStream(QStringLiteral("thumb"), thumb);
  storage.WriteStream(QStringLiteral("pagepfnew"), document);
  storage.SaveToFile(File);
  std::printf("%s\n", qPrintable(File));
}

bool WriteFile(const QString &File, const QByteArray &Bytes) {
  QFile f(File);
  if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size()) return false;
  std::printf("%s\n", qPrintable(File));
  return true;
}

// Twelve pages, each with a photo and its month's grid, and the year on the first.
void MakeTwelveMonths(const QString &File) {
  auto doc = NewDocument();
  for (int month = 1; month <= 12; ++month) {
    AddPage(*doc, QStringLiteral("Page %1").arg(month));
    Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 15, 15, PageWidth - 30, 150);
    if (month == 1) AddText(*doc, QStringLiteral("Year"), QString::number(TemplateYear), 170, 16);
    AddCalendar(*doc, month, 195);
  }
  WriteProject(*doc, File);
}

// One page with a background, three photos, a frame named "obwd" and January's grid. The
// frame lies over the photos and cannot be selected, so that clicks and drops reach the photo
// placeholders below it.
void MakeThreePhotos(const QString &File) {
  auto doc = NewDocument();
  AddPage(*doc, QStringLiteral("Page 1"));
  AddBackground(*doc, 0xFFE8F0FF, 0xFF9DB8E0);
  Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 15, 15, 180, 95);
  Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 15, 115, 87, 60);
  Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 108, 115, 87, 60);
  TdtpShape *frame = Add<TdtpBitmapShape>(*doc, QStringLiteral("obwd"), 10, 10, 190, 170);
  frame->SetAllowSelect(false);
  frame->SetAllowDelete(false);
  AddCalendar(*doc, 1, 195);
  WriteProject(*doc, File);
}

void MakeBlank(const QString &File) {
  auto doc = NewDocument();
  AddPage(*doc, QStringLiteral("Page 1"));
  WriteProject(*doc, File);
}

} // namespace

int main(int argc, char *argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_templates <program folder>\n");
    return 2;
  }
  StartEngine();
  RegisterCalendarClasses();
  const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
  for (const char *folder : {"templates", "new", "newblank"}) QDir(root).mkpath(QString::fromLatin1(folder));
  MakeTwelveMonths(root + QStringLiteral("templates/Calendar 12 months.ovp"));
  MakeThreePhotos(root + QStringLiteral("templates/Three photos.ovp"));
  MakeBlank(root + QStringLiteral("new/Blank A4.ovp"));
  bool ok;
  {
    TsdStorage storage;
    storage.OpenFile(root + QStringLiteral("new/Blank A4.ovp"));
    QBuffer thumb;
    thumb.open(QIODevice::ReadWrite);
    storage.ReadStream(QStringLiteral("thumb"), thumb);
    ok = WriteFile(root + QStringLiteral("new/Blank A4.jpg"), thumb.data());
  }
  MakeBlank(root + QStringLiteral("newblank/Blank A4.ovp"));
  MakeBlank(root + QStringLiteral("templates/Blank A4.ovp"));
  StopEngine();
  return ok && GOk ? 0 : 1;
}
