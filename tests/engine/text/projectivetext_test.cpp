#include "engine/shapes/handles.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/projectivetext.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/shapetestkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
class TFontDocument : public TTestDocument {
public:
  TFontDocument() {
    Fonts.GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  }
  TdtpFontManager *GetFontManager() override { return &Fonts; }
  TdtpFontManager Fonts;
};

const QString Sans = QStringLiteral("Liberation Sans");

// Opens the bilinear map to direct calls on a polygon of the test's choice.
class TProbe : public TdtpProjectiveText {
public:
  TPolygon32Ex &Polygon() { return FGlyphPolygon; }
  void Map(TFixed W, TFixed H) { TransformTextPolygon(W, H); }
};

std::vector<TFixedPoint> Flat(const TPolygon32Ex &Polygon) {
  std::vector<TFixedPoint> all;
  for (const auto &line : Polygon.Points)
    all.insert(all.end(), line.begin(), line.end());
  return all;
}

// The bilinear map in doubles: the fraction (U, V) of the box onto the quadrilateral Q.
TFloatPoint Bilinear(const TFloatPoint (&Q)[4], double U, double V) {
  auto mix = [](double A, double B, double T) { return A * (1 - T) + B * T; };
  const double tx = mix(Q[0].X, Q[1].X, U), ty = mix(Q[0].Y, Q[1].Y, U);
  const double bx = mix(Q[2].X, Q[3].X, U), by = mix(Q[2].Y, Q[3].Y, U);
  return TFloatPoint{float(mix(tx, bx, V)), float(mix(ty, by, V))};
}

// P inside the convex quadrilateral Q (corner order 0, 1, 3, 2 around it), with a tolerance
// in mm.
bool InsideQuad(const TFloatPoint (&Q)[4], TFloatPoint P, double Tolerance) {
  const TFloatPoint ring[4] = {Q[0], Q[1], Q[3], Q[2]};
  for (int i = 0; i < 4; ++i) {
    const TFloatPoint a = ring[i], b = ring[(i + 1) % 4];
    const double ex = b.X - a.X, ey = b.Y - a.Y;
    const double cross = ex * (P.Y - a.Y) - ey * (P.X - a.X);
    if (cross < -Tolerance * std::hypot(ex, ey)) return false;
  }
  return true;
}

TFloatPoint Mm(TFixedPoint P) { return TFloatPoint{float(P.X / 65536.0), float(P.Y / 65536.0)}; }

class ProjectiveTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterTextShapeClasses();
    RegisterTransformTextClasses();
    RegisterProjectiveTextClasses();
    Root = std::make_unique<TdtpShape>();
    Root->SetDocument(&Doc);
  }
  template <class T = TdtpProjectiveText> T *Add(const QString &Text) {
    auto shape = std::make_unique<T>();
    T *raw = shape.get();
    Root->AddShape(std::move(shape));
    raw->SetFontName(Sans);
    raw->SetText(Text);
    return raw;
  }
  // The corners on the page.
  static std::vector<TFloatPoint> PageCorners(const TdtpProjectiveText &S) {
    std::vector<TFloatPoint> out;
    for (int i = 0; i < 4; ++i)
      out.push_back(S.ShapeToParent(S.GetPoints(i)));
    return out;
  }
  static void ExpectPoints(const TdtpProjectiveText &S, std::initializer_list<TFloatPoint> Expected) {
    int i = 0;
    for (TFloatPoint e : Expected) {
      EXPECT_NEAR(S.GetPoints(i).X, e.X, 1e-4) << "point " << i;
      EXPECT_NEAR(S.GetPoints(i).Y, e.Y, 1e-4) << "point " << i;
      ++i;
    }
  }

  TFontDocument Doc;
  std::unique_ptr<TdtpShape> Root;
};
} // namespace

