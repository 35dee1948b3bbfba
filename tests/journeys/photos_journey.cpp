// Photos on a page as a person adds them: Add Image with the picture dialog, the browser's
// thumbnails dragged onto a template's placeholder, Replace Image, the crop dialog; a cut photo
// told once as incomplete.

#include "editorsteps.h"

#include "app/pages/pagelist.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "library/thumbnailgrid.h"
#include "platform/ui/imgview32.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QtEndian>

namespace {

using namespace editorsteps;

// Pictures of two colours, so that what shows of them can be told apart on the page.
QImage Halves(QSize Size, QColor First, QColor Second, bool LeftRight) {
  QImage image(Size, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), First);
  p.fillRect(LeftRight ? QRect(Size.width() / 2, 0, Size.width(), Size.height()) : QRect(0, Size.height() / 2, Size.width(), Size.height()),
             Second);
  return image;
}

QByteArray JpegOf(const QImage &Image) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  Image.save(&out, "JPG", 95);
  return out.data();
}

// The JPEG with an Exif block whose orientation tag says how to turn it for showing.
QByteArray WithOrientation(const QByteArray &Jpeg, quint16 Orientation) {
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  auto put16 = [&tiff](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto put32 = [&](quint32 v) { put16(quint16(v & 0xFFFF)), put16(quint16(v >> 16)); };
  put16(1);                                      // one entry
  put16(0x0112), put16(3), put32(1), put16(Orientation), put16(0);
  put32(0);                                      // no next directory
  const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  const quint16 length = quint16(exif.size() + 2);
  segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
  return Jpeg.left(2) + segment + Jpeg.mid(2);
}

// The visible widgets of a class without a meta-object under Root.
template <class T> QList<T *> Shown(TJourney &j, QWidget *Root) {
  QList<T *> found;
  for (QWidget *w : j.Visible<QWidget>(Root))
    if (auto *t = dynamic_cast<T *>(w)) found << t;
  return found;
}

bool Write(const QString &File, const QByteArray &Bytes) {
  QDir().mkpath(QFileInfo(File).absolutePath());
  QFile f(File);
  return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// The person's pictures in ~/Pictures.
struct TPictures {
  QString Folder, Beach, Balloon, Tower, Forest, Letter;
  explicit TPictures(const TJourney &j) {
    Folder = j.HomeFolder() + QStringLiteral("/Pictures/");
    Beach = Folder + QStringLiteral("beach.jpg");     // red left, blue right
    Balloon = Folder + QStringLiteral("balloon.png"); // a green disc on transparent
    Tower = Folder + QStringLiteral("tower.jpg");     // stored landscape, shown turned a quarter right
    Forest = Folder + QStringLiteral("forest.jpg");   // green
    Letter = Folder + QStringLiteral("letter.jpg");   // a text
    EXPECT_TRUE(Write(Beach, JpegOf(Halves(QSize(300, 200), QColor(220, 30, 30), QColor(30, 60, 220), true))));
    QImage balloon(200, 200, QImage::Format_ARGB32);
    balloon.fill(Qt::transparent);
    {
      QPainter p(&balloon);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 170, 60));
      p.drawEllipse(QPointF(100, 100), 70, 70);
    }
    EXPECT_TRUE(balloon.save(Balloon));
    // Stored with red on top and blue below; turned a quarter right, red is on the right.
    EXPECT_TRUE(Write(Tower, WithOrientation(JpegOf(Halves(QSize(240, 120), QColor(220, 30, 30), QColor(30, 60, 220), false)), 6)));
    EXPECT_TRUE(Write(Forest, JpegOf(Halves(QSize(300, 200), QColor(40, 160, 60), QColor(40, 160, 60), true))));
    EXPECT_TRUE(Write(Letter, "Dear friend,\nthis is a letter, not a picture.\n"));
  }
};

