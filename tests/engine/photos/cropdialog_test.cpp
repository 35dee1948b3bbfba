// The crop dialog: band constraints and rounding, the overlay, a drag on the view, and the
// crop bitmap's picture editing through a stub picture chooser.

#include "engine/photos/cropbitmap.h"
#include "engine/photos/cropdialog.h"
#include "engine/photos/cropservices.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "platform/ui/imgview32.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/shapetestkit.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks photo cropping at three levels: the free functions that constrain, round and paint a crop
// rectangle, the dialog driven by synthetic mouse events, and a crop shape whose editing opens
// that dialog. The shape test gets its pictures from stub services set with SetCropServices, which
// queue file names and record the folders asked for. A timer armed before the edit acts on the
// dialog while the edit call is still running. All of it relies on the suite setup having created
// the application and registered the shapes and formats.
constexpr TColor32 Red(0xFFFF0000u), Blue(0xFF0000FFu), White(0xFFFFFFFFu);

class CropDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are static.
    // The application is created only if none exists and is not deleted here.
    static int argc = 1;
    static char name[] = "cropdialog_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterPolygonShapeClasses();
    RegisterTextShapeClasses();
    RegisterBitmapShapeClasses();
    RegisterCropBitmapClass();
    RegisterRasterFormats();
    RegisterBitmapResourceClasses();
  }
};

