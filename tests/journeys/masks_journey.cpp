// Masks and the image browser as a person meets them: a mask dragged from the Mask tab onto a
// photo, the mask effect's editor choosing its picture, a damaged image index at start, a file
// the browser cannot read, a frame double-clicked while a photo is selected, the full-window
// browser closed, the Text FX tab's buttons and WebP pictures.

#include "editorsteps.h"
#include "fixtures.h"

#include "effects/maskeffect.h"
#include "engine/shapes/effectshape.h"
#include "library/imageindex.h"
#include "library/thumbnailgrid.h"
#include "platform/core/exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {

using namespace editorsteps;
using namespace journeyfixture;

TThumbnailGrid *BrowserGrid(TJourney &j) {
  for (QWidget *w : j.Visible<QWidget>(&j.Main()))
    if (auto *grid = dynamic_cast<TThumbnailGrid *>(w)) return grid;
  ADD_FAILURE() << "no thumbnail grid on screen";
  return nullptr;
}

// The grid's index of the file whose path ends with Tail, once its cell has settled (a
// thumbnail, or the mark of a file that gives none); -1 after a failure.
int GridIndex(TJourney &j, TThumbnailGrid &Grid, const QString &Tail) {
  int index = -1;
  const bool shown = j.WaitFor([&] {
    index = -1;
    for (int i = 0; i < Grid.Count(); ++i)
      if (Grid.Item(i).Path.endsWith(Tail)) index = i;
    return index >= 0 && (!Grid.Shown(index).isNull() || Grid.Unreadable(index));
  });
  if (!shown) ADD_FAILURE() << "the grid shows no " << Tail.toStdString();
  return shown ? index : -1;
}

// The widget a drag over a point of the screen goes to, found as Qt finds it: the window under
// the point (a floating tool window over the main window first), its child there, and up to
// the first that takes drops. Nil where nothing takes drops.
QWidget *DropTargetAt(TJourney &j, QPoint Global) {
  QWidget *window = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w != &j.Main() && w->isVisible() && w->windowType() != Qt::ToolTip && w->geometry().contains(Global)) window = w;
  if (!window) window = &j.Main();
  if (!window->geometry().contains(Global)) return nullptr;
  QWidget *w = window->childAt(window->mapFromGlobal(Global));
  if (!w) w = window;
  while (w && !w->acceptDrops() && !w->isWindow()) w = w->parentWidget();
  return w && w->acceptDrops() ? w : nullptr;
}

// A thumbnail dragged with the mouse in a straight line onto a point of the page view. The
// offscreen platform has no drag manager, so what a window system does is done here: each
// widget on the way gets the drag as it enters it (a drag move follows at once), then the moves
// over it as long as it took the entering drag; the release drops on the last one when it took
// that point.
void DragThumbnail(TJourney &j, TThumbnailGrid &Grid, int Index, QPoint PagePoint) {
  // What the grid puts on its drag.
  QMimeData offered;
  WriteThumbnailDrag(offered, Index, Grid.Item(Index).Path);
  offered.setUrls({QUrl::fromLocalFile(Grid.Item(Index).Path)});
  QWidget *source = Grid.viewport();
  const QPoint start = Grid.CellRect(Index).center();
  QTest::mouseMove(source, start);
  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 3; ++step) {
    const QPoint p = start + QPoint(0, -4 * step);
    QMouseEvent move(QEvent::MouseMove, p, source->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &move);
    TJourney::Settle(10);
  }
  const QPoint from = source->mapToGlobal(start), to = PageSurface(j)->mapToGlobal(PagePoint);
  QPointer<QWidget> current;
  bool entered = false, taken = false;
  constexpr int Steps = 30;
  for (int i = 0; i <= Steps; ++i) {
    const QPoint p = from + (to - from) * i / Steps;
    QWidget *target = DropTargetAt(j, p);
    if (target != current) {
      if (current && entered) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(current, &leave);
      }
      current = target;
      entered = taken = false;
      if (!target) continue;
      QDragEnterEvent enter(target->mapFromGlobal(p), Qt::CopyAction, &offered, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      entered = enter.isAccepted();
      QDragMoveEvent move(target->mapFromGlobal(p), Qt::CopyAction, &offered, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &move);
      taken = move.isAccepted();
    } else if (current && entered) {
      QDragMoveEvent move(current->mapFromGlobal(p), Qt::CopyAction, &offered, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(current, &move);
      taken = move.isAccepted();
    }
    TJourney::Settle(10);
  }
  if (current && entered && taken) {
    QDropEvent drop(QPointF(current->mapFromGlobal(to)), Qt::CopyAction, &offered, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(current, &drop);
  } else {
    if (current && entered) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(current, &leave);
    }
    ADD_FAILURE() << "the drop was refused";
  }
  QTest::mouseRelease(PageSurface(j), Qt::LeftButton, Qt::NoModifier, PagePoint);
  TJourney::Settle(100);
}