TEST_F(ProjectiveTextTest, DefaultsRegistryAndXml) {
  TdtpProjectiveText *s = Add(QStringLiteral("Sommer"));
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TdtpProjectiveText")), &TdtpProjectiveText::StaticClass());
  EXPECT_FLOAT_EQ(s->DocWidth(), 40);
  EXPECT_FLOAT_EQ(s->DocHeight(), 30);
  EXPECT_FALSE(s->AutoSize());
  EXPECT_FALSE(s->FitToBentBounds());
  EXPECT_FALSE(s->SubdivideEdges());
  EXPECT_EQ(s->TransformMethod(), 0);
  ExpectPoints(*s, {{0, 0}, {40, 0}, {0, 30}, {40, 30}});
  EXPECT_EQ(s->GetPoints(-1), (TFloatPoint{0, 0}));
  EXPECT_EQ(s->GetPoints(4), (TFloatPoint{0, 0}));
  EXPECT_FLOAT_EQ(s->GetFontHeight(), 30);
  // The text is stretched over the whole box.
  const std::vector<TFixedPoint> all = Flat(s->GlyphPolygon());
  ASSERT_FALSE(all.empty());
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (TFixedPoint p : all) {
    const TFloatPoint m = Mm(p);
    minX = std::min(minX, m.X), maxX = std::max(maxX, m.X);
    minY = std::min(minY, m.Y), maxY = std::max(maxY, m.Y);
  }
  EXPECT_NEAR(minX, 0, 0.5);
  EXPECT_NEAR(maxX, 40, 0.5);
  EXPECT_GT(maxY - minY, 15);

  s->SetPoints(1, TFloatPoint{44.5f, 3.25f});
  s->SetPoints(2, TFloatPoint{-2, 31});
  const QByteArray first = SaveText(*s);
  std::unique_ptr<TdtpShape> copy = LoadShape(first);
  ASSERT_EQ(&copy->GetClass(), &TdtpProjectiveText::StaticClass());
  Root->AddShape(std::move(copy));
  auto *u = static_cast<TdtpProjectiveText *>(Root->GetShapes(1));
  EXPECT_EQ(SaveText(*u), first);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(u->GetPoints(i), s->GetPoints(i));
  EXPECT_EQ(Flat(u->GlyphPolygon()), Flat(s->GlyphPolygon()));

  // The "Point" children come first.
  auto xml = CreateXmlDocument(QStringLiteral("Shape"));
  s->SaveToXml(xml->Root());
  const std::vector<QString> names = ElementNames(*xml->Root());
  ASSERT_GE(names.size(), 5u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(names[size_t(i)], QStringLiteral("Point"));
  EXPECT_NE(names[4], QStringLiteral("Point"));

  // Fewer "Point" elements keep the other corners, extra ones are ignored, and values that
  // are no number read as 0.
  for (int count : {2, 6}) {
    SCOPED_TRACE(count);
    auto part = CreateXmlDocument(QStringLiteral("Shape"));
    for (int i = 0; i < count; ++i) {
      TXmlNode *pt = part->Root()->NodeNew(QStringLiteral("Point"));
      pt->WriteFloat(QStringLiteral("X"), i == 0 ? 1 : 90 + i);
      pt->WriteString(QStringLiteral("Y"), i == 0 ? QStringLiteral("nan") : QStringLiteral("2"));
    }
    part->Root()->WriteString(QStringLiteral("Text"), QStringLiteral("x"));
    TdtpProjectiveText *t = Add(QString());
    t->LoadFromXml(part->Root());
    EXPECT_EQ(t->GetPoints(0), (TFloatPoint{1, 0}));
    EXPECT_EQ(t->GetPoints(1), (TFloatPoint{91, 2}));
    if (count == 2) {
      EXPECT_EQ(t->GetPoints(2), (TFloatPoint{0, 30}));
      EXPECT_EQ(t->GetPoints(3), (TFloatPoint{40, 30}));
    } else {
      EXPECT_EQ(t->GetPoints(3), (TFloatPoint{93, 2}));
    }
  }
}

TEST_F(ProjectiveTextTest, CornerSettersFitTheBoxAndUndo) {
  TdtpProjectiveText *s = Add(QStringLiteral("Herbst"));
  s->SetBounds(10, 20, 40, 30);
  ExpectPoints(*s, {{0, 0}, {40, 0}, {0, 30}, {40, 30}});
  const QByteArray before = SaveText(*s);
  Doc.Undos.clear();

  // Corner 1 right by 10 mm widens the box; the other corners stay on the page.
  std::vector<TFloatPoint> page = PageCorners(*s);
  s->SetPoints(1, TFloatPoint{50, 0});
  EXPECT_FLOAT_EQ(s->DocLeft(), 10);
  EXPECT_FLOAT_EQ(s->DocWidth(), 50);
  EXPECT_FLOAT_EQ(s->DocHeight(), 30);
  std::vector<TFloatPoint> now = PageCorners(*s);
  for (int i : {0, 2, 3})
    EXPECT_EQ(now[size_t(i)], page[size_t(i)]) << i;
  const QByteArray widened = SaveText(*s);

  // Corner 0 left by 5 mm moves the left edge; the corners are renumbered from it.
  s->SetPoints(0, TFloatPoint{-5, 0});
  EXPECT_FLOAT_EQ(s->DocLeft(), 5);
  EXPECT_FLOAT_EQ(s->DocWidth(), 55);
  ExpectPoints(*s, {{0, 0}, {55, 0}, {5, 30}, {45, 30}});
  // Corner 3 down by 10 mm: taller box, mean edge height 35.
  s->SetPoints(3, TFloatPoint{45, 40});
  EXPECT_FLOAT_EQ(s->DocHeight(), 40);
  EXPECT_FLOAT_EQ(s->GetFontHeight(), 35);
  // The stored font height is the mean edge height scaled by the new height: 35 x 40 / 30.
  {
    auto xml = CreateXmlDocument(QStringLiteral("Shape"));
    s->SaveToXml(xml->Root());
    EXPECT_NEAR(xml->Root()->ReadFloat(QStringLiteral("FontHeight")), 35.0 * 40 / 30, 1e-3);
  }
  const QByteArray moved = SaveText(*s);

  // Ignored: an index outside 0..3, a value that is no number, the same value.
  const size_t records = Doc.Undos.size();
  s->SetPoints(4, TFloatPoint{1, 1});
  s->SetPoints(-1, TFloatPoint{1, 1});
  s->SetPoints(0, TFloatPoint{NAN, 1});
  s->SetPoints(0, s->GetPoints(0));
  EXPECT_EQ(SaveText(*s), moved);
  EXPECT_EQ(Doc.Undos.size(), records);

  // Each corner change is one step back, box, corners and font together.
  ASSERT_EQ(records, 3u);
  Doc.Undo(*Root);
  Doc.Undo(*Root);
  EXPECT_EQ(SaveText(*s), widened);
  Doc.Undo(*Root);
  EXPECT_EQ(SaveText(*s), before);
  Doc.Redo(*Root);
  EXPECT_EQ(SaveText(*s), widened);
  Doc.Redo(*Root);
  Doc.Redo(*Root);
  EXPECT_EQ(SaveText(*s), moved);

  // A font height of twice the mean edge height doubles the box and every corner.
  TdtpProjectiveText *f = Add(QStringLiteral("Winter"));
  f->SetPoints(3, TFloatPoint{50, 36});
  const float mean = f->GetFontHeight();
  std::vector<TFloatPoint> old;
  for (int i = 0; i < 4; ++i)
    old.push_back(f->GetPoints(i));
  const float w = f->DocWidth(), h = f->DocHeight();
  f->SetFontHeight(2 * mean);
  EXPECT_NEAR(f->DocWidth(), 2 * w, 1e-4);
  EXPECT_NEAR(f->DocHeight(), 2 * h, 1e-4);
  EXPECT_NEAR(f->GetFontHeight(), 2 * mean, 1e-4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(f->GetPoints(i).X, 2 * old[size_t(i)].X, 1e-4);
    EXPECT_NEAR(f->GetPoints(i).Y, 2 * old[size_t(i)].Y, 1e-4);
  }
  // A box resize scales the corners.
  f->SetDocSize(f->DocWidth() / 2, f->DocHeight());
  EXPECT_NEAR(f->GetPoints(3).X, old[3].X, 1e-4);
  EXPECT_NEAR(f->GetPoints(3).Y, 2 * old[3].Y, 1e-4);
}

// The map in fixed point against the plain one in doubles: the box's corners go onto the
// four points, inner points inside the quadrilateral, and the box itself as quadrilateral
// leaves every point where it was.
TEST_F(ProjectiveTextTest, BilinearMapOfTheTextBox) {
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<float> coord(-20, 80), frac(0, 1), over(-0.2f, 1.2f);
  TProbe probe;
  const TFixed W = 40 << 16, H = 30 << 16;
  // Default corners: the identity for a 40 x 30 mm text box.
  std::vector<TFixedPoint> pts;
  for (int i = 0; i < 500; ++i)
    pts.push_back(TFixedPoint{TFixed(over(rng) * W), TFixed(over(rng) * H)});
  probe.Polygon().Points = {pts};
  probe.Map(W, H);
  // The box fraction has 16 bits, so a point may move by up to one unit per mm of edge
  // (0.0006 mm here).
  const std::vector<TFixedPoint> same = Flat(probe.Polygon());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(same[i].X, pts[i].X, 48);
    EXPECT_NEAR(same[i].Y, pts[i].Y, 36);
  }

  int convex = 0;
  for (int round = 0; round < 200; ++round) {
    TFloatPoint q[4];
    for (TFloatPoint &p : q)
      p = TFloatPoint{coord(rng), coord(rng)};
    TProbe s;
    for (int i = 0; i < 4; ++i)
      s.SetPoints(i, q[i]);
    for (int i = 0; i < 4; ++i) // as stored: relative to the fitted box
      q[i] = s.GetPoints(i);
    const TFixed w = TFixed(1 + frac(rng) * 60) << 16, h = TFixed(1 + frac(rng) * 40) << 16;
    std::vector<std::pair<double, double>> uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 50; ++i)
      uv.push_back({frac(rng), frac(rng)});
    std::vector<TFixedPoint> in;
    for (auto [u, v] : uv)
      in.push_back(TFixedPoint{TFixed(std::lround(u * w)), TFixed(std::lround(v * h))});
    s.Polygon().Points = {in};
    s.Map(w, h);
    const std::vector<TFixedPoint> out = Flat(s.Polygon());
    ASSERT_EQ(out.size(), in.size());
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(Mm(out[size_t(i)]).X, q[i].X, 1e-3);
      EXPECT_NEAR(Mm(out[size_t(i)]).Y, q[i].Y, 1e-3);
    }
    // Convex when the four turns around 0, 1, 3, 2 have one sign.
    const TFloatPoint ring[4] = {q[0], q[1], q[3], q[2]};
    int sign = 0;
    bool isConvex = true;
    for (int i = 0; i < 4; ++i) {
      const TFloatPoint a = ring[i], b = ring[(i + 1) % 4], c = ring[(i + 2) % 4];
      const double t = (b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X);
      const int sg = t > 0 ? 1 : -1;
      if (sign != 0 && sg != sign) isConvex = false;
      sign = sg;
    }
    // InsideQuad wants the ring turning right on the screen (y down).
    TFloatPoint oriented[4] = {q[0], q[1], q[2], q[3]};
    if (sign < 0) oriented[0] = q[1], oriented[1] = q[0], oriented[2] = q[3], oriented[3] = q[2];
    for (size_t i = 0; i < in.size(); ++i) {
      const TFloatPoint ref = Bilinear(q, in[i].X / double(w), in[i].Y / double(h));
      EXPECT_NEAR(Mm(out[i]).X, ref.X, 5e-3);
      EXPECT_NEAR(Mm(out[i]).Y, ref.Y, 5e-3);
      if (isConvex) {
        EXPECT_TRUE(InsideQuad(oriented, Mm(out[i]), 5e-3));
      }
    }
    convex += isConvex;
  }
  EXPECT_GT(convex, 20);

  // A text's glyphs land inside its quadrilateral.
  TdtpProjectiveText *t = Add(QStringLiteral("Quadrat"));
  t->SetPoints(1, TFloatPoint{50, 8});
  t->SetPoints(3, TFloatPoint{44, 35});
  t->SetPoints(2, TFloatPoint{3, 28});
  TFloatPoint q[4];
  for (int i = 0; i < 4; ++i)
    q[i] = t->GetPoints(i);
  const std::vector<TFixedPoint> glyphs = Flat(t->GlyphPolygon());
  ASSERT_GT(glyphs.size(), 50u);
  for (TFixedPoint p : glyphs)
    EXPECT_TRUE(InsideQuad(q, Mm(p), 0.05)) << Mm(p).X << " " << Mm(p).Y;
}