void Mouse(QWidget *W, QEvent::Type Type, QPointF P) {
  // A move reports no changed button but the left one as held; a release reports the left one as
  // changed and none held, as Qt does for real input.
  QMouseEvent e(Type, P, W->mapToGlobal(P), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the event can live on the stack and callers can check
  // the result at once.
  QApplication::sendEvent(W, &e);
}

void Drag(QWidget *W, QPointF From, QPointF To) {
  Mouse(W, QEvent::MouseButtonPress, From);
  Mouse(W, QEvent::MouseMove, (From + To) / 2);
  Mouse(W, QEvent::MouseMove, To);
  Mouse(W, QEvent::MouseButtonRelease, To);
}

TEST_F(CropDialogTest, ConstrainKeepsProportionsAndTheMargin) {
  struct TRow {
    TFloatRect Old, New, Want;
  } rows[] = {
      // A move keeps the size and stops at the margin.
      {{0, 0, 200, 100}, {-100, 10, 100, 110}, {-80, 10, 120, 110}},
      {{0, 0, 200, 100}, {300, 250, 500, 350}, {280, 250, 480, 350}},
      // Growing one side grows both by the larger factor; shrinking by the smaller.
      {{0, 0, 200, 100}, {0, 0, 300, 100}, {0, 0, 300, 150}},
      {{0, 0, 200, 100}, {0, 0, 100, 90}, {0, 0, 100, 50}},
      // Growth stops at the picture plus both margins: (400 + 160) / 200 = 2.8.
      {{0, 0, 200, 100}, {0, 0, 1000, 100}, {-80, 0, 480, 280}},
  };
  for (const TRow &r : rows) {
    const TFloatRect got = ConstrainCropRect(r.Old, r.New, 400, 300, 80);
    EXPECT_NEAR(got.Left, r.Want.Left, 1e-3) << r.New.Left << "," << r.New.Right;
    EXPECT_NEAR(got.Top, r.Want.Top, 1e-3) << r.New.Left << "," << r.New.Right;
    EXPECT_NEAR(got.Right, r.Want.Right, 1e-3) << r.New.Left << "," << r.New.Right;
    EXPECT_NEAR(got.Bottom, r.Want.Bottom, 1e-3) << r.New.Left << "," << r.New.Right;
  }
  // The sides beyond the margin land on -80 and 480, and 10.5 becomes 10, so a half is not rounded
  // up here.
  EXPECT_EQ(GetCropRect(TFloatRect{-90.4f, 10.5f, 490.6f, 100.2f}, 400, 300, 80), (TRect{-80, 10, 480, 100}));
}

// Masks out the left half.
class THalfMask : public TdtpMaskEffectBase {
public:
  void ApplyMasks(TByteMap &Map, const TRect &Rect) override {
    // Only zeros are written; the other half keeps whatever the caller put in the map. For the 10
    // wide rectangle below, columns 5 to 9 are cleared and 10 to 14 kept.
    for (int y = Rect.Top; y < Rect.Bottom; ++y)
      for (int x = Rect.Left; x < Rect.Left + (Rect.Right - Rect.Left) / 2; ++x)
        Map.Value(x, y) = 0;
  }
};

TEST_F(CropDialogTest, OverlayDarkensOutsideFadesMaskedPartsAndShowsTheFrame) {
  TBitmap32 buffer(20, 20);
  // 0xC8 is 200, so darkening to half gives 100 outside the band, while the pixel at its top left
  // corner stays as it was.
  buffer.Clear(TColor32(0xFFC8C8C8u));
  PaintCropOverlay(buffer, TRect{5, 5, 15, 15}, nullptr, nullptr);
  EXPECT_EQ(buffer.Pixel(0, 0).R(), 100);
  EXPECT_EQ(buffer.Pixel(10, 0).G(), 100);
  EXPECT_EQ(buffer.Pixel(19, 19).B(), 100);
  EXPECT_EQ(buffer.Pixel(5, 5), TColor32(0xFFC8C8C8u));

  // Blue has no red, so the red channel measures just how much white shows through.
  buffer.Clear(Blue);
  THalfMask mask;
  PaintCropOverlay(buffer, TRect{5, 5, 15, 15}, &mask, nullptr);
  // Masked out: alpha 127 over white; kept: alpha 254 over white.
  EXPECT_NEAR(buffer.Pixel(6, 10).R(), 128, 1);
  EXPECT_NEAR(buffer.Pixel(13, 10).R(), 1, 1);

  TBitmap32 frame(2, 2);
  frame.Clear(Red);
  buffer.Clear(Blue);
  // The rectangle sticks out on the left and at the bottom, so the 2 x 2 frame is both stretched
  // and clipped. Column 16 lies outside it and shows blue halved, 255 to 127.
  PaintCropOverlay(buffer, TRect{-5, 5, 15, 25}, nullptr, &frame);
  EXPECT_EQ(buffer.Pixel(0, 10), Red);
  EXPECT_EQ(buffer.Pixel(16, 10).B(), 127);
}

TEST_F(CropDialogTest, DraggingTheBandMovesAndResizesItInProportion) {
  TfrmCropBitmap dialog;
  EXPECT_EQ(dialog.size(), QSize(664, 477));
  // The dialog is not shown in this test, so isVisible would be false for any button; isVisibleTo
  // tells whether this one is hidden itself.
  EXPECT_FALSE(dialog.ReplaceButton()->isVisibleTo(&dialog));
  TBitmap32 picture(400, 300);
  picture.Clear(Red);
  dialog.CropMargin = 80;
  dialog.Setup(picture, TRect{0, 0, 200, 150});
  TImgView32 *view = dialog.View();
  // View pixels per picture pixel. Drag distances are multiplied by it so that the expected crop
  // can be given in picture pixels.
  const double s = view->Scale();
  ASSERT_GT(s, 0);
  EXPECT_NEAR(s, 0.7 * std::min(view->width() / 400.0, view->height() / 300.0), 1e-9);

  const QPointF centre = view->BandViewRect().center();
  Drag(view, centre, centre + QPointF(50 * s, 20 * s));
  EXPECT_EQ(dialog.GetCropRect(), (TRect{50, 20, 250, 170}));

  // The right edge's grip dragged far out: both sides grow until the margin stops them.
  const QRectF band = view->BandViewRect();
  // The band is read again after the first drag, since that moved it and its grips.
  const QPointF grip(band.right(), band.center().y());
  Drag(view, grip, grip + QPointF(2000, 0));
  const TRect r = dialog.GetCropRect();
  // The width limit is 400 + 2 * 80 = 560. In proportion the height is 420, below its own limit of
  // 300 + 2 * 80 = 460, so the width decides.
  EXPECT_EQ(r.Right - r.Left, 560);
  EXPECT_EQ((r.Right - r.Left) * 3, (r.Bottom - r.Top) * 4);
  EXPECT_GE(r.Left, -80);
  EXPECT_LE(r.Bottom, 380);
}

// The file goes away with Dir, so Dir must outlive every use of the returned path.
QString WritePng(const QTemporaryDir &Dir, const char *Name, int W, int H) {
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(qRgb(0, 0, 255));
  const QString path = Dir.filePath(QString::fromLatin1(Name));
  img.save(path, "PNG");
  return path;
}

class TStubDialog : public TdtpPictureOpenDialog {
public:
  // Folders is held by reference: the record belongs to the services and outlives each dialog, so
  // the services must outlive the dialogs.
  TStubDialog(QString File, QStringList &Folders) : FFile(std::move(File)), FFolders(Folders) {}
  void SetInitialDir(const QString &Folder) override { FFolders.append(Folder); }
  // An empty file name stands for the user cancelling.
  bool Execute() override { return !FFile.isEmpty(); }
  QString GetFileName() const override { return FFile; }

private:
  QString FFile;
  QStringList &FFolders;
};

class TStubServices : public TdtpCropServices {
public:
  std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() override {
    // Each dialog created uses up one queued file; once the queue is empty, the next one cancels.
    QString next = Files.isEmpty() ? QString() : Files.takeFirst();
    return std::make_unique<TStubDialog>(next, Folders);
  }
  QString PhotoFolder() const override { return QStringLiteral("/photos/"); }
  QString ClipartFolder() const override { return QStringLiteral("/clipart/"); }
  QString FramesFolder() const override { return QStringLiteral("/frames/"); }
  QString BackgroundsFolder() const override { return QStringLiteral("/backgrounds/"); }
  QString LastPhotoFolder() const override { return Last; }
  void SetLastPhotoFolder(const QString &Folder) override { Last = Folder; }
  int PictureQualityDivisor() const override { return 1; }
  bool StorageExternal() const override { return External; }
  // Only the OK caption is changed, so finding it on the button proves that the text came through
  // here.
  QString Translate(const QString &Name) const override { return Name == QLatin1String("dlgok") ? QStringLiteral("Dobrze") : Name; }
  QString LoadFromFileCaption() const override { return QStringLiteral("Load from file"); }

  QStringList Files, Folders;
  QString Last;
  bool External = false;
};

// Runs Action on the crop dialog once it shows, then closes it with OK.
void WhenDialogShows(std::function<void(TfrmCropBitmap &)> Action) {
  auto *timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, Action] {
    // Polls until the dialog is up, as the call that opens it does not return before it is closed.
    // Hidden dialogs can be in the list too, hence the visibility test.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = dynamic_cast<TfrmCropBitmap *>(w); d && d->isVisible()) {
        // Stopped before Action, so that events processed during it cannot start it a second time.
        // The timer is inside its own signal here, so it is deleted later, not at once.
        timer->stop();
        timer->deleteLater();
        Action(*d);
        d->OkButton()->click();
        return;
      }
  });
  timer->start(1);
}

