// Page thumbnails of real projects: the shipped templates as a full-resolution render would
// show them, a page too large for a full render, and a page that cannot be drawn.

#include "app/program/projectfiles.h"
#include "tests/app/apptestenv.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/sdstorage.h"
#include "platform/core/folders.h"
#include "platform/core/numeric.h"
#include "platform/gfx/resample.h"
#include "platform/print/outputcanvas.h"

#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <random>
#include <gtest/gtest.h>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

class THost : public TProjectFilesHost {
public:
  int ProjectMessage(const QString &, TMsgDlgType, TMsgDlgButtons) override { return mrOk; }
  QString Constant(const QString &Name) override {
    return Name == QStringLiteral("strStrona") ? QStringLiteral("Page") : QString();
  }
};

// The thumbnail as a render of the whole page at the document's render resolution, shrunk
// with the bitmap's own (nearest) resampler or averaged: what thumbnails were made from.
QImage FullRenderThumbnail(TdtpDocument &Doc, TdtpPage &Page, TResamplerKind Kind) {
  const int w = Doc.ThumbnailWidth(), h = Doc.ThumbnailHeight();
  QImage thumb(w, h, QImage::Format_RGB888);
  const uint32_t c = Doc.ControlColor().Value;
  thumb.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  const float dpm = Doc.RenderDpm();
  const int bw = Round(double(dpm) * Page.DocWidth()), bh = Round(double(dpm) * Page.DocHeight());
  TBitmap32 bitmap(bw, bh);
  bitmap.Clear(SetColorAlpha(WinColorToColor32(Page.BHandleEdgeColor()), 0));
  TDeviceContext dc;
  dc.DeviceType = TDeviceType::dtPrinter;
  dc.BackColor = SetColorAlpha(WinColorToColor32(Page.GetPageColor()), 0);
  dc.Dpm = Doc.ScreenDpm();
  dc.TargetDpm = std::min(5.905512f, dpm);
  dc.RenderQuality = Doc.Quality();
  Doc.BeginPrinting();
  Page.RenderTo(bitmap, TFloatRect{0, 0, Page.DocWidth(), Page.DocHeight()}, dc, true);
  Doc.EndPrinting();
  const TRect r{1, 1, w - 1, h - 1};
  const double s = std::min(double(r.Width()) / bw, double(r.Height()) / bh);
  const int pw = Round(s * bw), ph = Round(s * bh);
  const int left = r.Left + (r.Width() - pw) / 2, top = r.Top + (r.Height() - ph) / 2;
  TBitmap32 small(pw, ph);
  StretchTransfer(small, small.BoundsRect(), small.BoundsRect(), bitmap, bitmap.BoundsRect(), Kind,
                  TDrawMode::dmOpaque, TCombineMode::cmBlend, 255);
  {
    QPainter painter(&thumb);
    TPainterCanvas canvas(painter);
    canvas.StretchBitmap(TRect{left, top, left + pw, top + ph}, small);
  }
  const double f = std::min(double(w) / Page.DocWidth(), double(h) / Page.DocHeight());
  const int fw = Round(f * Page.DocWidth()), fh = Round(f * Page.DocHeight());
  const int fl = (w - fw) / 2, ft = (h - fh) / 2;
  auto set = [&](int X, int Y) {
    if (X >= 0 && Y >= 0 && X < w && Y < h) thumb.setPixel(X, Y, qRgb(0, 0, 0));
  };
  for (int x = fl; x < fl + fw; ++x)
    set(x, ft), set(x, ft + fh - 1);
  for (int y = ft; y < ft + fh; ++y)
    set(fl, y), set(fl + fw - 1, y);
  return thumb;
}

// The largest difference of one channel, and the share of pixels differing by more than 2.
struct TDifference {
  int Max = 0;
  double Over2 = 0, Mean = 0;
};
TDifference Compare(const QImage &A, const QImage &B) {
  TDifference d;
  if (A.size() != B.size()) return TDifference{255, 1};
  int over = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      const int m = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      d.Max = std::max(d.Max, m);
      d.Mean += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      over += m > 2;
    }
  d.Over2 = double(over) / (A.width() * A.height());
  d.Mean /= 3.0 * A.width() * A.height();
  return d;
}