bool Red(QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }
bool Blue(QColor c) { return c.blue() > 150 && c.red() < 110 && c.green() < 130; }
bool Green(QColor c) { return c.green() > 120 && c.red() < 110 && c.blue() < 110; }
bool White(QColor c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; }
std::string Text(QColor c) { return c.name().toStdString(); }

// The page's pixel at a fraction of a shape's box.
QColor InShape(TJourney &j, const TdtpShape &Shape, float Fx, float Fy) {
  return PagePixel(j, Shape.DocLeft() + Fx * Shape.DocWidth(), Shape.DocTop() + Fy * Shape.DocHeight());
}

// What the window shows of the page view: its backing store as the last paints left it.
QImage ViewOnScreen(TJourney &j) {
  QWidget *view = PageSurface(j);
  const QRect r(view->mapTo(&j.Main(), QPoint(0, 0)), view->size());
  return j.Main().screen()->grabWindow(j.Main().winId(), r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
      QImage::Format_RGB32);
}

// The largest difference of a colour channel between two pictures of one size.
int LargestDifference(const QImage &A, const QImage &B) {
  if (A.size() != B.size()) return 255;
  int most = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }
  return most;
}

// The file list of Qt's file dialog that shows.
QAbstractItemView *FileList(TJourney &j, QWidget &Dialog) {
  for (QAbstractItemView *v : j.Visible<QAbstractItemView>(&Dialog))
    if (v->objectName() == u"listView" || v->objectName() == u"treeView") return v;
  ADD_FAILURE() << "no file list in the dialog";
  return nullptr;
}

// Insert → Add Image, the picture chosen by Choose in the dialog, a rectangle drawn on the page
// from (Left, Top) to (Right, Bottom) millimetres; the new photo, or nil.
TdtpCropBitmap *AddImage(TJourney &j, const std::function<void(QWidget &)> &Choose, QRectF Box) {
  TdtpDocument &doc = j.Main().Document();
  const int before = doc.GetShapeCount();
  j.WhenModal(QStringLiteral("Open"), Choose);
  if (!j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Image")}) || !j.WaitForModals()) return nullptr;
  Drag(PageSurface(j), OnPage(j, float(Box.left()), float(Box.top())), OnPage(j, float(Box.right()), float(Box.bottom())));
  j.Settle(200);
  EXPECT_EQ(doc.GetShapeCount(), before + 1);
  return doc.GetShapeCount() == before + 1 ? dynamic_cast<TdtpCropBitmap *>(doc.Shapes(before)) : nullptr;
}

} // namespace