// A point of the shape by fractions of its box.
QPointF InBox(const TdtpShape &Shape, float Fx, float Fy) {
  return QPointF(Shape.DocLeft() + Shape.DocWidth() * Fx, Shape.DocTop() + Shape.DocHeight() * Fy);
}
QColor PixelIn(TJourney &j, const TdtpShape &Shape, float Fx, float Fy) {
  const QPointF p = InBox(Shape, Fx, Fy);
  return PagePixel(j, float(p.x()), float(p.y()));
}
bool Reddish(QColor C) { return C.red() > 150 && C.green() < 110 && C.blue() < 110; }
bool Whitish(QColor C) { return C.red() > 225 && C.green() > 225 && C.blue() > 225; }
std::string Text(QColor C) { return C.name().toStdString(); }

// The mask effect of a shape and the file of its first bitmap mask.
TdtpMaskEffect *MaskOf(TdtpShape *Shape) {
  auto *effects = dynamic_cast<TdtpEffectShape *>(Shape);
  for (int i = 0; effects && i < effects->EffectCount(); ++i)
    if (auto *mask = dynamic_cast<TdtpMaskEffect *>(effects->GetEffects(i))) return mask;
  return nullptr;
}
QString MaskFile(TdtpShape *Shape) {
  TdtpMaskEffect *effect = MaskOf(Shape);
  for (int i = 0; effect && i < effect->MaskCount(); ++i)
    if (auto *bitmap = dynamic_cast<TdtpBitmapMask *>(effect->GetMasks(i))) return bitmap->Image().Filename;
  return {};
}
int EffectCount(TdtpShape *Shape) {
  auto *effects = dynamic_cast<TdtpEffectShape *>(Shape);
  return effects ? effects->EffectCount() : -1;
}

QString WritePicture(const QString &Path, QColor Colour, const char *Format = nullptr) {
  QDir().mkpath(QFileInfo(Path).path());
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Colour);
  EXPECT_TRUE(picture.save(Path, Format)) << Path.toStdString();
  return Path;
}

void Undo(TJourney &j) {
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(200);
}

QString WritePhoto(TJourney &j, const QString &Name, QColor Colour) {
  return WritePicture(j.DocumentsFolder() + Name, Colour, "JPEG");
}

// The photo added through Insert, Add Image and the picture dialog, its box drawn on the page.
TdtpShape *AddPhoto(TJourney &j, const QString &Path) {
  TdtpDocument &doc = j.Main().Document();
  const int before = doc.GetShapeCount();
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { EXPECT_TRUE(j.TypeFileName(d, Path)); });
  if (!j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Image")})) return nullptr;
  EXPECT_TRUE(j.WaitForModals());
  j.Settle(100);
  Drag(PageSurface(j), OnPage(j, 20, 15), OnPage(j, 80, 55));
  j.Settle(200);
  if (doc.GetShapeCount() != before + 1) {
    ADD_FAILURE() << "no photo added";
    return nullptr;
  }
  return doc.Shapes(doc.GetShapeCount() - 1);
}