TEST_F(CropDialogTest, EditImageChoosesAPictureThenCropsAndReplaces) {
  QTemporaryDir dir;
  TStubServices services;
  SetCropServices(&services);
  const QString first = WritePng(dir, "first.png", 400, 300);
  const QString second = WritePng(dir, "second.png", 200, 200);

  // Cancelling the choice leaves the empty shape and opens no crop dialog.
  TdtpCropBitmap shape;
  shape.SetName(QStringLiteral("Photo"));
  shape.SetBounds(0, 0, 100, 100);
  // No files are queued, so the chooser cancels.
  shape.EditImage();
  EXPECT_TRUE(shape.PictureSize().isEmpty());
  EXPECT_EQ(services.Folders, QStringList{QStringLiteral("/photos/")});

  // The edit takes the first file, the click on Replace the second.
  services.Files = {first, second};
  std::vector<QString> seen;
  WhenDialogShows([&](TfrmCropBitmap &d) {
    seen.push_back(d.OkButton()->text());
    seen.push_back(d.ReplaceButton()->text());
    EXPECT_TRUE(d.ReplaceButton()->isVisible());
    // The shape is square, so the crop starts as the largest centred square of the 400 x 300
    // picture: 300 wide, from (400 - 300) / 2 = 50.
    EXPECT_EQ(d.GetCropRect(), (TRect{50, 0, 350, 300}));
    EXPECT_EQ(d.CropMargin, 60);
    d.ReplaceButton()->click();
    EXPECT_EQ(d.View()->Bitmap().Width(), 200);
  });
  shape.EditImage();
  EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("Dobrze"), QStringLiteral("Load from file")}));
  EXPECT_EQ(shape.PictureSize(), QSize(200, 200));
  // The second picture is square like the shape, so all of it is kept.
  EXPECT_EQ(shape.CropRect(), (TRect{0, 0, 200, 200}));
  EXPECT_EQ(services.Last, dir.path() + u'/');
  // "Replace Image" always starts a photo in the photo folder; the first choice started in
  // the last photo folder, still empty then.
  EXPECT_EQ(services.Folders,
            (QStringList{QStringLiteral("/photos/"), QStringLiteral("/photos/"), QStringLiteral("/photos/")}));
  // The services are a local object, so the global pointer is cleared before they go out of scope.
  SetCropServices(nullptr);
}

} // namespace
