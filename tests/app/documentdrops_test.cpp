// Drops onto the document view: the drag-over rule as a table, and drops by synthesised
// QDropEvents on the main window offscreen, each undone by one Undo.

#include "app/drops/documentdrops.h"
#include "app/editing/editing.h"
#include "app/library/imagelibrary.h"
#include "effects/frameeffect.h"
#include "effects/maskeffect.h"
#include "effects/stylefiles.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/metafileshape.h"
#include "engine/text/polygontext.h"
#include "library/imagebrowser.h"
#include "library/thumbnailgrid.h"
#include "tests/app/windowtestkit.h"
#include "tests/engine/emfwriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Each row describes one moment of a drag and the answer expected from DocumentDragOverRule. The
// rule takes a plain structure, so no window or document is needed, and a new case is just a new
// row.
TEST(DocumentDragOver, TheRuleByTabSourceAndHit) {
  const struct {
    const char *Case;
    int Tab;
    TDragSource Source;
    bool Hit;
    // Name of the shape under the pointer. It matters beside the type: on the photos tab a hit
    // named "Photo" is filled as a placeholder, while one named "Frame" is not, though both are
    // photo shapes.
    const char *Name;
    bool Selected, Photo, Text;
    const char *Category;
    bool Accept;
    TDragSelection Selection;
    // No row expects both: the drop either fills the placeholder or goes onto the shape that was
    // hit. With both false an accepted drop does neither, as for a photo over nothing.
    bool Placeholder, TargetIsHit;
  } cases[] = {
      {"photo over an empty Photo", btPhotos, TDragSource::Browser, true, "Photo", false, true, false, "", true,
       TDragSelection::SelectHit, true, false},
      {"photo over a frame", btPhotos, TDragSource::Browser, true, "Frame", false, true, false, "", true,
       TDragSelection::Clear, false, false},
      {"photo over nothing", btPhotos, TDragSource::Browser, false, "", false, false, false, "", true,
       TDragSelection::Clear, false, false},
      {"selected Photo stays", btPhotos, TDragSource::Browser, true, "Photo", true, true, false, "", true,
       TDragSelection::Keep, true, false},
      {"frame over a Photo", btFrames, TDragSource::Browser, true, "Photo", false, true, false, "", true,
       TDragSelection::SelectHit, false, true},
      {"frame over a text", btFrames, TDragSource::Browser, true, "Text", false, false, true, "", true,
       TDragSelection::Clear, false, true},
      {"mask over any shape", btMasks, TDragSource::Browser, true, "", false, false, false, "", true,
       TDragSelection::SelectHit, false, true},
      {"mask over nothing", btMasks, TDragSource::Browser, false, "", false, false, false, "", false,
       TDragSelection::Clear, false, false},
      {"background over the background", btBackgrounds, TDragSource::Browser, true, "BackGr", false, true, false, "",
       true, TDragSelection::SelectHit, false, false},
      {"clipart over a Clipart", btCliparts, TDragSource::Browser, true, "Clipart", false, true, false, "", true,
       TDragSelection::SelectHit, true, false},
      {"text effect over a text", btTextFx, TDragSource::Browser, true, "Text", false, false, true, "", true,
       TDragSelection::Keep, false, true},
      {"text effect over a photo", btTextFx, TDragSource::Browser, true, "Photo", false, true, false, "", false,
       TDragSelection::Clear, false, false},
      {"style over a shape", btPhotos, TDragSource::EffectView, true, "Frame", false, true, false, "shadows", true,
       TDragSelection::Keep, false, true},
      {"style over nothing", btPhotos, TDragSource::EffectView, false, "", false, false, false, "shadows", false,
       TDragSelection::Clear, false, false},
      {"object over nothing", btPhotos, TDragSource::EffectView, false, "", false, false, false, "objects", true,
       TDragSelection::Clear, false, false},
  };
  for (const auto &c : cases) {
    // Adds the row's name to any failure inside the loop, since all rows share the same
    // expectations.
    SCOPED_TRACE(c.Case);
    TDragOverInput in;
    in.Tab = c.Tab;
    in.Source = c.Source;
    // Set for every row, so that a refusal in the table comes from the tab, source or hit and not
    // from the file.
    in.Readable = true;
    in.Hit = c.Hit;
    in.HitName = QString::fromLatin1(c.Name);
    in.HitSelected = c.Selected;
    in.HitIsPhoto = c.Photo;
    // One column feeds both flags; no row has a text that is not a polygon text.
    in.HitIsText = in.HitIsPolygonText = c.Text;
    in.Category = QString::fromLatin1(c.Category);
    const TDragOverResult r = DocumentDragOverRule(in);
    EXPECT_EQ(r.Accept, c.Accept);
    EXPECT_EQ(int(r.Selection), int(c.Selection));
    EXPECT_EQ(r.DropOnPlaceholder, c.Placeholder);
    EXPECT_EQ(r.TargetIsHit, c.TargetIsHit);
  }
  // A file no reader knows is refused where nothing else accepts it.
  TDragOverInput unreadable;
  EXPECT_FALSE(DocumentDragOverRule(unreadable).Accept);
}

