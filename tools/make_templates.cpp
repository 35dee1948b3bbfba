// Makes the templates shipped in the program folder: "templates/" (calendars to open or to
// build on in the design wizard), "new/" (new projects, each with its picture) and "newblank/"
// (blank projects). Run as
//   QT_QPA_PLATFORM=offscreen make_templates <program folder>
// and commit what it writes. Project files are storage containers with the streams "thumb"
// (a JPEG of page 1) and "pagepfnew" (the document).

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

// A soft vertical gradient, smaller than the page, for the backgrounds named "tlo".
void AddBackground(TdtpDocument &Doc, QRgb Top, QRgb Bottom) {
  TBitmap32 bitmap(60, 80);
  QImage image = bitmap.AsQImage();
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 0, 80);
  gradient.setColorAt(0, QColor(Top));
  gradient.setColorAt(1, QColor(Bottom));
  painter.fillRect(image.rect(), gradient);
  painter.end();
  auto *background = Add<TdtpBitmapShape>(Doc, QStringLiteral("tlo"), 0, 0, PageWidth - 20, PageHeight - 20);
  background->Image()->AssignBitmap(&bitmap, QStringLiteral(".hck"));
}

void AddCalendar(TdtpDocument &Doc, int Month, float Top) {
  auto *calendar = Add<TdtpCalendarShape>(Doc, QStringLiteral("Calendar SQ"), 15, Top, PageWidth - 30, PageHeight - Top - 15);
  calendar->SetYear(TemplateYear);
  calendar->SetMonth(uint16_t(Month));
  AddText(Doc, QStringLiteral("Month"), QLocale(QLocale::English).standaloneMonthName(Month), Top - 22, 14)->SetTag(Month - 1);
}

std::unique_ptr<TdtpDocument> NewDocument() {
  auto doc = std::make_unique<TdtpDocument>();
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

void WriteProject(TdtpDocument &Doc, const QString &File) {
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

// Twelve pages, each with a photo, its month's name and grid, and the year on the first.
void MakeTwelveMonths(const QString &File) {
  auto doc = NewDocument();
  for (int month = 1; month <= 12; ++month) {
    AddPage(*doc, QStringLiteral("Page %1").arg(month));
    Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 15, 15, PageWidth - 30, 140);
    if (month == 1) AddText(*doc, QStringLiteral("Year"), QString::number(TemplateYear), 158, 12);
    AddCalendar(*doc, month, 195);
  }
  WriteProject(*doc, File);
}

// One page with a background, three photos, a frame named "obwd" and January's grid.
void MakeThreePhotos(const QString &File) {
  auto doc = NewDocument();
  AddPage(*doc, QStringLiteral("Page 1"));
  AddBackground(*doc, 0xFFE8F0FF, 0xFF9DB8E0);
  Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 15, 15, 180, 95);
  Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 15, 115, 87, 60);
  Add<TdtpCropBitmap>(*doc, QStringLiteral("Photo"), 108, 115, 87, 60);
  Add<TdtpBitmapShape>(*doc, QStringLiteral("obwd"), 10, 10, 190, 170);
  AddCalendar(*doc, 1, 210);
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
  StopEngine();
  return ok ? 0 : 1;
}