TEST_F(ProjectiveTextTest, CornerHandlesAndDrags) {
  TdtpProjectiveText *s = Add(QStringLiteral("Frühling"));
  s->SetBounds(10, 20, 40, 30);
  s->SetPoints(3, TFloatPoint{44, 30});
  s->UpdateHandles();
  const TdtpHandlePainter &painter = *s->HandlePainter();
  ASSERT_EQ(painter.HandleCount(), 5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(painter.GetHandles(i)->Kind, hkPoint);
    EXPECT_EQ(painter.GetHandles(i)->Position, s->GetPoints(i));
  }
  EXPECT_EQ(painter.GetHandles(4)->Kind, hkRotate);
  EXPECT_NEAR(painter.GetHandles(4)->Position.X, 42 + 44 * 0.03, 1e-4);
  EXPECT_NEAR(painter.GetHandles(4)->Position.Y, 15, 1e-4);
  ASSERT_EQ(painter.DragLineCount(), 4);
  const int lines[4][3] = {{0, 1, hkTop}, {1, 3, hkRight}, {3, 2, hkBottom}, {2, 0, hkLeft}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(painter.GetDragLines(i)->FromHandle, lines[i][0]);
    EXPECT_EQ(painter.GetDragLines(i)->ToHandle, lines[i][1]);
    EXPECT_EQ(painter.GetDragLines(i)->Kind, lines[i][2]);
  }

  // Corner 1 dragged 10 mm right and 2 mm down: only that corner moves on the page.
  const std::vector<TFloatPoint> page = PageCorners(*s);
  Doc.Undos.clear();
  s->ActiveHandle = 1;
  TFloatMatrix m;
  s->ComputeHandleDrag(TFloatPoint{10, 2}, false, m, hkPoint);
  s->ApplyHandleDrag();
  const std::vector<TFloatPoint> now = PageCorners(*s);
  EXPECT_NEAR(now[1].X, page[1].X + 10, 1e-4);
  EXPECT_NEAR(now[1].Y, page[1].Y + 2, 1e-4);
  for (int i : {0, 2, 3}) {
    EXPECT_NEAR(now[size_t(i)].X, page[size_t(i)].X, 1e-4) << i;
    EXPECT_NEAR(now[size_t(i)].Y, page[size_t(i)].Y, 1e-4) << i;
  }
  EXPECT_FLOAT_EQ(s->DocWidth(), 50);
  EXPECT_FALSE(Doc.Undos.empty());
  Doc.Undo(*Root);
  EXPECT_EQ(PageCorners(*s), page);

  // The right edge line resizes the box, which scales the corners.
  s->ActiveHandle = -1;
  s->ComputeHandleDrag(TFloatPoint{22, 0}, false, m, hkRight);
  s->ApplyHandleDrag();
  EXPECT_NEAR(s->DocWidth(), 66, 1e-4);
  EXPECT_NEAR(s->GetPoints(3).X, 66, 1e-4);
  EXPECT_NEAR(s->GetPoints(1).X, 60, 1e-4);
  EXPECT_FLOAT_EQ(s->DocLeft(), 10);
}