QString SettingsFolder(TJourney &j) { return j.HomeFolder() + QStringLiteral("/.local/share/Denvarik/Orvatia/"); }

} // namespace

// A mask dragged from the Mask tab onto a photo that is not selected, and then onto one that is:
// the photo under the pointer takes the mask (its corners go, its middle stays), becomes the
// selected shape, its thumbnail counts one use, and one Undo takes each mask and its use away again.
TEST(Journeys, MaskDroppedOnAPhoto) {
  TJourney j(QStringLiteral("mask_drop"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TdtpShape *photo = AddPhoto(j, WritePhoto(j, QStringLiteral("red.jpg"), QColor(210, 40, 40)));
  ASSERT_TRUE(photo);
  j.Click(PageSurface(j), OnPage(j, 150, 250));
  j.Settle(100);
  ASSERT_FALSE(photo->Selected());
  ASSERT_TRUE(Reddish(PixelIn(j, *photo, 0.04f, 0.06f)));

  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("strTabMask"))));
  TThumbnailGrid *grid = BrowserGrid(j);
  ASSERT_TRUE(grid);
  const int circle = GridIndex(j, *grid, QStringLiteral("/masks/Circle.png"));
  const int heart = GridIndex(j, *grid, QStringLiteral("/masks/Heart.png"));
  ASSERT_GE(circle, 0);
  ASSERT_GE(heart, 0);
  const QPoint middle = OnPage(j, float(InBox(*photo, 0.5f, 0.5f).x()), float(InBox(*photo, 0.5f, 0.5f).y()));

  struct TCase {
    const char *Name;
    bool Selected;
    int Thumbnail;
    const char *File;
  } cases[] = {{"an unselected photo", false, circle, "/masks/Circle.png"},
               {"a selected photo", true, heart, "/masks/Heart.png"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Selected) {
      j.Click(PageSurface(j), middle);
      j.Settle(100);
      ASSERT_TRUE(photo->Selected());
    }
    DragThumbnail(j, *grid, c.Thumbnail, middle);
    ASSERT_TRUE(j.WaitForModals());
    j.Settle(300);
    j.Shot(QStringLiteral("masked-") + QString::fromLatin1(c.Selected ? "selected" : "unselected"));
    ASSERT_EQ(doc.GetShapeCount(), 1) << "the mask goes onto the photo, no new shape";
    EXPECT_TRUE(MaskFile(photo).endsWith(QString::fromLatin1(c.File))) << MaskFile(photo).toStdString();
    EXPECT_TRUE(photo->Selected()) << "the photo under the pointer is the selected shape";
    EXPECT_TRUE(Whitish(PixelIn(j, *photo, 0.04f, 0.06f))) << "its corner is masked away: " << Text(PixelIn(j, *photo, 0.04f, 0.06f));
    EXPECT_TRUE(Reddish(PixelIn(j, *photo, 0.5f, 0.55f))) << "its middle stays: " << Text(PixelIn(j, *photo, 0.5f, 0.55f));
    EXPECT_EQ(grid->Item(c.Thumbnail).TopText, QStringLiteral("1")) << "the mask's use count";

    Undo(j);
    photo = doc.Shapes(0);
    EXPECT_EQ(EffectCount(photo), 0) << "one Undo takes the mask away";
    EXPECT_EQ(grid->Item(c.Thumbnail).TopText, QStringLiteral("0")) << "and its use";
    EXPECT_TRUE(Reddish(PixelIn(j, *photo, 0.04f, 0.06f))) << Text(PixelIn(j, *photo, 0.04f, 0.06f));
  }
  QuitWithoutSaving(j);
}

