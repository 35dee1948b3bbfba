// Picture shapes: defaults and XML of the three classes, sizing on a new picture, the snap
// bitmap's placeholder, the projective bitmap's points and handles, painting into the box,
// hit tests, archived pictures through a document save and load, and damaged data.

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/pictures/rasterformats.h"
#include "engine/shapes/handles.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/polygontext.h"
#include "engine/text/textshape.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/shapetestkit.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr TColor32 Red(0xFFFF0000u), Green(0xFF00FF00u), Blue(0xFF0000FFu), Yellow(0xFFFFFF00u);
constexpr TColor32 White(0xFFFFFFFFu);

// Gives each test its own recording document and a root shape attached to it. Shapes go in through
// Add, which hands ownership to the root, and RenderRoot paints the root so that millimetres and
// pixel indexes are the same numbers.
class BitmapShapeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // SetUp runs before each test in the process, so these registrations have to bear being
    // repeated.
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterPageClasses();
    RegisterPolygonShapeClasses();
    RegisterTextShapeClasses();
    RegisterBitmapShapeClasses();
    RegisterRasterFormats();
    RegisterBitmapResourceClasses();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 100, 100);
  }
  template <class T> T *Add(std::unique_ptr<T> Shape) {
    // Taken before the move empties Shape. The pointer is good for as long as the root owns the
    // shape, so not after DeleteShape.
    T *raw = Shape.get();
    Root.AddShape(std::move(Shape));
    return raw;
  }
  // The root's area (0, 0)-(100, 100) mm at 1 pixel per mm over Background.
  TBitmap32 RenderRoot(TColor32 Background) {
    TBitmap32 b(100, 100);
    b.Clear(Background);
    TDeviceContext dc;
    dc.Dpm = dc.TargetDpm = 1;
    dc.ExactDpm = true;
    Root.Render(b, TFloatRect{0, 0, 100, 100}, dc);
    return b;
  }

  // Declared before Root and so destroyed after it: the root and its shapes still have their
  // document while they are torn down.
  TTestDocument Doc;
  TdtpShape Root;
};

// Quadrants red, green / blue, yellow (top row first); W x H pixels.
TBitmap32 Quadrants(int W = 4, int H = 2) {
  // At the default 4 x 2 each quadrant is 2 x 1 pixels. With an odd size the halves round down,
  // and the right or bottom part gets the extra pixel.
  TBitmap32 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      b.Pixel(x, y) = y < H / 2 ? (x < W / 2 ? Red : Green) : (x < W / 2 ? Blue : Yellow);
  return b;
}

QByteArray PngOf(int W, int H, QRgb Fill) {
  // The format keeps the alpha of Fill, which the half-transparent picture of the archive test
  // relies on.
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(Fill);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return bytes;
}

// Bytes comes by value because QBuffer needs an array it may modify. Buffer and array are gone on
// return, so the resource has to read what it needs during the call.
void LoadBytes(TdtpBitmapResource &R, QByteArray Bytes, const char *Extension) {
  QBuffer b(&Bytes);
  b.open(QIODevice::ReadOnly);
  R.LoadFromStream(&b, QString::fromLatin1(Extension), 0);
}

bool SamePixels(TdtpBitmapResource &R, const TBitmap32 &B) {
  TdtpBitmapAccess a(R);
  // The access tests false when the resource yields no bitmap, so it is checked before it is
  // dereferenced, and a missing picture counts as different.
  return a && a->Width() == B.Width() && a->Height() == B.Height() && a->AsQImage() == B.AsQImage();
}

// The returned document owns the nodes, so the caller keeps it for as long as it reads the root.
std::unique_ptr<TNativeXml> XmlOf(TdtpShape &S) {
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  S.SaveToXml(doc->Root());
  return doc;
}

// ---------------------------------------------------------------------------------------