// Add Image with a JPEG picked in the dialog's list, a PNG with alpha and a JPEG turned by its
// Exif orientation each typed in full into the dialog's name box; a text named .jpg refused in
// a box with OK; Replace Image from the photo's pop-up, undone in one step; the crop dialog's
// band dragged with the mouse. Each shows on the page as it should.
TEST(Journeys, Photos) {
  TJourney j(QStringLiteral("photos"));
  const TPictures pictures(j);
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();

  TdtpCropBitmap *beach = AddImage(j, [&](QWidget &d) {
    // Into the pictures folder by its path, then a double-click on the file.
    ASSERT_TRUE(j.TypeFileName(d, pictures.Folder));
    ASSERT_TRUE(j.ClickItem(FileList(j, d), QStringLiteral("beach.jpg"), 5000, true));
  }, QRectF(QPointF(8, 8), QPointF(48, 40)));
  ASSERT_TRUE(beach);
  EXPECT_NEAR(beach->DocWidth() / beach->DocHeight(), 1.5, 0.05) << "the picture's own aspect";
  EXPECT_TRUE(Red(InShape(j, *beach, 0.2f, 0.5f))) << Text(InShape(j, *beach, 0.2f, 0.5f));
  EXPECT_TRUE(Blue(InShape(j, *beach, 0.8f, 0.5f))) << Text(InShape(j, *beach, 0.8f, 0.5f));
  j.Shot(QStringLiteral("jpeg"));

  TdtpCropBitmap *balloon =
      AddImage(j, [&](QWidget &d) { ASSERT_TRUE(j.TypeFileName(d, pictures.Balloon)); }, QRectF(QPointF(56, 8), QPointF(86, 38)));
  ASSERT_TRUE(balloon) << "the PNG typed in full was not inserted";
  EXPECT_TRUE(Green(InShape(j, *balloon, 0.5f, 0.5f))) << Text(InShape(j, *balloon, 0.5f, 0.5f));
  EXPECT_TRUE(White(InShape(j, *balloon, 0.06f, 0.06f))) << "the page shows through: " << Text(InShape(j, *balloon, 0.06f, 0.06f));

  TdtpCropBitmap *tower =
      AddImage(j, [&](QWidget &d) { ASSERT_TRUE(j.TypeFileName(d, pictures.Tower)); }, QRectF(QPointF(96, 8), QPointF(116, 48)));
  ASSERT_TRUE(tower);
  EXPECT_NEAR(tower->DocHeight() / tower->DocWidth(), 2, 0.1) << "turned upright by its orientation";
  EXPECT_TRUE(Blue(InShape(j, *tower, 0.25f, 0.5f))) << Text(InShape(j, *tower, 0.25f, 0.5f));
  EXPECT_TRUE(Red(InShape(j, *tower, 0.75f, 0.5f))) << Text(InShape(j, *tower, 0.75f, 0.5f));
  j.Shot(QStringLiteral("three-pictures"));

  // A text named like a picture: said so in a box the person closes with OK; nothing changes.
  const int shapes = doc.GetShapeCount();
  const int undo = doc.UndoCount();
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { ASSERT_TRUE(j.TypeFileName(d, pictures.Letter)); });
  j.WhenModal(QStringLiteral("Error"), [&](QWidget &box) {
    j.Shot(QStringLiteral("unreadable"));
    EXPECT_TRUE(j.ClickButton(&box, QStringLiteral("OK")));
  });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Image")}));
  ASSERT_TRUE(j.WaitForModals());
  Drag(PageSurface(j), OnPage(j, 20, 60), OnPage(j, 60, 90));
  EXPECT_EQ(doc.GetShapeCount(), shapes);
  EXPECT_EQ(doc.UndoCount(), undo);
  EXPECT_TRUE(White(PagePixel(j, 40, 75)));

  // Replace Image from the photo's pop-up: the forest; one Undo brings the beach back.
  const QPoint onBeach = OnPage(j, beach->DocLeft() + beach->DocWidth() / 2, beach->DocTop() + beach->DocHeight() / 2);
  j.Click(PageSurface(j), onBeach);
  {
    // Chosen, the photo shows in the picture panel's preview: red on the left, blue on the right.
    QLabel *preview = j.Main().findChild<QLabel *>(QStringLiteral("ImageEnView2"));
    ASSERT_TRUE(preview);
    ASSERT_TRUE(j.WaitFor([&] { return preview->isVisible() && !preview->pixmap().isNull(); }));
    const QImage p = preview->pixmap().toImage();
    EXPECT_TRUE(Red(p.pixelColor(p.width() / 5, p.height() / 2))) << Text(p.pixelColor(p.width() / 5, p.height() / 2));
    EXPECT_TRUE(Blue(p.pixelColor(p.width() * 4 / 5, p.height() / 2))) << Text(p.pixelColor(p.width() * 4 / 5, p.height() / 2));
  }
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { ASSERT_TRUE(j.TypeFileName(d, pictures.Forest)); });
  j.Click(PageSurface(j), onBeach, Qt::RightButton);
  ASSERT_TRUE(j.ChoosePopup({QStringLiteral("Replace Image")}));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(200);
  EXPECT_TRUE(Green(InShape(j, *beach, 0.2f, 0.5f))) << Text(InShape(j, *beach, 0.2f, 0.5f));
  EXPECT_TRUE(Green(InShape(j, *beach, 0.8f, 0.5f)));
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(200);
  EXPECT_TRUE(Red(InShape(j, *beach, 0.2f, 0.5f))) << Text(InShape(j, *beach, 0.2f, 0.5f));
  EXPECT_TRUE(Blue(InShape(j, *beach, 0.8f, 0.5f)));

  // The crop dialog: the band's bottom-right grip dragged to its middle keeps the left half,
  // all red.
  j.WhenModal(QStringLiteral("Select Crop Area"), [&](QWidget &d) {
    QList<TImgView32 *> views = Shown<TImgView32>(j, &d);
    ASSERT_EQ(views.size(), 1);
    TImgView32 *view = views.first();
    const QRectF band = view->BandViewRect();
    ASSERT_FALSE(band.isEmpty());
    Drag(view, (band.bottomRight() - QPointF(1, 1)).toPoint(), band.center().toPoint());
    j.Shot(QStringLiteral("crop"));
    EXPECT_TRUE(j.ClickButton(&d, QStringLiteral("OK")));
  });
  QTest::mouseDClick(PageSurface(j), Qt::LeftButton, Qt::NoModifier, onBeach);
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(200);
  EXPECT_LT(beach->CropRect().Right - beach->CropRect().Left, 200);
  EXPECT_TRUE(Red(InShape(j, *beach, 0.2f, 0.5f))) << Text(InShape(j, *beach, 0.2f, 0.5f));
  EXPECT_TRUE(Red(InShape(j, *beach, 0.8f, 0.5f))) << "only the red half shows: " << Text(InShape(j, *beach, 0.8f, 0.5f));
  j.Shot(QStringLiteral("cropped"));

  // The photo dragged by its body follows the pointer; the window then shows what a repaint
  // of the page shows. The window has the keyboard again, as a window manager gives it back
  // after a dialog: the view drags shapes only while it has the focus.
  j.Main().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&j.Main()));
  const float left = beach->DocLeft(), top = beach->DocTop();
  const QPoint grip = OnPage(j, left + beach->DocWidth() / 2, top + beach->DocHeight() / 2);
  Drag(PageSurface(j), grip, grip + QPoint(70, 50));
  EXPECT_GT(beach->DocLeft(), left + 5);
  EXPECT_GT(beach->DocTop(), top + 5);
  EXPECT_TRUE(Red(InShape(j, *beach, 0.5f, 0.5f))) << Text(InShape(j, *beach, 0.5f, 0.5f));
  const QImage shown = ViewOnScreen(j);
  PageSurface(j)->repaint();
  EXPECT_LE(LargestDifference(shown, ViewOnScreen(j)), 2);
  j.Shot(QStringLiteral("moved"));
  QuitWithoutSaving(j);
}