// Effect, Mask on a photo: the editor offers the shipped masks; one chosen puts its picture on
// the photo and lets Invert work; each change is one undo step.
TEST(Journeys, MaskEditorChoosesAMask) {
  TJourney j(QStringLiteral("mask_editor"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TdtpShape *photo = AddPhoto(j, WritePhoto(j, QStringLiteral("red.jpg"), QColor(210, 40, 40)));
  ASSERT_TRUE(photo && photo->Selected());
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QStringLiteral("Mask")}));
  j.Settle(200);
  QWidget *effectTab = EditTab(j, QStringLiteral("Effect"));
  ASSERT_TRUE(effectTab);
  auto *picture = j.Labelled<QComboBox>(effectTab, j.Lng(QStringLiteral("strMaskPicture")));
  ASSERT_TRUE(picture);
  QCheckBox *invert = nullptr;
  for (QCheckBox *box : j.Visible<QCheckBox>(effectTab))
    if (TJourney::Plain(box->text()) == u"Invert") invert = box;
  ASSERT_TRUE(invert);
  EXPECT_FALSE(invert->isEnabled()) << "nothing to invert before a mask is chosen";
  QStringList offered;
  for (int i = 0; i < picture->count(); ++i) offered << picture->itemText(i);
  EXPECT_GE(offered.size(), 12);
  EXPECT_TRUE(offered.contains(QStringLiteral("Circle")) && offered.contains(QStringLiteral("Heart")))
      << offered.join(QStringLiteral(", ")).toStdString();
  j.Shot(QStringLiteral("editor"));

  ASSERT_TRUE(j.ChooseInCombo(picture, QStringLiteral("Circle")));
  j.Settle(300);
  j.Shot(QStringLiteral("circle"));
  EXPECT_TRUE(MaskFile(photo).endsWith(QStringLiteral("/masks/Circle.png"))) << MaskFile(photo).toStdString();
  EXPECT_TRUE(Whitish(PixelIn(j, *photo, 0.04f, 0.06f))) << Text(PixelIn(j, *photo, 0.04f, 0.06f));
  EXPECT_TRUE(Reddish(PixelIn(j, *photo, 0.5f, 0.55f))) << Text(PixelIn(j, *photo, 0.5f, 0.55f));
  ASSERT_TRUE(invert->isEnabled());

  j.Click(invert, QPoint(8, invert->height() / 2));
  j.Settle(300);
  j.Shot(QStringLiteral("inverted"));
  EXPECT_TRUE(Reddish(PixelIn(j, *photo, 0.04f, 0.06f))) << "the corner shows: " << Text(PixelIn(j, *photo, 0.04f, 0.06f));
  EXPECT_TRUE(Whitish(PixelIn(j, *photo, 0.5f, 0.55f))) << "the middle goes: " << Text(PixelIn(j, *photo, 0.5f, 0.55f));

  Undo(j);
  photo = doc.Shapes(0);
  EXPECT_TRUE(Whitish(PixelIn(j, *photo, 0.04f, 0.06f))) << "the undo takes the inversion back";
  Undo(j);
  photo = doc.Shapes(0);
  ASSERT_TRUE(MaskOf(photo)) << "the second undo leaves the effect as Effect, Mask made it";
  EXPECT_EQ(MaskOf(photo)->MaskCount(), 0);
  EXPECT_TRUE(Reddish(PixelIn(j, *photo, 0.04f, 0.06f))) << Text(PixelIn(j, *photo, 0.04f, 0.06f));
  QuitWithoutSaving(j);
}