class ThumbnailTest : public ::testing::Test {
protected:
  void SetUp() override {
    Files = std::make_unique<TProjectFiles>(Doc, Host, Settings);
    Doc.OnSaveAdditionalInfo = [this](TdtpDocument *, TXmlNode &N) { Files->DocumentSaveAdditionalInfo(N); };
    Doc.OnLoadAdditionalInfo = [this](TdtpDocument *, TXmlNode &N) { Files->DocumentLoadAdditionalInfo(N); };
  }
  QTemporaryDir Dir;
  TdtpDocument Doc;
  THost Host;
  TProgramSettings Settings;
  std::unique_ptr<TProjectFiles> Files;
};

// Today's thumbnails picked single pixels of the full render (aliased text and lines); the
// thumbnail made at its own size matches the full render averaged down, apart from the edges
// where the averaging blocks of the two sizes fall differently.
TEST_F(ThumbnailTest, ShippedTemplatesLookAsTheirFullRender) {
  for (const char *file : {"templates/Calendar 12 months.ovp", "templates/Three photos.ovp", "new/Blank A4.ovp"}) {
    Files->LoadMode = QStringLiteral("nowy");
    ASSERT_TRUE(Files->LoadProjectFile(ProgramFolder() + QString::fromLatin1(file))) << file;
    ASSERT_EQ(Doc.RenderDpm(), 300.0f / 25.4f);
    for (int i = 0; i < Doc.PageCount(); ++i) {
      TdtpPage &page = *Doc.Pages(i);
      page.SetModified(true);
      const QImage *thumb = page.GetThumbnail();
      ASSERT_NE(thumb, nullptr) << file << " page " << i;
      ASSERT_EQ(thumb->size(), QSize(160, 110));
      const TDifference d = Compare(*thumb, FullRenderThumbnail(Doc, page, TResamplerKind::rkDraft));
      EXPECT_LE(d.Mean, 1.0) << file << " page " << i;
      EXPECT_LE(d.Over2, 0.05) << file << " page " << i;
      EXPECT_LE(d.Max, 48) << file << " page " << i;
      // Against today's picked pixels the difference stays that of the aliasing.
      EXPECT_LE(Compare(*thumb, FullRenderThumbnail(Doc, page, TResamplerKind::rkNearest)).Mean, 6.0) << file;
    }
  }
}

// A page that raises while it is drawn.
class TBrokenPage : public TdtpPage {
public:
  void Paint(TBitmap32 &, TDeviceContext &) override { throw std::runtime_error("broken page"); }
};

void AddRectangle(TdtpDocument &Doc, TdtpPage &Page, TColor Color) {
  auto r = std::make_unique<TdtpRectangleShape>();
  r->SetBounds(0, 0, Page.DocWidth(), Page.DocHeight());
  r->SetFillColor(Color);
  Doc.SetCurrentPageIndex(Page.GetPageIndex());
  Doc.AddShape(std::move(r));
}

QRgb Centre(const QImage &Image) { return Image.pixel(Image.width() / 2, Image.height() / 2); }

// A photo is decoded for the thumbnail's own resolution, not the page's: the thumbnail still
// looks as the full render averaged down, the photo's fine stripes and noise included.
TEST_F(ThumbnailTest, APhotoLooksAsInItsFullRender) {
  QImage photo(2400, 1800, QImage::Format_RGB32);
  std::mt19937 rng(5);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) {
      const int n = int(rng() % 31) - 15, stripe = (x / 3 + y / 5) % 2 ? 40 : 0;
      photo.setPixel(x, y, qRgb(std::clamp(x * 255 / 2400 + n, 0, 255), std::clamp(y * 255 / 1800 + stripe, 0, 255),
                                std::clamp(128 + n + stripe, 0, 255)));
    }
  const QString file = Dir.filePath(QStringLiteral("photo.jpg"));
  ASSERT_TRUE(photo.save(file, "JPG", 92));
  Doc.SetRenderDpm(300.0f / 25.4f);
  Doc.SetThumbnailWidth(160);
  Doc.SetThumbnailHeight(110);
  TdtpPage &page = *Doc.Pages(0);
  Doc.SetCurrentPageIndex(0);
  auto crop = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap *p = crop.get();
  Doc.AddShape(std::move(crop));
  p->SetBounds(10, 10, 190, 142.5f);
  ASSERT_TRUE(p->LoadPictureFile(file));
  // Only the file's bytes held, as after a project is opened.
  p->Image()->Release();
  page.SetModified(true);
  const QImage *thumb = page.GetThumbnail();
  ASSERT_NE(thumb, nullptr);
  const TDifference d = Compare(*thumb, FullRenderThumbnail(Doc, page, TResamplerKind::rkDraft));
  EXPECT_LE(d.Mean, 1.0);
  EXPECT_LE(d.Over2, 0.05);
}