// A photo made much wider than its crop ("Preserve aspect ratio" unticked, a small height
// typed), then its crop widened in the crop dialog past the picture's top and bottom: the
// picture's rows still show across the middle of the box, on the page and after a repaint.
TEST(Journeys, ACropPastThePicturesTopAndBottom) {
  TJourney j(QStringLiteral("crop_past_edges"));
  const TPictures pictures(j);
  ToTheEditor(j);
  TdtpCropBitmap *beach = AddImage(j, [&](QWidget &d) { ASSERT_TRUE(j.TypeFileName(d, pictures.Beach)); },
                                   QRectF(QPointF(10, 10), QPointF(130, 90)));
  ASSERT_TRUE(beach);
  j.Click(PageSurface(j), OnPage(j, beach->DocLeft() + beach->DocWidth() / 2, beach->DocTop() + beach->DocHeight() / 2));
  QWidget *shapeTab = EditTab(j, QStringLiteral("Shape"));
  ASSERT_TRUE(shapeTab);
  QCheckBox *aspect = CheckBoxCalled(j, shapeTab, QStringLiteral("Preserve aspect ratio"));
  ASSERT_TRUE(aspect);
  if (aspect->isChecked()) j.Click(aspect, QPoint(8, aspect->height() / 2));
  ASSERT_FALSE(aspect->isChecked());
  const float width = beach->DocWidth();
  // A fifth of the width: the box five times wider than high, the crop one and a half.
  const double unit = j.Main().DisplayUnitFactor;
  TypeNumber(j, NumberBeside(j, shapeTab, QStringLiteral("Height")), QString::number(width / 5 / unit, 'f', 2));
  ASSERT_NEAR(beach->DocHeight(), width / 5, 0.1);
  ASSERT_NEAR(beach->DocWidth(), width, 0.1);
  j.Shot(QStringLiteral("wide-box"));

  // Both grips of the band dragged outwards as far as the dialog lets them go.
  j.WhenModal(QStringLiteral("Select Crop Area"), [&](QWidget &d) {
    QList<TImgView32 *> views = Shown<TImgView32>(j, &d);
    ASSERT_EQ(views.size(), 1);
    TImgView32 *view = views.first();
    QRectF band = view->BandViewRect();
    Drag(view, (band.bottomRight() - QPointF(1, 1)).toPoint(), (band.bottomRight() + QPointF(150, 150)).toPoint());
    band = view->BandViewRect();
    Drag(view, (band.topLeft() + QPointF(1, 1)).toPoint(), (band.topLeft() - QPointF(150, 150)).toPoint());
    j.Shot(QStringLiteral("crop-past-the-picture"));
    EXPECT_TRUE(j.ClickButton(&d, QStringLiteral("OK")));
  });
  QTest::mouseDClick(PageSurface(j), Qt::LeftButton, Qt::NoModifier,
                     OnPage(j, beach->DocLeft() + beach->DocWidth() / 2, beach->DocTop() + beach->DocHeight() / 2));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(200);
  const TRect crop = beach->CropRect();
  ASSERT_LT(crop.Top, 0) << "the crop reaches above the picture";
  ASSERT_GT(crop.Bottom, 200) << "and below it";
  j.Click(PageSurface(j), OnPage(j, 150, 150));
  j.Shot(QStringLiteral("cropped"));
  EXPECT_TRUE(Red(InShape(j, *beach, 0.4f, 0.5f))) << Text(InShape(j, *beach, 0.4f, 0.5f));
  EXPECT_TRUE(Blue(InShape(j, *beach, 0.6f, 0.5f))) << Text(InShape(j, *beach, 0.6f, 0.5f));
  QuitWithoutSaving(j);
}