// Runs real drops against a main window. A test sets the browser's tab, places shapes, sends a
// drop through DropThumbnail or DropFile and looks at the page, then calls Undo. GoogleTest builds
// a new fixture for each test, so the window, the document and Questions start afresh.
class DocumentDropsTest : public ::testing::Test, protected TTestWindow {
protected:
  void SetUp() override {
    Window->resize(1200, 900);
    Window->show();
    // Comes after resizing and showing, so that the zoom is worked out for the final view size; At
    // depends on that zoom.
    Doc().ZoomToFit();
    // Starts with an empty undo list, so that the counts the tests compare come from their own
    // steps.
    Doc().ClearUndo();
  }
  TdtpDocument &Doc() { return Window->Document(); }
  TdtpPage &Page() { return *Doc().GetCurrentPage(); }
  // Drop events go to the scroll area's viewport, and the points made by At are in its
  // coordinates.
  QWidget *View() { return Doc().Control()->viewport(); }
  // Writes a 60 by 40 pixel picture of one colour and returns its path; using a name again
  // overwrites the file. The check is an EXPECT because an ASSERT cannot be used in a function
  // that returns a value.
  QString Picture(const QString &Name, QColor Colour = Qt::red) {
    const QString file = Dir.filePath(Name);
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Colour);
    EXPECT_TRUE(image.save(file, "PNG"));
    return file;
  }
  // The view point of a page point in mm.
  QPoint At(float X, float Y) {
    const TFloatPoint p = Page().ShapeToScreen(TFloatPoint{X, Y});
    // The fraction of a pixel is cut off, so a position read back from the page can differ
    // slightly from the one asked for.
    return QPoint(int(p.X), int(p.Y));
  }
  // Places a photo shape of 60 by 40 mm, left empty when no Picture is given. At (20, 20) it
  // reaches to (80, 60), so At(50, 40) is its centre. The document owns the shape; the returned
  // pointer should not be used after an undo, which may put a copy in its place.
  TdtpCropBitmap *AddPhoto(const char *Name, float Left, float Top, const QString &Picture = QString()) {
    auto photo = std::make_unique<TdtpCropBitmap>();
    photo->SetName(QString::fromLatin1(Name));
    photo->SetBounds(Left, Top, 60, 40);
    TdtpCropBitmap *p = photo.get();
    Doc().AddShape(std::move(photo));
    if (!Picture.isEmpty()) p->Image()->LoadFromFile(Picture, 210, 297, 150);
    // Takes the preparation off the undo list, so that the next step on it is the drop under test.
    Doc().ClearUndo();
    return p;
  }
  void Tab(int Tab) { Window->Library().Browser().SetActiveTab(Tab); }
  // A thumbnail of the browser dropped at Point.
  void DropThumbnail(const QString &File, QPoint Point, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    // Carries the browser's own thumbnail data as well as the file's URL. DropFile gives the URL
    // alone, as a drag from the desktop does, and this difference is what tells the two sources
    // apart.
    QMimeData data;
    WriteThumbnailDrag(data, 0, File);
    data.setUrls({QUrl::fromLocalFile(File)});
    Drop(data, Point, Modifiers);
  }
  void DropFile(const QString &File, QPoint Point, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(File)});
    Drop(data, Point, Modifiers);
  }
  // As a drag does: entering the view (which makes it the drop's target), then the drop.
  void Drop(const QMimeData &Data, QPoint Point, Qt::KeyboardModifiers Modifiers) {
    // Both events are sent synchronously, so Data need only live until Drop returns.
    QDragEnterEvent enter(Point, Qt::CopyAction, &Data, Qt::LeftButton, Modifiers);
    QCoreApplication::sendEvent(View(), &enter);
    // A failed ASSERT leaves only this helper. The test goes on without the drop, and its later
    // checks then fail as well.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(Point), Qt::CopyAction, &Data, Qt::LeftButton, Modifiers);
    QCoreApplication::sendEvent(View(), &event);
  }
  // Answers the replace question with Yes, ticking "do not ask again" when Tick is set.
  void AnswerReplace(bool Tick) {
    // Must be called before the drop: the replace question blocks inside the drop, and its own
    // event loop is what fires this timer. If no modal box is open by then, nothing is clicked or
    // counted.
    QTimer::singleShot(0, [this, Tick] {
      QWidget *box = QApplication::activeModalWidget();
      if (!box) return;
      ++Questions;
      // The tick has to be set before the click, because the click closes the box.
      if (auto *check = box->findChild<QCheckBox *>()) check->setChecked(Tick);
      if (auto *yes = box->findChild<QAbstractButton *>(QStringLiteral("Yes"))) yes->click();
    });
  }
  // Triggers the window's own undo action and returns how many steps left the list: going from 2
  // to 1 gives 1, and 0 means nothing was undone.
  int Undo() {
    const int before = Doc().UndoCount();
    Window->Action(QStringLiteral("acUndo"))->trigger();
    return before - Doc().UndoCount();
  }

  // Counts the modal boxes that AnswerReplace found and answered.
  int Questions = 0;
};