// An image index cut short, or with garbage after its header: the start tells it once, moves the
// file aside and makes a new, empty index, which the next start finds sound.
TEST(Journeys, StartsWithADamagedImageIndex) {
  TJourney j(QStringLiteral("damaged_index"));
  j.Start();
  ASSERT_TRUE(j.WaitForModals());
  j.Stop();
  const QString index = SettingsFolder(j) + QStringLiteral("images.adb");
  QFile file(index);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray good = file.readAll();
  file.close();
  ASSERT_GT(good.size(), 4096);

  QByteArray garbage = good;
  for (qsizetype i = 100; i < garbage.size(); ++i) garbage[i] = char(0x5A);
  const struct {
    const char *Name;
    QByteArray Bytes;
  } cases[] = {{"garbage after the header", garbage}, {"cut short", good.left(good.size() / 2 + 100)}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    ++n;
    QFile::remove(index + QStringLiteral("-wal"));
    QFile::remove(index + QStringLiteral("-shm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.Bytes);
    file.close();
    const QString aside = index + QStringLiteral(".damaged") + QString::number(n);
    ExpectMessage(j, QStringLiteral("Warning"), {index, QStringLiteral("damaged"), aside});
    j.Start();
    ASSERT_TRUE(j.WaitForModals());
    j.Shot(QStringLiteral("told"));
    j.Stop();
    QFile moved(aside);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), c.Bytes) << "what was there stays beside the new index";
    try {
      TImageIndex fresh(SettingsFolder(j), true);
      EXPECT_TRUE(fresh.AllFilePaths().empty());
    } catch (const Exception &e) {
      ADD_FAILURE() << "the new index cannot be read: " << e.Message().toStdString();
    }
    // The next start meets no message.
    j.Start();
    ASSERT_TRUE(j.WaitForModals());
    j.Stop();
  }
}