// Flat, crossed and far-off quadrilaterals: no crash, no value that is no number, and the
// box never turns inside out.
TEST_F(ProjectiveTextTest, DegenerateQuadrilaterals) {
  struct Row {
    const char *Name;
    TFloatPoint P[4];
  } const rows[] = {
      {"horizontal line", {{0, 5}, {40, 5}, {10, 5}, {30, 5}}},
      {"vertical line", {{5, 0}, {5, 10}, {5, 30}, {5, 20}}},
      {"one point", {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
      {"diagonal", {{0, 0}, {10, 10}, {20, 20}, {30, 30}}},
      {"bow tie", {{0, 0}, {40, 0}, {40, 30}, {0, 30}}},
      {"upside down", {{0, 30}, {40, 30}, {0, 0}, {40, 0}}},
      {"far off", {{-5000, -5000}, {5000, -5000}, {-5000, 5000}, {5000, 5000}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Name);
    TdtpProjectiveText *s = Add(QStringLiteral("Kalender"));
    // Given on the page: a corner set stays there while the box follows.
    for (int i = 0; i < 4; ++i)
      s->SetPoints(i, s->ParentToShape(r.P[i]));
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(s->ShapeToParent(s->GetPoints(i)).X, r.P[i].X, 1e-2);
      EXPECT_NEAR(s->ShapeToParent(s->GetPoints(i)).Y, r.P[i].Y, 1e-2);
    }
    auto finite = [&] {
      for (float v : {s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight(), s->GetFontHeight()})
        EXPECT_TRUE(std::isfinite(v));
      for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(s->GetPoints(i).X) && std::isfinite(s->GetPoints(i).Y));
      EXPECT_GE(s->DocWidth(), 0);
      EXPECT_GE(s->DocHeight(), 0);
    };
    finite();
    // Corners of some height are renumbered from the box they span.
    float minX = 1e9f, minY = 1e9f, rowTop = 1e9f, rowBottom = -1e9f;
    for (int i = 0; i < 4; ++i) {
      minX = std::min(minX, s->GetPoints(i).X), minY = std::min(minY, s->GetPoints(i).Y);
      rowTop = std::min(rowTop, r.P[i].Y), rowBottom = std::max(rowBottom, r.P[i].Y);
    }
    if (rowBottom > rowTop) {
      EXPECT_EQ(minX, 0);
      EXPECT_EQ(minY, 0);
    }
    s->SetFontHeight(5);
    finite();
    s->SetDocSize(20, 10);
    finite();
    s->UpdateHandles();
    const int w = std::clamp(int(s->DocWidth() * 4), 1, 200), h = std::clamp(int(s->DocHeight() * 4), 1, 200);
    EXPECT_TRUE(s->RenderToBitmap(w, h, TDeviceType::dtTransparent, 0));
  }
  // The upside-down text scales by the magnitude of its mean height.
  TdtpProjectiveText *u = Add(QStringLiteral("Kopf"));
  u->SetPoints(0, TFloatPoint{0, 60});
  u->SetPoints(1, TFloatPoint{40, 60});
  EXPECT_FLOAT_EQ(u->GetFontHeight(), -30);
  u->SetFontHeight(15);
  EXPECT_NEAR(u->DocWidth(), 20, 1e-4);
  EXPECT_NEAR(u->DocHeight(), 15, 1e-4);
  EXPECT_NEAR(u->GetFontHeight(), -15, 1e-4);
  // A flat box recovers once the corners spread again.
  TdtpProjectiveText *v = Add(QStringLiteral("Linie"));
  for (int i = 0; i < 4; ++i)
    v->SetPoints(i, v->ParentToShape(TFloatPoint{5, float(i * 10)}));
  EXPECT_EQ(v->DocWidth(), 0);
  v->SetPoints(1, v->ParentToShape(TFloatPoint{25, 10}));
  EXPECT_FLOAT_EQ(v->DocWidth(), 20);
}