TEST_F(BitmapShapeTest, ClassesDefaultsAndXmlRoundTrip) {
  // Expected state of a freshly created shape: its size in mm and the number of children its
  // constructor builds.
  struct TRow {
    const char *ClassName;
    float Width, Height;
    int Children;
  };
  const TRow rows[] = {
      {"TdtpBitmapShape", 0, 0, 0}, {"TdtpSnapBitmap", 120, 80, 2}, {"TdtpProjectiveBitmap", 40, 30, 0}};
  for (const TRow &row : rows) {
    SCOPED_TRACE(row.ClassName);
    const TShapeClassInfo &cls = ShapeRegistryLookup(QString::fromLatin1(row.ClassName));
    // A lookup of an unknown name answers with TdtpShape instead of failing, as the end of this
    // test shows, so the name is compared before the class is used.
    ASSERT_EQ(cls.Name(), QString::fromLatin1(row.ClassName));
    std::unique_ptr<TdtpShape> made = cls.Create();
    auto *shape = dynamic_cast<TdtpBitmapShape *>(made.get());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->InsertCursor(), -38);
    EXPECT_EQ(shape->GetStorageMode(), TdtpStorageMode::smEmbedded);
    EXPECT_FLOAT_EQ(shape->DocWidth(), row.Width);
    EXPECT_FLOAT_EQ(shape->DocHeight(), row.Height);
    ASSERT_EQ(shape->GetShapeCount(), row.Children);
    EXPECT_EQ(shape->Image()->GetState(), 0);

    // A picture, a place and (for the projective bitmap) a moved point survive the XML.
    const TBitmap32 picture = Quadrants();
    // The picture goes in before the bounds, since a new picture resizes the box and would
    // overwrite them.
    shape->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
    shape->SetBounds(5, 6, 20, 10);
    // Set after SetBounds, because a change of size scales the points. The point (25, 12) lies
    // outside the 20 x 10 box, which is allowed and has to survive too.
    if (auto *p = dynamic_cast<TdtpProjectiveBitmap *>(shape)) p->SetPoints(3, TFloatPoint{25, 12});
    const QByteArray text = SaveText(*shape);
    std::unique_ptr<TdtpShape> back = LoadShape(text);
    auto *copy = dynamic_cast<TdtpBitmapShape *>(back.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ClassName(), shape->ClassName());
    EXPECT_EQ(copy->GetShapeCount(), row.Children) << "built-in children are refilled, not added";
    EXPECT_TRUE(SamePixels(*copy->Image(), picture));
    // Saving the copy must give the same text again, which also catches values that have no check
    // of their own here.
    EXPECT_EQ(SaveText(*copy).toStdString(), text.toStdString());
    for (int i = 0; i < copy->GetShapeCount(); ++i)
      EXPECT_TRUE(copy->GetShapes(i)->Locked());
  }
  // The placeholder group is not registered.
  EXPECT_EQ(ShapeRegistryLookup(QStringLiteral("TdtpPlaceHolder")).Name(), QStringLiteral("TdtpShape"));
}

TEST_F(BitmapShapeTest, SnapBitmapAndPlaceHolderBuildTheirPlaceholders) {
  // Stands alone with no document or parent, so both children have to come from the constructor.
  TdtpSnapBitmap snap;
  TdtpRectangleShape *frame = snap.GetPlaceholderFrame();
  TdtpPolygonMemo *label = snap.GetPlaceholderLabel();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(frame->FillColor().Value, 0xFFFFFFu);
  EXPECT_EQ(frame->OutlineColor().Value, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(frame->OutlineWidth(), 0);
  EXPECT_EQ(frame->GetDocRect(), (TFloatRect{0, 0, 120, 80}));
  // The label sits 2 mm inside the frame on each side: 120 - 2 = 118 and 80 - 2 = 78.
  EXPECT_EQ(label->GetDocRect(), (TFloatRect{2, 2, 118, 78}));
  EXPECT_EQ(label->Text(), QStringLiteral("Place image here"));
  EXPECT_EQ(label->GetFontName(), QStringLiteral("Tahoma"));
  EXPECT_NEAR(label->FontSize(), 8, 1e-4);
  EXPECT_EQ(label->Alignment(), 2);
  EXPECT_EQ(label->VertAlign(), 1);
  EXPECT_FALSE(label->AutoSize());
  EXPECT_FALSE(label->AllowEdit());
  // The casts give both pointers one type, which the braced list needs.
  for (TdtpShape *c : {static_cast<TdtpShape *>(frame), static_cast<TdtpShape *>(label)}) {
    EXPECT_EQ(c->Anchors(), 0x0078);
    EXPECT_TRUE(c->Locked());
    EXPECT_FALSE(c->AllowSelect());
    EXPECT_TRUE(c->Visible());
  }
  // Locked children survive the clearing a reload starts with.
  snap.ClearUnlocked();
  EXPECT_EQ(snap.GetShapeCount(), 2);

  // The shape base's placeholder: the group, 40 x 30 mm, anchored and locked.
  TdtpEffectShape host;
  // The group becomes the host's first child, and the text memo is the second child inside that
  // group, inset by 2 mm: 40 - 2 = 38 and 30 - 2 = 28.
  host.AddPlaceHolder();
  auto *holder = dynamic_cast<TdtpPlaceHolder *>(host.GetShapes(0));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetDocRect(), (TFloatRect{0, 0, 40, 30}));
  EXPECT_EQ(holder->Anchors(), 0x0078);
  EXPECT_TRUE(holder->Locked());
  ASSERT_EQ(holder->GetShapeCount(), 2);
  auto *memo = dynamic_cast<TdtpMemoShape *>(holder->GetShapes(1));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->GetDocRect(), (TFloatRect{2, 2, 38, 28}));
  EXPECT_NEAR(memo->FontSize(), 12, 1e-4);
  EXPECT_EQ(memo->Text(), QStringLiteral("Place image here\r\n")); // the text as the memo's lines
  // Hiding keeps the group in the host, so holder can still be read afterwards.
  host.ShowPlaceHolder(false);
  EXPECT_FALSE(holder->Visible());
}