TEST_F(DocumentDropsTest, PhotosFillPlaceholdersAskingOnlyForAFilledOne) {
  Tab(btPhotos);
  TdtpCropBitmap *empty = AddPhoto("Photo", 20, 20);
  DropThumbnail(Picture(QStringLiteral("a.png")), At(50, 40));
  EXPECT_FALSE(empty->PictureSize().isEmpty());
  // Still one shape: the picture went into the placeholder and no second photo was added.
  EXPECT_EQ(Page().GetShapeCount(), 1);
  EXPECT_TRUE(empty->Selected());
  EXPECT_EQ(Questions, 0);
  Window->Editing().State().InsertPending = false;
  EXPECT_GT(Undo(), 0);
  // The undo puts back a copy of the empty placeholder.
  auto *restored = dynamic_cast<TdtpCropBitmap *>(Page().GetShapes(0));
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->PictureSize().isEmpty());

  // Filled: one question; its box ticked, the next drop asks nothing.
  DropThumbnail(Picture(QStringLiteral("a.png")), At(50, 40));
  // The placeholder was filled again by the drop before, without a question, so the next drop is
  // the first that has a picture to replace.
  AnswerReplace(true);
  DropThumbnail(Picture(QStringLiteral("b.png"), Qt::blue), At(50, 40));
  EXPECT_EQ(Questions, 1);
  // The ticked box has switched the window's setting off.
  EXPECT_FALSE(Window->AskBeforeReplace);
  // No answer is queued this time, so the drop has to run through without a modal box.
  DropThumbnail(Picture(QStringLiteral("c.png"), Qt::green), At(50, 40));
  EXPECT_EQ(Questions, 1);
  EXPECT_EQ(Page().GetShapeCount(), 1);
}

TEST_F(DocumentDropsTest, AFrameWithItsMaskGoesOntoTheSelectedPhotoInOneStep) {
  Tab(btFrames);
  TdtpCropBitmap *photo = AddPhoto("Photo", 20, 20, Picture(QStringLiteral("p.png")));
  // The photo is both selected and focused, the state a user leaves after clicking it.
  photo->SetSelected(true);
  Doc().SetFocusedShape(photo);
  const QString frame = Picture(QStringLiteral("frame.png"), Qt::black);
  // The mask is found by its name: same folder and base name as the frame, with the ending "msk".
  // Its content is an ordinary PNG picture.
  ASSERT_TRUE(QFile::copy(Picture(QStringLiteral("m.png"), Qt::white), Dir.filePath(QStringLiteral("frame.msk"))));
  Doc().ClearUndo();
  DropThumbnail(frame, At(50, 40));
  // The checks below index both effects, so the test stops here if the number is wrong. The mask
  // is expected first and the frame after it.
  ASSERT_EQ(photo->EffectCount(), 2);
  EXPECT_NE(dynamic_cast<TdtpMaskEffect *>(photo->GetEffects(0)), nullptr);
  auto *added = dynamic_cast<TdtpFrameEffect *>(photo->GetEffects(1));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->FillMethod(), 1);
  EXPECT_EQ(Page().GetShapeCount(), 1);
  Undo();
  auto *restored = dynamic_cast<TdtpCropBitmap *>(Page().GetShapes(0));
  ASSERT_NE(restored, nullptr);
  // A single undo removes mask and frame together and keeps the photo's picture. The empty undo
  // list below proves that they were one step.
  EXPECT_EQ(restored->EffectCount(), 0);
  EXPECT_FALSE(restored->PictureSize().isEmpty());
  EXPECT_EQ(Doc().UndoCount(), 0);
}