// A template opened from File → Open shows its pages in the page list; the browser's thumbnail
// of a photo dragged onto the first page's placeholder fills it without a question; a shipped
// oval frame dragged onto the photo shapes it with its mask and rings it.
// A shipped template chosen in File → Open's template browser, with the calendar settings
// applied as they come.
void OpenTemplate(TJourney &j, const QString &Tile) {
  j.WhenModal(QStringLiteral("Orvatia 2016"), [&](QWidget &browser) {
    QListView *folders = nullptr;
    QListWidget *grid = nullptr;
    for (QListView *view : j.Visible<QListView>(&browser))
      if (auto *w = qobject_cast<QListWidget *>(view)) grid = w;
      else folders = view;
    ASSERT_TRUE(folders && grid);
    ASSERT_TRUE(j.ClickItem(folders, QStringLiteral("Templates")));
    ASSERT_TRUE(j.ClickItem(grid, Tile));
  });
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Open")}));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(500);
}

// The image browser's grid that shows, once the thumbnail of File is drawn in it; its index
// goes to Index.
TThumbnailGrid *GridShowing(TJourney &j, const QString &File, int &Index) {
  QList<TThumbnailGrid *> grids = Shown<TThumbnailGrid>(j, &j.Main());
  if (grids.size() != 1) {
    ADD_FAILURE() << grids.size() << " thumbnail grids on screen";
    return nullptr;
  }
  TThumbnailGrid *grid = grids.first();
  Index = -1;
  const bool shown = j.WaitFor([&] {
    for (int i = 0; i < grid->Count(); ++i)
      if (grid->Item(i).Path == File) Index = i;
    return Index >= 0 && !grid->Shown(Index).isNull();
  });
  if (!shown) ADD_FAILURE() << "the grid shows no thumbnail of " << File.toStdString();
  return shown ? grid : nullptr;
}