// A file of the photos folder that gives no picture shows as a crossed box marked unreadable;
// dragged onto the page it is refused with the message Load image gives.
TEST(Journeys, UnreadablePictureInTheBrowser) {
  TJourney j(QStringLiteral("unreadable_picture"));
  const QString pictures = j.HomeFolder() + QStringLiteral("/Pictures/");
  WritePicture(pictures + QStringLiteral("lake.jpg"), QColor(30, 60, 220));
  QFile broken(pictures + QStringLiteral("broken.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(QByteArray("this is no picture at all ").repeated(40));
  broken.close();
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TThumbnailGrid *grid = BrowserGrid(j);
  ASSERT_TRUE(grid);
  const int lake = GridIndex(j, *grid, QStringLiteral("/lake.jpg"));
  const int bad = GridIndex(j, *grid, QStringLiteral("/broken.jpg"));
  ASSERT_GE(lake, 0);
  ASSERT_GE(bad, 0);
  EXPECT_FALSE(grid->Unreadable(lake));
  EXPECT_TRUE(grid->Unreadable(bad));
  j.Settle(100);
  j.Shot(QStringLiteral("browser"));
  // The cross shows in its cell, in no other.
  const QImage shown = grid->viewport()->grab().toImage();
  auto crossPixels = [&](int Index) {
    int count = 0;
    const QRect cell = grid->CellRect(Index).intersected(shown.rect());
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        count += c.red() >= 150 && c.green() < 40 && c.blue() < 40;
      }
    return count;
  };
  EXPECT_GT(crossPixels(bad), 40) << "the unreadable file's cell shows its cross";
  EXPECT_LT(crossPixels(lake), 40);

  ExpectMessage(j, QStringLiteral("Error"), {QStringLiteral("cannot be read"), pictures + QStringLiteral("broken.jpg")});
  DragThumbnail(j, *grid, bad, OnPage(j, 40, 40));
  ASSERT_TRUE(j.WaitForModals()) << "the drop is told as Load image tells it";
  EXPECT_EQ(doc.GetShapeCount(), 0) << "nothing is placed";
  DragThumbnail(j, *grid, lake, OnPage(j, 40, 40));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(doc.GetShapeCount(), 1) << "a readable one is";
  QuitWithoutSaving(j);
}

// The image browser: a WebP picture listed and indexed; no "Browser" button on the Text FX tab;
// the page fitted again after the full-window browser closes; a frame double-clicked while a
// photo is selected framing the page, its use count 1; Ctrl+Z takes the frame and the count
// away, Redo brings both back.
TEST(Journeys, ImageBrowserFramesAndFullWindow) {
  TJourney j(QStringLiteral("browser_frames"));
  const QString pictures = j.HomeFolder() + QStringLiteral("/Pictures/");
  WritePicture(pictures + QStringLiteral("beach.jpg"), QColor(220, 30, 30));
  const QString webp = WritePicture(pictures + QStringLiteral("lake.webp"), QColor(30, 60, 220), "WEBP");
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TThumbnailGrid *grid = BrowserGrid(j);
  ASSERT_TRUE(grid);
  const int lake = GridIndex(j, *grid, QStringLiteral("/lake.webp"));
  ASSERT_GE(lake, 0) << "the WebP picture is listed";
  ASSERT_FALSE(grid->Shown(lake).isNull());
  const QColor thumb = grid->Shown(lake).pixelColor(grid->Shown(lake).rect().center());
  EXPECT_TRUE(thumb.blue() > 180 && thumb.red() < 80) << Text(thumb);
  EXPECT_TRUE(j.WaitFor([&] {
    try {
      return TImageIndex(SettingsFolder(j), true).FindFile(webp).has_value();
    } catch (const Exception &) {
      return false;
    }
  })) << "and indexed";

  auto browserButton = [&]() -> QPushButton * {
    for (QPushButton *b : j.Visible<QPushButton>(&j.Main()))
      if (TJourney::Plain(b->text()) == u"Browser") return b;
    return nullptr;
  };
  ASSERT_TRUE(browserButton()) << "the photos tab has its Browser button";
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("strTabTextFX"))));
  j.Settle(100);
  j.Shot(QStringLiteral("text-fx"));
  EXPECT_FALSE(browserButton()) << "the Text FX tab has none";
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("strTabPhotos"))));
  j.Settle(100);

  // The page as the editor fits it, then after the full-window browser came and went.
  const QPoint topLeft = OnPage(j, 0, 0);
  TdtpPage &page = *doc.GetCurrentPage();
  const QPoint bottomRight = OnPage(j, page.GetPageWidth(), page.GetPageHeight());
  QPushButton *browser = browserButton();
  ASSERT_TRUE(browser);
  j.Click(browser);
  j.Settle(200);
  j.Shot(QStringLiteral("full-window"));
  QPushButton *close = nullptr;
  for (QPushButton *b : j.Visible<QPushButton>(&j.Main()))
    if (TJourney::Plain(b->text()) == j.Lng(QStringLiteral("dlgclose"), QStringLiteral("Close"))) close = b;
  ASSERT_TRUE(close);
  j.Click(close);
  j.Settle(300);
  j.Shot(QStringLiteral("closed"));
  const QPoint topLeftAfter = OnPage(j, 0, 0), bottomRightAfter = OnPage(j, page.GetPageWidth(), page.GetPageHeight());
  EXPECT_NEAR(topLeftAfter.x(), topLeft.x(), 3);
  EXPECT_NEAR(topLeftAfter.y(), topLeft.y(), 3);
  EXPECT_NEAR(bottomRightAfter.x(), bottomRight.x(), 3);
  EXPECT_NEAR(bottomRightAfter.y(), bottomRight.y(), 3);

  // A frame double-clicked with the photo selected.
  TdtpShape *photo = AddPhoto(j, WritePhoto(j, QStringLiteral("red.jpg"), QColor(210, 40, 40)));
  ASSERT_TRUE(photo && photo->Selected());
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("strTabFrames"))));
  grid = BrowserGrid(j);
  ASSERT_TRUE(grid);
  const int oval = GridIndex(j, *grid, QStringLiteral("/frames/Oval gold.png"));
  ASSERT_GE(oval, 0);
  EXPECT_EQ(grid->Item(oval).TopText, QStringLiteral("0"));
  j.DoubleClick(grid->viewport(), grid->CellRect(oval).center());
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(300);
  j.Shot(QStringLiteral("page-framed"));
  ASSERT_EQ(doc.GetShapeCount(), 2) << "the frame goes over the page";
  TdtpShape *frame = doc.Shapes(1);
  EXPECT_EQ(frame->GetName(), QStringLiteral("Frame"));
  EXPECT_NEAR(frame->DocWidth(), page.GetPageWidth(), 0.5);
  EXPECT_NEAR(frame->DocHeight(), page.GetPageHeight(), 0.5);
  EXPECT_EQ(EffectCount(doc.Shapes(0)), 0) << "the photo is not framed";
  EXPECT_EQ(grid->Item(oval).TopText, QStringLiteral("1")) << "the frame's use count";

  const struct {
    const char *Name;
    QKeySequence Keys;
    int Shapes;
    const char *Count;
  } steps[] = {{"undo", QKeySequence(Qt::CTRL | Qt::Key_Z), 1, "0"},
               {"redo", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), 2, "1"}};
  // The keys go to the window, active again as a desktop makes it after the dialogs closed.
  j.Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&j.Main()));
  for (const auto &s : steps) {
    SCOPED_TRACE(s.Name);
    j.Shortcut(s.Keys);
    j.Settle(200);
    j.Shot(QString::fromLatin1(s.Name));
    EXPECT_EQ(doc.GetShapeCount(), s.Shapes);
    EXPECT_EQ(grid->Item(oval).TopText, QString::fromLatin1(s.Count)) << "the use count follows the document";
  }
  QuitWithoutSaving(j);
}

