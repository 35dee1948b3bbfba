/*
 * Describes one A4 calendar page in tables and draws it in two ways, through the document's shapes
 * and through plain QPainter calls, so that both can be timed on like content. The tables hold
 * millimetres and serve both ways: AddShapeOf and AddTexts turn them into shapes, and Paint reads
 * them directly. The TBenchCalendar constructor must finish the document and the decoded photos
 * first, since Output draws the one and Paint the other. SaveBenchProject reuses the same tables
 * for a 12-page project file, without the class.
 */
#include "bench/benchcalendar.h"

#include "bench/benchphoto.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/print/outputcanvas.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <stdexcept>

namespace {

// The box is in millimetres, Angle in degrees and Alpha from 0 to 255; PixelW and PixelH size the
// JPEG made for it.
struct TPhotoSpec {
  float L, T, W, H, Angle;
  int Alpha, PixelW, PixelH;
};
// The files hold more pixels than their boxes need: 130 mm at 300 dpi is about 1535 pixels,
// against 3000 in the file. Boxes and files are both 3:2, so nothing is distorted.
const TPhotoSpec PhotoSpecs[3] = {{10, 10, 130, 86.67f, 0, 255, 3000, 2000},
                                  {145, 14, 55, 36.67f, 6, 255, 1800, 1200},
                                  {145, 58, 55, 36.67f, 0, 200, 1800, 1200}};

enum class TKind { Rectangle, Ellipse, RoundRect, Star, Triangle };
struct TShapeLayout {
  TKind Kind;
  float L, T, W, H, Angle;
  int Alpha;
  uint32_t Fill; // 0x00BBGGRR
};
// The first entry must stay the background: the constructor and Paint draw it before the photos
// and entries 1 to 5 after them. Those loops use fixed counts, so a new entry means changing them
// too.
const TShapeLayout ShapeLayouts[6] = {{TKind::Rectangle, 10, 126, 190, 110, 0, 128, 0xE0E8F0},
                                  {TKind::Ellipse, 20, 250, 30, 25, 0, 255, 0x3050C0},
                                  {TKind::RoundRect, 60, 250, 40, 25, 0, 255, 0x40A040},
                                  {TKind::Star, 110, 248, 30, 30, 20, 255, 0x20C0E0},
                                  {TKind::Triangle, 150, 250, 30, 25, 0, 255, 0xC04030},
                                  {TKind::Rectangle, 185, 255, 15, 25, 10, 255, 0x806040}};
constexpr float OutlineWidth = 0.5f;

struct TTextSpec {
  QString Text;
  const char *Font;
  float Height, L, T, W;
};
std::vector<TTextSpec> TextSpecs() {
  static const char *const weekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  std::vector<TTextSpec> r{{QStringLiteral("September"), "Liberation Serif", 14, 10, 104, 120}};
  for (int d = 0; d < 7; ++d)
    r.push_back({QString::fromLatin1(weekdays[d]), "Liberation Sans", 5, 12 + d * 27.0f, 120, 24});
  for (int day = 1; day <= 31; ++day) {
    // The offset puts day 1 in the third column, under Wed: cell 2 gives x = 14 + 54 = 68, y =
    // 130. Day 31 is cell 32, column 4 of row 4, at x = 122, y = 210.
    const int cell = day + 1;
    r.push_back({QString::number(day), "Liberation Sans", 7, 14 + (cell % 7) * 27.0f, 130 + (cell / 7) * 20.0f, 20});
  }
  return r;
}

// Red is in the low byte: 0x3050C0 becomes red C0, green 50, blue 30.
QColor ColorOf(uint32_t Bgr) { return QColor(int(Bgr & 0xFF), int((Bgr >> 8) & 0xFF), int((Bgr >> 16) & 0xFF)); }

// PathOf is the painter's counterpart. A new kind needs a case in both, or it falls through to a
// rectangle.
std::unique_ptr<TdtpPolygonShape> MakeShape(TKind Kind) {
  switch (Kind) {
  case TKind::Ellipse:
    return std::make_unique<TdtpEllipseShape>();
  case TKind::RoundRect:
    return std::make_unique<TdtpRoundRectShape>();
  case TKind::Star:
    return std::make_unique<TdtpStarShape>();
  case TKind::Triangle:
    return std::make_unique<TdtpTriangleShape>();
  default:
    return std::make_unique<TdtpRectangleShape>();
  }
}

QPainterPath PathOf(TKind Kind, const QRectF &R) {
  QPainterPath p;
  switch (Kind) {
  case TKind::Ellipse:
    p.addEllipse(R);
    break;
  case TKind::RoundRect:
    // The radii follow the box, so a 40 x 25 one gets corners of 5 by 3.125.
    p.addRoundedRect(R, R.width() / 8, R.height() / 8);
    break;
  case TKind::Star: {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
      // Ten points 36 degrees apart, starting at the top, with the odd ones pulled in to 0.4 of
      // the radius: a 30 mm star has tips at 15 and notches at 6.
      const double a = M_PI * i / 5 - M_PI / 2, k = i % 2 ? 0.4 : 1.0;
      star << R.center() + QPointF(std::cos(a) * R.width() / 2 * k, std::sin(a) * R.height() / 2 * k);
    }
    p.addPolygon(star);
    p.closeSubpath();
    break;
  }
  case TKind::Triangle:
    p.addPolygon(QPolygonF{{R.center().x(), R.top()}, R.bottomRight(), R.bottomLeft()});
    p.closeSubpath();
    break;
  default:
    p.addRect(R);
    break;
  }
  return p;
}

} // namespace