// A browser thumbnail dragged onto a point of the page view.
void DropThumbnail(TJourney &j, TThumbnailGrid *Grid, int Index, QPoint Target) {
  // What the grid puts on the drag of a thumbnail.
  QMimeData offered;
  WriteThumbnailDrag(offered, Index, Grid->Item(Index).Path);
  j.DragAndDrop(Grid->viewport(), Grid->CellRect(Index).center(), offered, PageSurface(j), Target);
}

// The centre of a shape's box on the page view.
QPoint Centre(TJourney &j, const TdtpShape &Shape) {
  return OnPage(j, Shape.DocLeft() + Shape.DocWidth() / 2, Shape.DocTop() + Shape.DocHeight() / 2);
}

TEST(Journeys, PhotoIntoAPlaceholder) {
  TJourney j(QStringLiteral("placeholder"));
  const TPictures pictures(j);
  ToTheEditor(j);
  OpenTemplate(j, QStringLiteral("Calendar 12 months.ovp"));
  TdtpDocument &doc = j.Main().Document();

  // The Page tab's page list shows each page's picture, not the "?" of a page without one.
  ASSERT_TRUE(EditTab(j, QStringLiteral("Page")));
  auto *pages = j.Main().findChild<QListView *>(QStringLiteral("lvThumbs"));
  ASSERT_TRUE(pages && pages->model() && pages->model()->rowCount() == 12);
  for (int row = 0; row < 12; ++row)
    EXPECT_TRUE(j.WaitFor([&] {
      const QImage icon = pages->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
      return !icon.isNull() && icon != PagePlaceholder(icon.width(), icon.height()).toImage();
    })) << "page " << row + 1 << " shows the \"?\" of a page without a picture";
  j.Shot(QStringLiteral("template"));

  TdtpCropBitmap *placeholder = nullptr;
  for (int i = 0; i < doc.GetShapeCount() && !placeholder; ++i)
    if (doc.Shapes(i)->GetName() == u"Photo") placeholder = dynamic_cast<TdtpCropBitmap *>(doc.Shapes(i));
  ASSERT_TRUE(placeholder);
  ASSERT_TRUE(placeholder->PictureSize().isEmpty());
  const int shapes = doc.GetShapeCount();

  int beach = -1;
  TThumbnailGrid *grid = GridShowing(j, pictures.Beach, beach);
  ASSERT_TRUE(grid) << "the photos tab shows the pictures of ~/Pictures";
  const QPoint target = Centre(j, *placeholder);
  DropThumbnail(j, grid, beach, target);
  ASSERT_TRUE(j.WaitForModals()) << "an empty placeholder fills without a question";
  j.Settle(300);
  j.Shot(QStringLiteral("filled"));
  EXPECT_EQ(doc.GetShapeCount(), shapes) << "into the placeholder, not beside it";
  EXPECT_FALSE(placeholder->PictureSize().isEmpty());
  EXPECT_TRUE(Red(InShape(j, *placeholder, 0.1f, 0.5f))) << Text(InShape(j, *placeholder, 0.1f, 0.5f));
  EXPECT_TRUE(Blue(InShape(j, *placeholder, 0.9f, 0.5f))) << Text(InShape(j, *placeholder, 0.9f, 0.5f));

  // A shipped frame with its mask dragged from the Frames tab onto the filled photo: the mask
  // cuts the corners, the frame's ring shows on the photo's edge.
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("strTabFrames"))));
  int oval = -1;
  ASSERT_TRUE(j.WaitFor([&] {
    for (int i = 0; i < grid->Count(); ++i)
      if (grid->Item(i).Path.endsWith(QStringLiteral("/frames/Oval gold.png"))) oval = i;
    return oval >= 0 && !grid->Shown(oval).isNull();
  }));
  DropThumbnail(j, grid, oval, target);
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(300);
  j.Shot(QStringLiteral("framed"));
  EXPECT_EQ(doc.GetShapeCount(), shapes) << "the frame goes onto the photo";
  EXPECT_GE(placeholder->EffectCount(), 2) << "its mask and the frame";
  EXPECT_TRUE(White(InShape(j, *placeholder, 0.02f, 0.02f))) << "a corner outside the oval: " << Text(InShape(j, *placeholder, 0.02f, 0.02f));
  const QColor ring = InShape(j, *placeholder, 0.818f, 0.182f); // on the ring, away from the handles
  EXPECT_TRUE(ring.red() > 150 && ring.green() > 100 && ring.blue() < 110) << "the gold ring: " << Text(ring);
  EXPECT_TRUE(Red(InShape(j, *placeholder, 0.25f, 0.5f))) << Text(InShape(j, *placeholder, 0.25f, 0.5f));
  QuitWithoutSaving(j);
}