// The same on a calendar made from a shipped template: a photo dropped into the first page's
// placeholder, then a mask dragged onto it.
TEST(Journeys, MaskDroppedOnATemplatesPhoto) {
  TJourney j(QStringLiteral("mask_template"));
  const QString beach = WritePicture(j.HomeFolder() + QStringLiteral("/Pictures/beach.jpg"), QColor(210, 40, 40));
  ToTheEditor(j);
  ChooseTemplate(j, QStringLiteral("Three photos.ovp"));
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Open")}));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(500);
  TdtpDocument &doc = j.Main().Document();
  TdtpShape *photo = nullptr;
  for (int i = 0; i < doc.GetShapeCount() && !photo; ++i)
    if (doc.Shapes(i)->GetName() == u"Photo") photo = doc.Shapes(i);
  ASSERT_TRUE(photo);
  const QPointF centre = InBox(*photo, 0.5f, 0.5f);
  const QPoint middle = OnPage(j, float(centre.x()), float(centre.y()));
  TThumbnailGrid *grid = BrowserGrid(j);
  ASSERT_TRUE(grid);
  const int shot = GridIndex(j, *grid, QStringLiteral("/beach.jpg"));
  ASSERT_GE(shot, 0);
  DragThumbnail(j, *grid, shot, middle);
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(300);
  ASSERT_TRUE(Reddish(PixelIn(j, *photo, 0.5f, 0.5f))) << "the photo fills the placeholder";
  const int shapes = doc.GetShapeCount();
  j.Click(PageSurface(j), OnPage(j, 2, 2));
  j.Settle(100);

  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("strTabMask"))));
  const int circle = GridIndex(j, *grid, QStringLiteral("/masks/Circle.png"));
  ASSERT_GE(circle, 0);
  const QColor corner = PixelIn(j, *photo, 0.04f, 0.06f);
  ASSERT_TRUE(Reddish(corner)) << Text(corner);
  DragThumbnail(j, *grid, circle, middle);
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(300);
  j.Shot(QStringLiteral("masked"));
  EXPECT_EQ(doc.GetShapeCount(), shapes);
  EXPECT_TRUE(MaskFile(photo).endsWith(QStringLiteral("/masks/Circle.png"))) << MaskFile(photo).toStdString();
  EXPECT_TRUE(photo->Selected());
  EXPECT_FALSE(Reddish(PixelIn(j, *photo, 0.04f, 0.06f))) << Text(PixelIn(j, *photo, 0.04f, 0.06f));
  EXPECT_TRUE(Reddish(PixelIn(j, *photo, 0.5f, 0.55f))) << Text(PixelIn(j, *photo, 0.5f, 0.55f));
  QuitWithoutSaving(j);
}