// A plain bitmap shape takes the physical size of its picture at 150 dots per inch and keeps its
// top-left corner, whatever size it had before.
TEST_F(BitmapShapeTest, NewPictureSizesTheBitmapShapeAt150Dpi) {
  auto *shape = Add(std::make_unique<TdtpBitmapShape>());
  shape->SetBounds(10, 10, 20, 20);
  LoadBytes(*shape->Image(), PngOf(3000, 2000, qRgb(10, 20, 30)), ".png");
  // 3000 pixels / 150 * 25.4 = 508 mm, and 2000 pixels give 338.667 mm.
  EXPECT_NEAR(shape->DocWidth(), 508, 1e-3);
  EXPECT_NEAR(shape->DocHeight(), 338.667, 1e-3);
  EXPECT_FLOAT_EQ(shape->DocLeft(), 10);
  EXPECT_TRUE(shape->PreserveAspect());
  EXPECT_NEAR(shape->AspectRatio(), 1.5, 1e-6);
  // Clearing leaves the box as it is.
  shape->Image()->AssignBitmap(nullptr, QStringLiteral(".hck"));
  EXPECT_NEAR(shape->DocWidth(), 508, 1e-3);
  // The resize is one undo step.
  Doc.Undo(Root);
  // TFloatRect holds edges, not sizes: the 20 x 20 box at (10, 10) reads back as right 30 and
  // bottom 30.
  EXPECT_EQ(shape->GetDocRect(), (TFloatRect{10, 10, 30, 30}));

  // A picture loaded for 100 x 80 mm at 150 dpi is decoded reduced, and the box takes the
  // size of what was decoded.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("photo.jpg"));
  {
    QImage img(2000, 1500, QImage::Format_RGB32);
    img.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(img.save(file, "JPEG"));
  }
  shape->Image()->LoadFromFile(file, 100, 80, 150);
  // 100 mm at 150 dpi is 590.55, so 591 pixels, and the 4:3 picture is then 443 high. Divided by
  // 5.9055118 pixels per mm that makes a box of about 100.08 x 75.01 mm, not the 100 x 80 asked
  // for.
  EXPECT_NEAR(shape->DocWidth(), 591 / 5.9055118, 1e-3);
  EXPECT_NEAR(shape->DocHeight(), 443 / 5.9055118, 1e-3);
}

TEST_F(BitmapShapeTest, SnapBitmapTakesThePictureProportionsAroundItsCentre) {
  auto *snap = Add(std::make_unique<TdtpSnapBitmap>());
  // Only the position changes, so the box is the default 120 x 80 from (10, 10) to (130, 90), with
  // its centre at (70, 50).
  snap->SetPosition(10, 10);
  const size_t before = Doc.Undos.size();
  LoadBytes(*snap->Image(), PngOf(1000, 1000, qRgb(1, 2, 3)), ".png");
  // The box keeps its area and takes the picture's proportions: for a square picture the side is
  // the root of 120 * 80 = 9600, about 97.98 mm.
  EXPECT_NEAR(snap->DocWidth(), 97.98, 0.01);
  EXPECT_NEAR(snap->DocHeight(), 97.98, 0.01);
  EXPECT_NEAR(snap->DocLeft() + snap->DocWidth() / 2, 70, 1e-3);
  EXPECT_NEAR(snap->DocTop() + snap->DocHeight() / 2, 50, 1e-3);
  EXPECT_TRUE(snap->PreserveAspect());
  EXPECT_FALSE(snap->GetPlaceholderFrame()->Visible());
  EXPECT_FALSE(snap->GetPlaceholderLabel()->Visible());
  // The placeholder follows the box by its anchors.
  EXPECT_NEAR(snap->GetPlaceholderFrame()->DocWidth(), snap->DocWidth(), 1e-3);
  EXPECT_NEAR(snap->GetPlaceholderFrame()->DocHeight(), snap->DocHeight(), 1e-3);

  // Clearing shows the placeholder again and keeps the bounds.
  const TFloatRect bounds = snap->GetDocRect();
  // Unlike a new picture, an empty one has no proportions to apply, so only the placeholder
  // changes.
  snap->Image()->AssignBitmap(nullptr, QStringLiteral(".hck"));
  EXPECT_TRUE(snap->GetPlaceholderFrame()->Visible());
  EXPECT_TRUE(snap->GetPlaceholderLabel()->Visible());
  EXPECT_EQ(snap->GetDocRect(), bounds);

  // Undo of the resize restores the box and its placeholder.
  ASSERT_GT(Doc.Undos.size(), before);
  Doc.Undo(Root);
  EXPECT_EQ(snap->GetDocRect(), (TFloatRect{10, 10, 130, 90}));
  // The children are back at their old size as well, so undoing the box has to carry its anchored
  // children along.
  EXPECT_NEAR(snap->GetPlaceholderFrame()->DocWidth(), 120, 1e-3);
  EXPECT_NEAR(snap->GetPlaceholderFrame()->DocHeight(), 80, 1e-3);
}

// A box of 0 x 80 has no area to spread over the picture's proportions, so the resize is left out
// while the rest of taking a picture still happens.
TEST_F(BitmapShapeTest, SnapBitmapOfZeroAreaKeepsItsBounds) {
  auto *snap = Add(std::make_unique<TdtpSnapBitmap>());
  snap->SetBounds(10, 10, 0, 80);
  LoadBytes(*snap->Image(), PngOf(50, 20, qRgb(1, 2, 3)), ".png");
  EXPECT_EQ(snap->GetDocRect(), (TFloatRect{10, 10, 10, 90}));
  EXPECT_FALSE(snap->GetPlaceholderFrame()->Visible()) << "there is a picture all the same";
}