TEST_F(DocumentDropsTest, ASecondBackgroundReplacesTheFirst) {
  Tab(btBackgrounds);
  DropThumbnail(Picture(QStringLiteral("b1.png")), At(100, 100));
  ASSERT_EQ(Page().GetShapeCount(), 1);
  EXPECT_EQ(Page().GetShapes(0)->GetName(), QStringLiteral("BackGr"));
  // The first background is now part of the starting state, and only its replacement can be
  // undone.
  Doc().ClearUndo();
  DropThumbnail(Picture(QStringLiteral("b2.png"), Qt::blue), At(100, 100));
  ASSERT_EQ(Page().GetShapeCount(), 1);
  EXPECT_EQ(Page().GetShapes(0)->GetName(), QStringLiteral("BackGr"));
  auto *back = dynamic_cast<TdtpCropBitmap *>(Page().GetShapes(0));
  ASSERT_NE(back, nullptr);
  // The new background shows its whole picture: the crop runs from (0, 0) to the picture's full
  // width and height.
  EXPECT_EQ(back->CropRect(), (TRect{0, 0, back->PictureSize().width(), back->PictureSize().height()}));
  Undo();
  // One shape again and no step left, so removing the old background and adding the new one were
  // recorded together.
  EXPECT_EQ(Page().GetShapeCount(), 1);
  EXPECT_EQ(Doc().UndoCount(), 0);
}

TEST_F(DocumentDropsTest, DesktopFilesPlaceMetafilesTextsAndPhotos) {
  // A metafile left of the page lands at 0 mm.
  TEmfWriter emf(2000, 1000, 1000, 100);
  emf.Rectangle(0, 0, 50, 25);
  const QString metafile = Dir.filePath(QStringLiteral("shape.emf"));
  {
    QFile f(metafile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(emf.Finish());
  }
  Tab(btCliparts);
  // Halfway between the view's edge and the page, whatever the zoom.
  const QPoint left(At(0, 30).x() / 2, At(0, 30).y());
  // Without a margin beside the page the point would not lie outside it, and the test would prove
  // nothing.
  ASSERT_GT(left.x(), 0);
  DropThumbnail(metafile, left);
  ASSERT_EQ(Page().GetShapeCount(), 1);
  auto *shape = dynamic_cast<TdtpExposedMetafile *>(Page().GetShapes(0));
  ASSERT_NE(shape, nullptr);
  // The drop point has a negative page position, yet the shape starts exactly at the page edge.
  // The top keeps its 30 mm, give or take the pixel rounding in At.
  EXPECT_FLOAT_EQ(shape->GetBoundingLeft(), 0);
  EXPECT_NEAR(shape->GetBoundingTop(), 30, 1);
  Undo();
  EXPECT_EQ(Page().GetShapeCount(), 0);

  // Texts: an empty one inserts nothing, another a 16-point memo; both in one step.
  const QString blank = Dir.filePath(QStringLiteral("blank.txt")), note = Dir.filePath(QStringLiteral("note.txt"));
  // Opening for writing creates the file, and the temporary QFile closes it at once, leaving it
  // empty.
  QFile(blank).open(QIODevice::WriteOnly);
  {
    // The inner scope closes the file, so its text is on disk before the drop reads it.
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Zażółć\nline two");
  }
  DropFile(blank, At(50, 50));
  EXPECT_EQ(Page().GetShapeCount(), 0);
  // An empty text must not leave an undo step either, or the user would undo something that
  // changed nothing.
  EXPECT_EQ(Doc().UndoCount(), 0);
  DropFile(note, At(50, 50));
  ASSERT_EQ(Page().GetShapeCount(), 1);
  auto *memo = dynamic_cast<TdtpPolygonMemo *>(Page().GetShapes(0));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Text(), QString::fromUtf8("Zażółć\nline two"));
  Undo();
  EXPECT_EQ(Page().GetShapeCount(), 0);

  // A picture: a new photo, with Shift a clipart.
  DropFile(Picture(QStringLiteral("d.png")), At(50, 50));
  // Aimed well away from the first drop, so that it adds a shape of its own instead of meeting the
  // new photo.
  DropFile(Picture(QStringLiteral("e.png")), At(150, 200), Qt::ShiftModifier);
  ASSERT_EQ(Page().GetShapeCount(), 2);
  EXPECT_EQ(Page().GetShapes(0)->GetName(), QStringLiteral("Photo"));
  EXPECT_EQ(Page().GetShapes(1)->GetName(), QStringLiteral("Clipart"));
  Undo();
  // Only the clipart is gone: each drop is its own undo step.
  EXPECT_EQ(Page().GetShapeCount(), 1);
}