// The "Three photos" template: its background covers the page, and a thumbnail dropped on a
// photo placeholder fills it through the outline frame that lies over the photos.
TEST(Journeys, PhotoIntoThreePhotos) {
  TJourney j(QStringLiteral("threephotos"));
  const TPictures pictures(j);
  ToTheEditor(j);
  OpenTemplate(j, QStringLiteral("Three photos.ovp"));
  TdtpDocument &doc = j.Main().Document();
  ASSERT_EQ(doc.PageCount(), 1);
  j.Shot(QStringLiteral("template"));

  // The background's blue at the page's corners, away from the photos and the grid.
  TdtpPage &page = *doc.GetCurrentPage();
  const float w = page.GetPageWidth(), h = page.GetPageHeight();
  for (const QPointF &at : {QPointF(3, 3), QPointF(w - 3, 3), QPointF(3, h - 3), QPointF(w - 3, h - 3)}) {
    const QColor c = PagePixel(j, float(at.x()), float(at.y()));
    EXPECT_TRUE(c.blue() > 200 && c.red() < c.blue() - 15) << "the background at " << at.x() << ", " << at.y() << " mm: " << Text(c);
  }

  std::vector<TdtpCropBitmap *> placeholders;
  for (int i = 0; i < doc.GetShapeCount(); ++i)
    if (doc.Shapes(i)->GetName() == u"Photo")
      if (auto *photo = dynamic_cast<TdtpCropBitmap *>(doc.Shapes(i))) placeholders.push_back(photo);
  ASSERT_EQ(placeholders.size(), 3u);
  TdtpCropBitmap *placeholder = placeholders[1];
  ASSERT_TRUE(placeholder->PictureSize().isEmpty());
  const int shapes = doc.GetShapeCount();

  int beach = -1;
  TThumbnailGrid *grid = GridShowing(j, pictures.Beach, beach);
  ASSERT_TRUE(grid);
  DropThumbnail(j, grid, beach, Centre(j, *placeholder));
  ASSERT_TRUE(j.WaitForModals()) << "an empty placeholder fills without a question";
  j.Settle(300);
  j.Shot(QStringLiteral("filled"));
  EXPECT_EQ(doc.GetShapeCount(), shapes) << "into the placeholder, not a new photo";
  EXPECT_FALSE(placeholder->PictureSize().isEmpty());
  EXPECT_TRUE(placeholders[0]->PictureSize().isEmpty() && placeholders[2]->PictureSize().isEmpty()) << "only the one under the drop";
  EXPECT_TRUE(Red(InShape(j, *placeholder, 0.1f, 0.5f))) << Text(InShape(j, *placeholder, 0.1f, 0.5f));
  EXPECT_TRUE(Blue(InShape(j, *placeholder, 0.9f, 0.5f))) << Text(InShape(j, *placeholder, 0.9f, 0.5f));
  QuitWithoutSaving(j);
}