TEST_F(BitmapShapeTest, ProjectivePointsScaleWithTheBoxAndFollowUndo) {
  auto *p = Add(std::make_unique<TdtpProjectiveBitmap>());
  // Points are stored row by row, top-left, top-right, bottom-left, bottom-right, and not around
  // the outline. They are relative to the box, not to the root.
  const TFloatPoint corners[4] = {{0, 0}, {40, 0}, {0, 30}, {40, 30}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(p->GetPoints(i), corners[i]);
  // An index outside 0 to 3 reads as the origin instead of failing.
  EXPECT_EQ(p->GetPoints(-1), (TFloatPoint{0, 0}));
  EXPECT_EQ(p->GetPoints(4), (TFloatPoint{0, 0}));
  p->SetPoints(4, TFloatPoint{9, 9}); // ignored
  p->SetPoints(1, TFloatPoint{35, 2});
  const size_t recorded = Doc.Undos.size();
  p->SetPoints(1, TFloatPoint{36, 3});
  EXPECT_EQ(Doc.Undos.size(), recorded) << "points are not recorded";

  // The box doubles in both directions, so (36, 3) becomes (72, 6) and the corner (40, 30) becomes
  // (80, 60).
  p->SetSize(80, 60);
  EXPECT_EQ(p->GetPoints(1), (TFloatPoint{72, 6}));
  EXPECT_EQ(p->GetPoints(3), (TFloatPoint{80, 60}));
  // Only the size was recorded. The points come back because shrinking the box scales them again,
  // (72, 6) to (36, 3); a point moved by itself would not be restored.
  Doc.Undo(Root);
  EXPECT_FLOAT_EQ(p->DocWidth(), 40);
  EXPECT_EQ(p->GetPoints(1), (TFloatPoint{36, 3}));
  EXPECT_EQ(p->GetPoints(3), (TFloatPoint{40, 30}));
}

TEST_F(BitmapShapeTest, ProjectiveHandlesAndDrags) {
  auto *p = Add(std::make_unique<TdtpProjectiveBitmap>());
  p->SetBounds(10, 10, 40, 30);
  p->SetPoints(1, TFloatPoint{38, 4});
  // Called after the point is moved, so that the handles compared below are built from the moved
  // point.
  p->UpdateHandles();
  const TdtpHandlePainter &painter = *p->HandlePainter();
  ASSERT_EQ(painter.HandleCount(), 5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(painter.GetHandles(i)->Kind, hkPoint);
    // Handle i stands for point i, so ActiveHandle can serve directly as a point index in the drag
    // below.
    EXPECT_EQ(painter.GetHandles(i)->Position, p->GetPoints(i));
  }
  EXPECT_EQ(painter.GetHandles(4)->Kind, hkRotate);
  // The rotate handle sits 1.2 to the right of the middle between points 1 and 3: X is 39 + 1.2 =
  // 40.2 and Y is 17.
  EXPECT_NEAR(painter.GetHandles(4)->Position.X, (38 + 40) / 2.0 + 1.2, 1e-5);
  EXPECT_NEAR(painter.GetHandles(4)->Position.Y, (4 + 30) / 2.0, 1e-5);
  ASSERT_EQ(painter.DragLineCount(), 4);
  // From handle, to handle and kind. The outline runs 0, 1, 3, 2 and back to 0 because the points
  // are numbered by rows.
  const int lines[4][3] = {{0, 1, hkTop}, {1, 3, hkRight}, {3, 2, hkBottom}, {2, 0, hkLeft}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(painter.GetDragLines(i)->FromHandle, lines[i][0]);
    EXPECT_EQ(painter.GetDragLines(i)->ToHandle, lines[i][1]);
    EXPECT_EQ(painter.GetDragLines(i)->Kind, lines[i][2]);
  }

  // Dragging point handle 2 moves that point only.
  TFloatMatrix m;
  // ActiveHandle says which point moves. Point 2 starts at (0, 30), so the drag by (3, -4) takes
  // it to (3, 26) while the box stays as it was.
  p->ActiveHandle = 2;
  p->ComputeHandleDrag(TFloatPoint{3, -4}, false, m, hkPoint);
  p->ApplyHandleDrag();
  EXPECT_EQ(p->GetPoints(2), (TFloatPoint{3, 26}));
  EXPECT_EQ(p->GetDocRect(), (TFloatRect{10, 10, 50, 40}));
  // The right edge is the base's resize, and the points follow the box.
  p->ActiveHandle = -1;
  // With no active point the drag goes by its kind: the width grows from 40 to 50, and point 1
  // moves from X 38 to 38 * 50 / 40 = 47.5.
  p->ComputeHandleDrag(TFloatPoint{10, 0}, false, m, hkRight);
  p->ApplyHandleDrag();
  EXPECT_FLOAT_EQ(p->DocWidth(), 50);
  EXPECT_NEAR(p->GetPoints(1).X, 38 * 50 / 40.0, 1e-4);
}

TEST_F(BitmapShapeTest, ProjectivePointXml) {
  TdtpProjectiveBitmap p;
  p.SetPoints(0, TFloatPoint{1.5f, 2.5f});
  auto xml = XmlOf(p);
  const std::vector<QString> names = ElementNames(*xml->Root());
  // Guards the fixed indexes up to 4 used below.
  ASSERT_GE(names.size(), 5u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(names[size_t(i)], QStringLiteral("Point"));
  // The points are written ahead of the fields of the base classes, and the picture comes last.
  EXPECT_EQ(names[4], QStringLiteral("ClassName"));
  EXPECT_EQ(names.back(), QStringLiteral("Image"));

  // Fewer elements leave the remaining points; bad coordinates read as 0; a fifth is ignored.
  struct TRow {
    const char *Body;
    TFloatPoint P0, P1, P3;
  };
  // An empty Point element differs from a missing one: it sets both coordinates to 0, while a
  // missing one leaves the default corner, such as (40, 30) for point 3. In the second row abc and
  // the overflowing 1e999 both become 0, and the valid -3 beside them is kept.
  const TRow rows[] = {
      {"<Point><X>7</X><Y>8</Y></Point>", {7, 8}, {40, 0}, {40, 30}},
      {"<Point><X>abc</X></Point><Point><X>1e999</X><Y>-3</Y></Point>", {0, 0}, {0, -3}, {40, 30}},
      {"<Point/><Point/><Point/><Point/><Point><X>9</X></Point>", {0, 0}, {0, 0}, {0, 0}},
  };
  for (const TRow &row : rows) {
    SCOPED_TRACE(row.Body);
    // Here the points follow ClassName, though saving writes them before it, so loading must not
    // depend on that order.
    const QByteArray text = QByteArray("<shape><ClassName>TdtpProjectiveBitmap</ClassName>") + row.Body + "</shape>";
    std::unique_ptr<TdtpShape> s = LoadShape(text);
    auto *q = dynamic_cast<TdtpProjectiveBitmap *>(s.get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetPoints(0), row.P0);
    EXPECT_EQ(q->GetPoints(1), row.P1);
    EXPECT_EQ(q->GetPoints(3), row.P3);
  }
}

TEST_F(BitmapShapeTest, PaintStretchesThePictureOverTheBox) {
  struct TRow {
    const char *Case;
    float W, H;
    bool Flipped, Mirrored;
    float Angle;
    // Expected colours at the top-left, top-right, bottom-left, bottom-right and at the
    // centre of the box as it lies on the root.
    TColor32 TL, TR, BL, BR;
  };
  const TRow rows[] = {
      {"plain", 40, 30, false, false, 0, Red, Green, Blue, Yellow},
      {"stretched wide", 80, 20, false, false, 0, Red, Green, Blue, Yellow},
      {"flipped", 40, 30, true, false, 0, Blue, Yellow, Red, Green},
      {"mirrored", 40, 30, false, true, 0, Green, Red, Yellow, Blue},
      {"turned 90", 40, 30, false, false, 90, Green, Yellow, Red, Blue},
  };
  for (const TRow &row : rows) {
    SCOPED_TRACE(row.Case);
    auto shape = std::make_unique<TdtpBitmapShape>();
    // Four solid quadrants show at once whether the picture was flipped, mirrored or turned, since
    // each case puts the colours in a different arrangement.
    const TBitmap32 picture = Quadrants();
    shape->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
    // Turned by 90 degrees the box occupies (10, 10)-(10 + H, 10 + W) on the root.
    shape->SetBounds(10, row.Angle == 90 ? 10 + row.W : 10, row.W, row.H);
    // The turn is counterclockwise about the top-left corner. The 40 x 30 box starts at (10, 50),
    // so its top edge ends up running up to (10, 10), and red, the picture's top-left, lands at
    // the bottom left.
    shape->SetDocAngle(row.Angle);
    shape->SetFlipped(row.Flipped);
    shape->SetMirrored(row.Mirrored);
    TdtpBitmapShape *s = Add(std::move(shape));
    // The bounds on the root, not the shape's own rectangle, because a 90 degree turn swaps width
    // and height there.
    const TFloatRect r = s->GetBoundingRect();
    const TBitmap32 b = RenderRoot(White);
    auto at = [&b](float X, float Y) { return b.Pixel(int(X), int(Y)); };
    // The samples lie two pixels or more inside the box, clear of its edges, and well within a
    // quadrant even in the 80 x 20 row.
    EXPECT_EQ(at(r.Left + 2, r.Top + 2), row.TL);
    EXPECT_EQ(at(r.Right - 3, r.Top + 2), row.TR);
    EXPECT_EQ(at(r.Left + 2, r.Bottom - 3), row.BL);
    EXPECT_EQ(at(r.Right - 3, r.Bottom - 3), row.BR);
    EXPECT_EQ(at(r.Left - 2, r.Top + 5), White) << "nothing outside the box";
    EXPECT_EQ(at(r.Right + 1, r.Bottom + 1), White);
    // Removes the shape so that the next row is painted alone; s must not be used after this.
    Root.DeleteShape(Root.IndexOfShape(s));
  }
}

TEST_F(BitmapShapeTest, TheScreenShowsAPictureDecodedForItAndPrintsTheFullDecode) {
  auto *shape = Add(std::make_unique<TdtpBitmapShape>());
  LoadBytes(*shape->Image(), PngOf(2000, 1600, qRgb(10, 200, 30)), ".png");
  // Comes after the load, which has already sized the box from the picture.
  shape->SetBounds(0, 0, 100, 80);
  TdtpBitmapResource &image = *shape->Image();
  image.BitmapWidth = 100, image.BitmapHeight = 80, image.BitmapDpi = 300; // full: 1181 x 944
  // State 1 keeps the picture's data but no full decode, so each render below has to make the
  // bitmap it needs. An empty resource is in state 0 and a fully decoded one in state 2.
  image.SetState(1);
  // The root at 1 pixel per mm on the screen: the picture is decoded at 100 x 80 pixels only.
  const TBitmap32 screen = RenderRoot(White);
  EXPECT_EQ(screen.Pixel(50, 40), TColor32(0xFF0AC81E));
  EXPECT_EQ(image.GetState(), 1);
  // 100 * 80 pixels of 4 bytes are 32,000 bytes. The reduced decode counts here although the state
  // stays at 1.
  EXPECT_EQ(image.DecodedSize(), int64_t(100) * 80 * 4);
  // A print decodes the picture at its full size.
  TBitmap32 print(100, 100);
  print.Clear(White);
  TDeviceContext dc;
  // The device type alone calls for the full decode; the resolution is the same 1 pixel per mm as
  // on the screen.
  dc.DeviceType = TDeviceType::dtPrinter;
  dc.Dpm = dc.TargetDpm = 1;
  Root.Render(print, TFloatRect{0, 0, 100, 100}, dc);
  EXPECT_EQ(print.Pixel(50, 40), TColor32(0xFF0AC81E));
  EXPECT_EQ(image.GetState(), 2);
  // Exactly the 4,459,456 bytes of the full decode, so the 32,000 of the screen's one are no
  // longer counted.
  EXPECT_EQ(image.DecodedSize(), int64_t(1181) * 944 * 4);
}

TEST_F(BitmapShapeTest, TransparentPicturePartsAndEmptyShapesLeaveTheTarget) {
  auto *shape = Add(std::make_unique<TdtpBitmapShape>());
  shape->SetBounds(0, 0, 40, 20);
  TBitmap32 b = RenderRoot(Green);
  EXPECT_EQ(b.Pixel(20, 10), Green) << "no picture paints nothing";

  TBitmap32 picture = Quadrants();
  // Alpha 0 with the red left in: a paint that ignored alpha would show red here instead of the
  // green below.
  picture.Pixel(0, 0) = TColor32(0x00FF0000u);
  shape->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
  // The new picture shrank the box to less than 1 mm, so the size is set again. Each of the 4 x 2
  // picture pixels now covers 10 x 10 mm: (5, 5) falls in the transparent one, (15, 5) in the red
  // one beside it and (35, 15) in the last yellow one.
  shape->SetSize(40, 20);
  b = RenderRoot(Green);
  EXPECT_EQ(b.Pixel(5, 5), Green) << "a transparent picture pixel shows what is below";
  EXPECT_EQ(b.Pixel(15, 5), Red);
  EXPECT_EQ(b.Pixel(35, 15), Yellow);

  // An empty snap bitmap shows its white frame; with a picture the picture shows.
  auto *snap = Add(std::make_unique<TdtpSnapBitmap>());
  snap->SetBounds(50, 50, 40, 40);
  b = RenderRoot(Green);
  EXPECT_EQ(b.Pixel(70, 70), White);
  // A square picture for a square box, so taking the picture's proportions leaves it at 40 x 40.
  const TBitmap32 full = Quadrants(2, 2);
  snap->Image()->AssignBitmap(&full, QStringLiteral(".hck"));
  b = RenderRoot(Green);
  EXPECT_EQ(b.Pixel(int(snap->DocLeft()) + 3, int(snap->DocTop()) + 3), Red);
}

TEST_F(BitmapShapeTest, AClickOnThePlaceholderPicksTheSnapBitmap) {
  auto *snap = Add(std::make_unique<TdtpSnapBitmap>());
  snap->SetBounds(10, 10, 40, 30);
  RenderRoot(White);
  // Doc.Zoom is 2: the label's middle (30, 25) mm lies at (60, 50) on the screen.
  TdtpShape *found = nullptr;
  // The point lies over the frame and the label, but neither can be selected, so the hit has to be
  // given to the snap bitmap that owns them.
  EXPECT_TRUE(snap->FindShapeAt(TPoint{60, 50}, found));
  EXPECT_EQ(found, snap);
  EXPECT_TRUE(Root.FindShapeAt(TPoint{60, 50}, found));
  EXPECT_EQ(found, snap);
  // At zoom 2 this is (75, 75) mm, outside the box that ends at (50, 40). A miss resets found to
  // null instead of leaving the earlier hit in it.
  EXPECT_FALSE(snap->FindShapeAt(TPoint{150, 150}, found));
  EXPECT_EQ(found, nullptr);
}

TEST_F(BitmapShapeTest, ArchivedPictureSurvivesTheDocumentSaveAndLoad) {
  // Lives outside the block below, so the saving document is already destroyed when its bytes are
  // loaded into a new one.
  QBuffer project;
  project.open(QIODevice::ReadWrite);
  QString archiveName;
  // Half-transparent, so the comparison after loading covers the alpha channel as well.
  const QByteArray png = PngOf(30, 20, qRgba(200, 100, 50, 128));
  {
    TdtpDocument doc;
    auto pic = std::make_unique<TdtpBitmapShape>();
    TdtpBitmapShape *p = pic.get();
    doc.AddShape(std::move(pic));
    // Set once the shape is in the document, whose storage receives the stream, and before the
    // load, which decides where the bytes go.
    p->SetStorageMode(TdtpStorageMode::smArchive);
    LoadBytes(*p->Image(), png, ".png");
    archiveName = p->Image()->ArchiveName;
    ASSERT_TRUE(archiveName.startsWith(QLatin1String("TMP")));
    EXPECT_TRUE(doc.Storage().StreamExists(archiveName));
    QStringList names;
    p->ListStorageNames(names);
    EXPECT_EQ(names, QStringList{archiveName});
    auto snap = std::make_unique<TdtpSnapBitmap>();
    TdtpSnapBitmap *s = snap.get();
    doc.AddShape(std::move(snap));
    LoadBytes(*s->Image(), png, ".png"); // embedded
    doc.SaveToStream(project);
  }
  // Saving leaves the position behind the written data, so reading has to go back to the start.
  project.seek(0);
  TdtpDocument doc;
  doc.LoadFromStream(project);
  ASSERT_EQ(doc.Pages(0)->GetShapeCount(), 2);
  auto *p = dynamic_cast<TdtpBitmapShape *>(doc.Pages(0)->GetShapes(0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetStorageMode(), TdtpStorageMode::smArchive);
  EXPECT_EQ(p->Image()->ArchiveName, archiveName);
  // The box still has the size taken from the picture: 30 pixels at 150 dpi are 5.08 mm.
  EXPECT_NEAR(p->DocWidth(), 30 / 5.9055118, 1e-3);
  QImage expected;
  ASSERT_TRUE(expected.loadFromData(png));
  TBitmap32 want;
  // The reference is decoded by Qt straight from the PNG bytes, independent of the resource code
  // under test.
  want.Assign(expected);
  EXPECT_TRUE(SamePixels(*p->Image(), want));
  auto *s = dynamic_cast<TdtpSnapBitmap *>(doc.Pages(0)->GetShapes(1));
  ASSERT_NE(s, nullptr);
  // Two and not four: the built-in children are refilled by the load, not added a second time.
  EXPECT_EQ(s->GetShapeCount(), 2);
  EXPECT_FALSE(s->GetPlaceholderFrame()->Visible());
  EXPECT_TRUE(SamePixels(*s->Image(), want));
}

TEST_F(BitmapShapeTest, DamagedPicturesPaintNothingAndCountAsNone) {
  // Data that no reader accepts, loaded as a new picture.
  auto *snap = Add(std::make_unique<TdtpSnapBitmap>());
  snap->SetBounds(10, 10, 40, 30);
  // Hidden first, so that the check after the load proves that the failed picture brought the
  // placeholder back.
  snap->GetPlaceholderFrame()->SetVisible(false);
  // Starts with the PNG signature, so a look at the first bytes takes it for a PNG and only the
  // decoding fails.
  LoadBytes(*snap->Image(), QByteArray("\x89PNG\r\n\x1a\n garbage", 17), ".png");
  EXPECT_TRUE(snap->GetPlaceholderFrame()->Visible());
  // A picture that cannot be decoded has no size to offer, so the box stays as it was.
  EXPECT_EQ(snap->GetDocRect(), (TFloatRect{10, 10, 50, 40}));
  // Without this the white frame would cover the spot, and the green could not show that the
  // picture painted nothing.
  snap->ShowPlaceholder(false);
  TBitmap32 b;
  EXPECT_NO_THROW(b = RenderRoot(Green));
  EXPECT_EQ(b.Pixel(30, 25), Green);

  // Embedded data whose size disagrees with its text, and a truncated picture, read as no
  // picture; the shape itself loads.
  TdtpBitmapShape shape;
  const TBitmap32 picture = Quadrants();
  shape.Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
  shape.SetSize(4, 2);
  const QByteArray good = SaveText(shape);
  const QByteArray data = shape.Image()->Data().ToByteArray();
  QByteArray wrongSize = good;
  wrongSize.replace(QByteArray("<Size>") + QByteArray::number(data.size()) + "</Size>", "<Size>3</Size>");
  // QByteArray::replace changes nothing when the text is not found, so without this check a change
  // of the XML format would leave the test loading good data.
  ASSERT_NE(wrongSize, good);
  QByteArray truncated = good;
  // Half of the bytes encoded again, so the text is still valid Base64 and the damage lies in the
  // picture itself.
  truncated.replace(data.toBase64(), data.left(data.size() / 2).toBase64());
  ASSERT_NE(truncated, good);
  for (const QByteArray &text : {wrongSize, truncated}) {
    // Declared outside the assertion, which runs its statement in a block of its own.
    std::unique_ptr<TdtpShape> s;
    ASSERT_NO_THROW(s = LoadShape(text));
    auto *copy = dynamic_cast<TdtpBitmapShape *>(s.get());
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<TBitmap32> r;
    EXPECT_NO_THROW(r = copy->RenderToBitmap(8, 4, TDeviceType::dtScreen, 0));
    ASSERT_NE(r, nullptr);
    // Alpha 0 means the new bitmap was left untouched: the shape renders, but with nothing in it.
    EXPECT_EQ(r->Pixel(1, 1).A(), 0);
  }
}

// A page read to be shown starts decoding its photos for the screen at the document's zoom while
// the rest of it is read; its first paint takes that decode and shows what a decode made then
// would show. Pages read for other reasons start none, and a project closed at once is safe.
TEST_F(BitmapShapeTest, APageReadToBeShownStartsDecodingItsPhotosForTheScreen) {
  QImage photo(2000, 1500, QImage::Format_RGB32);
  // A detailed pattern, since a plain colour would come out the same from almost any decode or
  // scaling and the image comparison below would prove little.
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x)
      photo.setPixel(x, y, qRgb(x % 251, y % 241, (x ^ y) & 255));
  QByteArray jpeg;
  {
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    photo.save(&b, "JPEG", 90);
  }
  QBuffer project;
  project.open(QIODevice::ReadWrite);
  {
    TdtpDocument doc;
    doc.SetPageCount(2);
    for (int i = 0; i < 2; ++i) {
      // AddShape puts the shape on the current page, so the page is switched first.
      doc.SetCurrentPageIndex(i);
      auto pic = std::make_unique<TdtpBitmapShape>();
      TdtpBitmapShape *p = pic.get();
      doc.AddShape(std::move(pic));
      p->SetStorageMode(TdtpStorageMode::smArchive);
      LoadBytes(*p->Image(), jpeg, ".jpg");
      p->SetBounds(10, 10, 100, 75);
      // The size and resolution of the full decode, 100 x 75 mm at 300 dpi, well above the
      // screen's need, so that a decode for the screen is worth making.
      p->Image()->BitmapWidth = 100, p->Image()->BitmapHeight = 75, p->Image()->BitmapDpi = 300;
    }
    // The project is saved with the first page current, and that is the page shown when it is
    // opened again.
    doc.SetCurrentPageIndex(0);
    doc.SaveToStream(project);
  }
  // The same buffer is read several times, so each opening starts by going back to its beginning.
  auto open = [&project](TdtpDocument &Doc) {
    project.seek(0);
    Doc.LoadFromStream(project);
  };
  auto photoOf = [](TdtpDocument &Doc, int Page) {
    // Loads the page directly without making it current, which is how the second page is read
    // later without being shown.
    Doc.Pages(Page)->EnsureLoaded();
    return dynamic_cast<TdtpBitmapShape *>(Doc.Pages(Page)->GetShapes(0))->Image();
  };
  // The page at the document's zoom (5.9055 pixels per mm).
  auto show = [](TdtpDocument &Doc) { return Doc.Pages(0)->RenderToBitmap(1240, 1754, TDeviceType::dtScreen, 0); };
  TdtpDocument ahead, then;
  open(ahead);
  open(then);
  EXPECT_TRUE(photoOf(ahead, 0)->ViewDecodeUnderWay());
  photoOf(then, 0)->Release(); // the decode made at the paint instead
  EXPECT_FALSE(photoOf(then, 0)->ViewDecodeUnderWay());
  const std::unique_ptr<TBitmap32> shown = show(ahead), made = show(then);
  EXPECT_FALSE(photoOf(ahead, 0)->ViewDecodeUnderWay());
  ASSERT_TRUE(shown && made);
  EXPECT_TRUE(shown->AsQImage() == made->AsQImage());
  // Guards against two equally empty images passing the comparison above.
  EXPECT_EQ(shown->Pixel(300, 300).A(), 255);
  // The second page read without being shown.
  EXPECT_FALSE(photoOf(ahead, 1)->ViewDecodeUnderWay());
  {
    TdtpDocument later;
    open(later);
    // Making the page current reads it in order to show it, which starts the decode that photoOf
    // alone did not start.
    later.SetCurrentPageIndex(1);
    EXPECT_TRUE(photoOf(later, 1)->ViewDecodeUnderWay());
    // Another project opened in the same document, and one closed, while they decode.
    open(later);
    TdtpDocument closed;
    // The document goes out of scope right after opening, possibly with its decode still running.
    // No check follows: the test passes by getting through the teardown of both documents.
    open(closed);
  }
}

} // namespace