// A 2 m x 2 m page at 300 dpi (a 23622 x 23622 render) saves with its thumbnail.
TEST_F(ThumbnailTest, AHugePageSavesWithItsThumbnail) {
  Doc.SetRenderDpm(300.0f / 25.4f);
  Doc.SetThumbnailWidth(160);
  Doc.SetThumbnailHeight(110);
  Doc.SetStoreThumbnails(true);
  TdtpPage &page = *Doc.Pages(0);
  page.SetPageWidth(2000);
  page.SetPageHeight(2000);
  AddRectangle(Doc, page, TColor(0x2040E0));
  const QString file = Dir.filePath(QStringLiteral("huge.ovd"));
  ASSERT_NO_THROW(Doc.SaveToFile(file));
  TdtpDocument again;
  again.LoadFromFile(file);
  ASSERT_EQ(again.PageCount(), 1);
  const QImage *thumb = again.Pages(0)->Thumbnail();
  ASSERT_NE(thumb, nullptr);
  EXPECT_FALSE(again.Pages(0)->ThumbnailOutOfDate());
  EXPECT_EQ(thumb->size(), QSize(160, 110));
  EXPECT_EQ(Centre(*thumb), qRgb(0xE0, 0x40, 0x20));
  EXPECT_EQ(again.Pages(0)->GetPageWidth(), 2000);
}

// A page that cannot be drawn is marked; the pages after it get their thumbnails, automatic
// and saved, and the save succeeds.
TEST_F(ThumbnailTest, AFailingPageLeavesTheOthersThumbnails) {
  Doc.SetStoreThumbnails(true);
  Doc.AddPage(std::make_unique<TBrokenPage>());
  Doc.AddPage();
  ASSERT_EQ(Doc.PageCount(), 3);
  const TColor colours[] = {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)};
  for (int i = 0; i < 3; ++i)
    AddRectangle(Doc, *Doc.Pages(i), colours[i]);
  Doc.SetCurrentPageIndex(0);
  Doc.SetAutoPageUpdate(true);
  Doc.SetPageUpdateInterval(0);
  Doc.AutoUpdateThumbnails();
  EXPECT_TRUE(Doc.Pages(1)->ThumbnailFailed());
  EXPECT_FALSE(Doc.Pages(1)->ThumbnailOutOfDate()) << "not tried again at every tick";
  for (int i : {0, 2}) {
    ASSERT_NE(Doc.Pages(i)->Thumbnail(), nullptr) << i;
    EXPECT_FALSE(Doc.Pages(i)->ThumbnailFailed());
    EXPECT_EQ(Centre(*Doc.Pages(i)->Thumbnail()), QColor(colours[i].Value & 0xFF, (colours[i].Value >> 8) & 0xFF,
                                                         colours[i].Value >> 16).rgb());
  }
  for (int i = 0; i < 3; ++i)
    Doc.Pages(i)->SetModified(true);
  const QString file = Dir.filePath(QStringLiteral("three.ovd"));
  ASSERT_NO_THROW(Doc.SaveToFile(file));
  TdtpDocument again;
  again.LoadFromFile(file);
  ASSERT_EQ(again.PageCount(), 3);
  EXPECT_NE(again.Pages(0)->Thumbnail(), nullptr);
  EXPECT_EQ(again.Pages(1)->Thumbnail(), nullptr);
  EXPECT_NE(again.Pages(2)->Thumbnail(), nullptr);
}

} // namespace