// A photo cut short in its file (the last 40% of its bytes missing), added through Insert, Add
// Image and the picture dialog: the person is told once, in a box, that it is incomplete, and
// the page shows what decodes. Zooming in and out shows it again without a second message;
// loading the file again into the photo tells again.
TEST(Journeys, AnIncompletePhotoIsToldOnce) {
  TJourney j(QStringLiteral("incomplete_photo"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  const QString cut = j.HomeFolder() + QStringLiteral("/Pictures/cut.jpg");
  const QByteArray whole = JpegOf(Halves(QSize(600, 400), QColor(220, 30, 30), QColor(30, 60, 220), false));
  ASSERT_TRUE(Write(cut, whole.left(whole.size() * 6 / 10)));

  const QString text = j.Lng(QStringLiteral("strPictureIncomplete"));
  ASSERT_FALSE(text.isEmpty());
  int told = 0;
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { ASSERT_TRUE(j.TypeFileName(d, cut)); });
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &box) {
    ++told;
    QStringList shown;
    for (QLabel *l : j.Visible<QLabel>(&box)) shown << l->text();
    EXPECT_TRUE(shown.contains(text)) << shown.join(QStringLiteral(" | ")).toStdString();
    j.Shot(QStringLiteral("incomplete"));
    EXPECT_TRUE(j.ClickButton(&box, QStringLiteral("OK")));
  });
  const int before = doc.GetShapeCount();
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Image")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(told, 1);
  Drag(PageSurface(j), OnPage(j, 20, 15), OnPage(j, 80, 55));
  j.Settle(200);
  ASSERT_EQ(doc.GetShapeCount(), before + 1);
  const TdtpShape &photo = *doc.Shapes(before);
  EXPECT_TRUE(Red(InShape(j, photo, 0.5f, 0.2f))) << "the rows that decode show: " << Text(InShape(j, photo, 0.5f, 0.2f));

  // Shown larger and smaller: decoded again as needed, told no more (another box would fail
  // the journey as unexpected).
  auto *tools = j.Main().findChild<QToolBar *>(QStringLiteral("ToolBar1"));
  ASSERT_TRUE(tools);
  auto button = [&](const QString &Hint) -> QToolButton * {
    for (QToolButton *b : j.Visible<QToolButton>(tools))
      if (TJourney::Plain(b->toolTip()) == Hint) return b;
    ADD_FAILURE() << "no tool button \"" << Hint.toStdString() << "\"";
    return nullptr;
  };
  QToolButton *zoomIn = button(QStringLiteral("Zoom In"));
  QToolButton *zoomOut = button(QStringLiteral("Zoom out"));
  ASSERT_TRUE(zoomIn && zoomOut);
  const float zoom = doc.ZoomPercent();
  for (int i = 0; i < 3; ++i) {
    j.Click(zoomIn, QPoint(zoomIn->width() / 2, zoomIn->height() / 2));
    j.Settle(150);
  }
  EXPECT_GT(doc.ZoomPercent(), zoom);
  j.Shot(QStringLiteral("zoomed"));
  for (int i = 0; i < 3; ++i) {
    j.Click(zoomOut, QPoint(zoomOut->width() / 2, zoomOut->height() / 2));
    j.Settle(150);
  }
  j.Settle(300);
  EXPECT_TRUE(j.WaitForModals());
  EXPECT_EQ(told, 1);

  // The same file brought in again with the photo's Load image... (which tries the file before
  // it replaces the picture): told once more, once.
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { ASSERT_TRUE(j.TypeFileName(d, cut)); });
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &box) {
    ++told;
    EXPECT_TRUE(j.ClickButton(&box, QStringLiteral("OK")));
  });
  ASSERT_TRUE(j.ClickButton(&j.Main(), QStringLiteral("Load image...")));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(300);
  EXPECT_TRUE(j.WaitForModals());
  EXPECT_EQ(told, 2);
  QuitWithoutSaving(j);
}