namespace {
void AddShapeOf(TdtpDocument &Doc, const TShapeLayout &S) {
  auto s = MakeShape(S.Kind);
  s->SetBounds(S.L, S.T, S.W, S.H);
  s->SetDocAngle(S.Angle);
  s->SetMasterAlpha(S.Alpha);
  s->SetFillColor(TColor(S.Fill));
  s->SetUseOutline(true);
  s->SetOutlineColor(TColor(0x202020));
  s->SetOutlineWidth(OutlineWidth);
  Doc.AddShape(std::move(s));
}

void AddTexts(TdtpDocument &Doc) {
  for (const TTextSpec &t : TextSpecs()) {
    auto text = std::make_unique<TdtpPolygonText>();
    // The raw pointer is taken before the move, which leaves the unique_ptr empty; the document
    // owns the text from then on.
    TdtpPolygonText *s = text.get();
    Doc.AddShape(std::move(text));
    s->SetBounds(t.L, t.T, t.W, t.Height * 1.4f);
    s->SetFontName(QString::fromLatin1(t.Font));
    s->SetFontHeight(t.Height);
    s->SetText(t.Text);
  }
}
} // namespace

void SaveBenchProject(const QString &File, const QByteArray &Jpeg) {
  TdtpDocument doc;
  doc.SetUndoEnabled(false);
  doc.SetPageCount(12);
  for (int i = 0; i < 12; ++i) {
    // AddShape is given no page, so the current one has to be chosen before anything is added.
    doc.SetCurrentPageIndex(i);
    auto shape = std::make_unique<TdtpBitmapShape>();
    TdtpBitmapShape *s = shape.get();
    doc.AddShape(std::move(shape));
    s->Image()->SetStorage(skArchive);
    // QBuffer wants a pointer to a non-const array. The copy shares its data with Jpeg, and
    // reading does not detach it.
    QByteArray copy = Jpeg;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    s->Image()->LoadFromStream(&b, QStringLiteral(".jpg"), 0);
    s->SetBounds(10, 10, 190, 126.67f);
    // Read back from the shape, so this has to follow SetBounds.
    s->Image()->BitmapWidth = s->DocWidth();
    s->Image()->BitmapHeight = s->DocHeight();
    s->Image()->BitmapDpi = 300;
    s->Image()->SetState(1);
    for (const TShapeLayout &layout : ShapeLayouts)
      AddShapeOf(doc, layout);
    AddTexts(doc);
  }
  doc.SetCurrentPageIndex(0);
  doc.SaveToFile(File);
}