TEST_F(DocumentDropsTest, ATextEffectGoesOntoTheTextUnderThePointInOneStep) {
  Tab(btTextFx);
  // A model text with a shadow, an outline of 0.5 and a font colour. Saved as a style file, it is
  // what the drop later applies to another text.
  auto source = std::make_unique<TdtpPolygonText>();
  source->SetText(QStringLiteral("Fx"));
  source->SetFontOutlineWidth(0.5f);
  source->SetFontUseOutline(true);
  source->SetFontColor(TColor(0xFF0000));
  source->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpShadowEffect")), true);
  SaveStyleFile(*source, Dir.filePath(QStringLiteral("fx")), TStyleKind::skTextEffect, Dir.path() + QLatin1Char('/'),
                nullptr);
  // The drop uses the picture file saved with the style, so the test stops here if that was not
  // written.
  ASSERT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("fx.png"))));

  auto text = std::make_unique<TdtpPolygonText>();
  text->SetText(QStringLiteral("Hello"));
  text->SetBounds(20, 20, 80, 30);
  Doc().AddShape(std::move(text));
  Doc().ClearUndo();
  // The text takes the size of its letters, from (20, 20) on.
  DropThumbnail(Dir.filePath(QStringLiteral("fx.png")), At(30, 25));
  auto *target = dynamic_cast<TdtpPolygonText *>(Page().GetShapes(0));
  ASSERT_NE(target, nullptr);
  // The effect comes over, and so do the font's outline and colour, which are properties of the
  // text and not effects.
  ASSERT_EQ(target->EffectCount(), 1);
  EXPECT_EQ(target->GetEffects(0)->ClassName(), QStringLiteral("TdtpShadowEffect"));
  EXPECT_FLOAT_EQ(target->FontOutlineWidth(), 0.5f);
  EXPECT_TRUE(target->FontUseOutline());
  EXPECT_EQ(target->GetFontColor(), TColor(0xFF0000));
  Undo();
  // Fetched again from the page, because the undo may have put another object in place of the old
  // one.
  target = dynamic_cast<TdtpPolygonText *>(Page().GetShapes(0));
  EXPECT_EQ(target->EffectCount(), 0);
  // Effect and font settings go back in the same single step; the text never had an outline of its
  // own.
  EXPECT_FALSE(target->FontUseOutline());
  EXPECT_EQ(Doc().UndoCount(), 0);
}

TEST(DroppedText, LongFilesAreRefusedAndLatin1IsTheFallback) {
  QTemporaryDir dir;
  const QString latin = dir.filePath(QStringLiteral("latin.txt")), big = dir.filePath(QStringLiteral("big.txt"));
  {
    QFile f(latin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // In UTF-8 the byte E9 opens a three-byte sequence, and here nothing follows it. The text is
    // therefore not valid UTF-8 and is read as Latin-1, where E9 is "é".
    f.write("caf\xe9");
    QFile g(big);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that has to be refused.
    g.write(QByteArray(MaxDroppedText + 1, 'x'));
  }
  EXPECT_EQ(ReadDroppedText(latin), QString::fromUtf8("café"));
  EXPECT_THROW(ReadDroppedText(big), Exception);
  // A file that cannot be opened raises an exception too, which keeps it apart from an empty text.
  EXPECT_THROW(ReadDroppedText(dir.filePath(QStringLiteral("missing.txt"))), Exception);
}

} // namespace