TBenchCalendar::TBenchCalendar() : FDocument(std::make_unique<TdtpDocument>()) {
  TdtpDocument &doc = *FDocument;
  doc.SetUndoEnabled(false);
  TdtpPage &page = Page();
  // All positions in the tables assume 210 x 297 mm, so any other default page stops the benchmark
  // instead of timing a different layout.
  if (std::fabs(page.DocWidth() - 210) > 0.01f || std::fabs(page.DocHeight() - 297) > 0.01f)
    throw std::runtime_error("the new document's page is not A4");
  std::vector<TdtpBitmapShape *> photos;
  // The background rectangle lies under the photos, the other shapes above.
  AddShapeOf(doc, ShapeLayouts[0]);
  for (int i = 0; i < 3; ++i) {
    const TPhotoSpec &p = PhotoSpecs[i];
    const QString file = FDir.filePath(QStringLiteral("photo%1.jpg").arg(i));
    {
      // The inner block closes the file, which writes out its buffered data before LoadFromFile
      // opens it again.
      QFile f(file);
      if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the photos");
      WriteJpeg(&f, MakeBenchPhoto(p.PixelW, p.PixelH), {90, TJpegSubsampling::jss420});
    }
    auto shape = std::make_unique<TdtpBitmapShape>();
    TdtpBitmapShape *s = shape.get();
    doc.AddShape(std::move(shape));
    s->Image()->LoadFromFile(file, p.W, p.H, 300);
    s->SetBounds(p.L, p.T, p.W, p.H);
    s->SetDocAngle(p.Angle);
    s->SetMasterAlpha(p.Alpha);
    photos.push_back(s);
  }
  for (int i = 1; i < 6; ++i)
    AddShapeOf(doc, ShapeLayouts[i]);
  AddTexts(doc);
  // The painter draws the pictures as the photos decoded them.
  for (TdtpBitmapShape *s : photos) {
    TdtpBitmapAccess picture(*s->Image());
    if (!picture) throw std::runtime_error("a photo did not decode");
    // The deep copy keeps the pixels valid after the access object is gone. The order matches
    // PhotoSpecs, as Paint picks photos by that index.
    FPhotos.push_back(picture->AsQImage().copy());
  }
}

TBenchCalendar::~TBenchCalendar() = default;

QImage TBenchCalendar::PageImage(float Dpm) {
  // Rounded to whole pixels: at 300 dpi, about 11.81 per mm, the page is 2480 x 3508.
  QImage image(int(std::lround(210 * Dpm)), int(std::lround(297 * Dpm)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

void TBenchCalendar::Output(QImage &Image, float Dpm) {
  QPainter painter(&Image);
  TPainterCanvas canvas(painter);
  Page().RenderToDevice(canvas, TRect{0, 0, Image.width(), Image.height()}, Dpm, 0, false, false, true);
}

void TBenchCalendar::Paint(QImage &Image, float Dpm) {
  Image.fill(Qt::white);
  QPainter p(&Image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  p.scale(Dpm, Dpm);
  // Moves the origin to the box's top left corner and then turns about it, so callers draw from
  // (0, 0). Each call saves the painter's state and needs a matching restore, which also resets
  // the opacity.
  auto place = [&p](float L, float T, float Angle, int Alpha) {
    p.save();
    p.translate(L, T);
    p.rotate(-Angle); // our angles turn counter-clockwise on the page
    p.setOpacity(Alpha / 255.0);
  };
  auto shape = [&](const TShapeLayout &S) {
    place(S.L, S.T, S.Angle, S.Alpha);
    // The pen is scaled with the page: 0.5 mm is about 5.9 pixels at 300 dpi.
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), OutlineWidth));
    p.setBrush(ColorOf(S.Fill));
    p.drawPath(PathOf(S.Kind, QRectF(0, 0, S.W, S.H)));
    p.restore();
  };
  shape(ShapeLayouts[0]);
  for (int i = 0; i < 3; ++i) {
    const TPhotoSpec &s = PhotoSpecs[i];
    place(s.L, s.T, s.Angle, s.Alpha);
    p.drawImage(QRectF(0, 0, s.W, s.H), FPhotos[size_t(i)]);
    p.restore();
  }
  for (int i = 1; i < 6; ++i)
    shape(ShapeLayouts[i]);
  // Texts are placed in device pixels, because a font's pixel size is a whole number and
  // millimetre units would be far too coarse. A 7 mm digit at 300 dpi becomes 83 pixels. The floor
  // of 1 is there because Qt does not accept a size of zero.
  p.resetTransform();
  p.setPen(Qt::black);
  for (const TTextSpec &t : TextSpecs()) {
    QFont f(QString::fromLatin1(t.Font));
    f.setPixelSize(std::max(1, int(std::lround(t.Height * Dpm))));
    p.setFont(f);
    p.drawText(QRectF(t.L * Dpm, t.T * Dpm, t.W * Dpm, t.Height * 1.4 * Dpm), Qt::AlignLeft | Qt::AlignTop, t.Text);
  }
  p.end();
}
