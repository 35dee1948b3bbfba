// Picture operation effect: fields of an operation line, the replay with the parameters each
// operation receives, the picture filters, XML with the dialog parameters, and undo.

#include "effecttestkit.h"

#include "effects/imageeneffect.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/numeric.h"
#include "platform/imaging/iebitmap.h"

#include <QBuffer>
#include <cstring>
#include <random>

namespace {

// Records every call as a line of text with its parameters.
class TRecordingOperations : public TImageEnOperations {
public:
  // One entry per call, in call order. The overrides leave the bitmap alone, so a test sees only
  // the parameters that the replay passed on.
  QStringList Calls;
  static QString Rgb(TIERGB C) { return QStringLiteral("%1,%2,%3").arg(C.R).arg(C.G).arg(C.B); }
  void Contrast(TIEBitmap &, double C) override { Calls << QStringLiteral("Contrast %1").arg(C); }
  void IntensityRGBall(TIEBitmap &, int R, int G, int B) override {
    Calls << QStringLiteral("Intensity %1 %2 %3").arg(R).arg(G).arg(B);
  }
  void HSVvar(TIEBitmap &, int H, int S, int V) override {
    Calls << QStringLiteral("HSV %1 %2 %3").arg(H).arg(S).arg(V);
  }
  void HSLvar(TIEBitmap &, int H, int S, int L) override {
    Calls << QStringLiteral("HSL %1 %2 %3").arg(H).arg(S).arg(L);
  }
  // The kernel is taken as a reference to an array of nine, which keeps its length and lets the
  // loop run over it.
  void ApplyFilter(TIEBitmap &, const int (&K)[9], int D) override {
    QString s = QStringLiteral("Filter");
    for (int k : K)
      s += QStringLiteral(" %1").arg(k);
    Calls << s + QStringLiteral(" / %1").arg(D);
  }
  void Threshold(TIEBitmap &, TIERGB A, TIERGB B, TIERGB C, TIERGB D) override {
    Calls << QStringLiteral("Threshold %1 %2 %3 %4").arg(Rgb(A), Rgb(B), Rgb(C), Rgb(D));
  }
  void HistEqualize(TIEBitmap &, TIERGB A, TIERGB B) override {
    Calls << QStringLiteral("HistEqualize %1 %2").arg(Rgb(A), Rgb(B));
  }
  void AutoEqualize(TIEBitmap &) override { Calls << QStringLiteral("AutoEqualize"); }
  void BumpMapping(TIEBitmap &, int X, int Y, int W, int H, int D, TIERGB L) override {
    Calls << QStringLiteral("Bump %1 %2 %3 %4 %5 %6").arg(X).arg(Y).arg(W).arg(H).arg(D).arg(Rgb(L));
  }
  void Lens(TIEBitmap &, int X, int Y, int W, int H, double R) override {
    Calls << QStringLiteral("Lens %1 %2 %3 %4 %5").arg(X).arg(Y).arg(W).arg(H).arg(R);
  }
  void Wave(TIEBitmap &, int A, int L, int P, bool R) override {
    Calls << QStringLiteral("Wave %1 %2 %3 %4").arg(A).arg(L).arg(P).arg(int(R));
  }
  void GammaCorrection(TIEBitmap &, double G, bool R, bool Gr, bool B) override {
    Calls << QStringLiteral("Gamma %1 %2 %3 %4").arg(G).arg(int(R)).arg(int(Gr)).arg(int(B));
  }
  void Sharpen(TIEBitmap &, int I, int N) override { Calls << QStringLiteral("Sharpen %1 %2").arg(I).arg(N); }
};

// Width matters because Bumpmap, Lens and Wave lines are scaled to the picture. The other recorded
// operations take their numbers from the line alone.
QStringList Replay(const QString &List, int Width = 10) {
  TIEBitmap p;
  p.Allocate(Width, 1);
  TRecordingOperations ops;
  ReplayOperationList(p, List, ops);
  return ops.Calls;
}

// Fields count from 1. A number past the last field gives an empty string, just as an empty field
// between two separators does, and a line without separators is its own first field.
TEST(ImageEnReplay, FieldsOfALine) {
  const QChar sep = QLatin1Char(';');
  struct Row {
    const char *Line;
    int N;
    const char *Field;
  } rows[] = {{"a;b;c", 2, "b"}, {"a;b;c;", 3, "c"}, {"a;b", 3, ""}, {"", 1, ""}, {"a;;c", 2, ""}, {"HSV", 1, "HSV"}};
  for (const Row &r : rows)
    EXPECT_EQ(GetListField(sep, QString::fromLatin1(r.Line), r.N), QString::fromLatin1(r.Field)) << r.Line;
}

// The last line is never replayed, so a list of one line makes no call. A trailing line break does
// not add an empty last line: two HSL lines ending in a break still give one call. CR, LF and CRLF
// each separate lines.
TEST(ImageEnReplay, EveryLineButTheLastWithItsParameters) {
  // Unknown names are passed over, and so is a line whose number or boolean cannot be read, as in
  // HSV with x or Gamma with yes. Colours are more lenient: blanks are ignored, x reads as 0 and
  // 600 is clamped to 255. The third and fourth Threshold colours go to HistEqualize, while
  // Threshold itself gets black and white as its replacements.
  struct Row {
    const char *List;
    QStringList Calls;
  } rows[] = {
      {"HSL;10;0;0\nHSL;10;0;0", {QStringLiteral("HSL 10 0 0")}},
      {"HSL;10;0;0\r\nHSL;10;0;0\r\n", {QStringLiteral("HSL 10 0 0")}},
      {"brak", {}},
      {"", {}},
      {"RGB;1;2;3", {}},
      {"Filter;1;2;3;4;5;6;7;8;9;10\nFilter;9;8;7;6;5;4;3;2;1;3\nbrak",
       {QStringLiteral("Filter 1 2 3 4 5 6 7 8 9 / 10"), QStringLiteral("Filter 9 8 7 6 5 4 3 2 1 / 3")}},
      {"Contrast;20;Brightness\nbrak", {QStringLiteral("Contrast 20")}},
      {"Contrast;20;Brightness;-5\nbrak", {QStringLiteral("Contrast 20"), QStringLiteral("Intensity -5 -5 -5")}},
      {"HSV;x;1;2\rRGB;4;5;6\rbrak", {QStringLiteral("Intensity 4 5 6")}},
      {"Morph;1;2\nRotate;3\nFFT;4\nSharpen;7;8\nbrak", {QStringLiteral("Sharpen 7 8")}},
      {"Threshold;10,20,30;200, 210 ,x;0,0,0;255,255,255;(Equalize)\nbrak",
       {QStringLiteral("Threshold 10,20,30 200,210,0 0,0,0 255,255,255"),
        QStringLiteral("HistEqualize 0,0,0 255,255,255"), QStringLiteral("AutoEqualize")}},
      {"Threshold;1,2,3;4,5,600;7,8,9;10,11,12\nbrak",
       {QStringLiteral("Threshold 1,2,3 4,5,255 0,0,0 255,255,255"), QStringLiteral("HistEqualize 7,8,9 10,11,12")}},
      {"GammaCorrection;1.5;True;False;true\nGammaCorrection;2;yes;True;True\nbrak",
       {QStringLiteral("Gamma 1.5 1 0 1")}},
      {"Wave;10;20;30;True;119\nWave;10;20;30;False\nbrak", {QStringLiteral("Wave 50 100 30 1")}},
      {"Lens;2;4;6;8;1.25;59.5\nbrak", {QStringLiteral("Lens 5 10 15 20 1.25")}},
      {"Bumpmap;2;4;6;8;3;255,128,0;119\nbrak", {QStringLiteral("Bump 10 20 30 40 3 255,128,0")}},
      // Lists written with "," as the decimal separator.
      {"GammaCorrection;1,5;True;False;true\nbrak", {QStringLiteral("Gamma 1.5 1 0 1")}},
      {"Lens;2;4;6;8;1,25;59,5\nbrak", {QStringLiteral("Lens 5 10 15 20 1.25")}},
      {"Wave;10;20;30;True;119,0\nbrak", {QStringLiteral("Wave 50 100 30 1")}},
  };
  // With the default width of 10 the expected sizes fit a factor of width * z / 238. A z of 119
  // gives 5, so a wave of 10 and 20 becomes 50 and 100, and 59.5 gives 2.5 for the lens. Phase,
  // flags, depth, colour and zoom stay unscaled.
  for (const Row &r : rows)
    EXPECT_EQ(Replay(QString::fromLatin1(r.List)), r.Calls) << r.List;
  // z = 100 on a picture 1190 pixels wide: r = 1000, so an x of 30 becomes 15000.
  EXPECT_EQ(Replay(QStringLiteral("Bumpmap;30;0;0;0;1;0,0,0;100\nbrak"), 1190),
            QStringList{QStringLiteral("Bump 15000 0 0 0 1 0,0,0")});
}

TEST(ImageEnReplay, RandomListsNeverFail) {
  // Lists come from project files: any mixture of names, numbers and junk must be survived.
  const char *names[] = {"Contrast",        "HSV",     "HSL",   "RGB", "Filter", "Threshold", "Bumpmap", "Lens", "Wave",
                         "GammaCorrection", "Sharpen", "Morph", ""};
  const char *fields[] = {"0", "1",    "-1",          "2147483647", "-2147483648", "1e30", "-0.5", "nan", "x",
                          "",  "True", "255,255,255", "1,2",        "(Equalize)",  "119",  "4",    "8",   "3.5"};
  // The fixed start value makes every run produce the same lists, so a failure can be repeated.
  std::mt19937 gen(21);
  // The real operations run here, not the recording ones, so extreme parameters reach the filters
  // too.
  TImageEnOperations ops;
  for (int n = 0; n < 300; ++n) {
    QString list;
    for (int l = 0; l < 3; ++l) {
      QString line = QString::fromLatin1(names[gen() % std::size(names)]);
      // Between 0 and 11 fields, which covers lines that are too short as well as a Filter line
      // with its ten numbers.
      const int count = int(gen() % 12);
      for (int f = 0; f < count; ++f)
        line += QLatin1Char(';') + QString::fromLatin1(fields[gen() % std::size(fields)]);
      // Each list has three lines, of which the last is not replayed, so at most two lines act on
      // the picture.
      list += line + QLatin1Char('\n');
    }
    TIEBitmap p;
    p.Allocate(6, 5);
    ASSERT_NO_THROW(ReplayOperationList(p, list, ops)) << list.toStdString();
  }
}

// A picture of random colours with an alpha ramp.
TIEBitmap RandomPicture(int W, int H, unsigned Start) {
  // The same Start gives the same picture, which lets a failing case be rebuilt from its number.
  TIEBitmap p;
  p.Allocate(W, H);
  std::mt19937 gen(Start);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W * 3; ++x)
      p.ScanLine(y)[x] = uint8_t(gen());
  // Alpha lives in its own map beside the three colour bytes of a pixel. The ramp wraps at 256: x
  // = 13, y = 0 stores 260 - 256 = 4.
  TByteMap &a = p.AlphaChannel();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      a.Value(x, y) = uint8_t(x * 20 + y);
  return p;
}

bool SamePicture(const TIEBitmap &A, const TIEBitmap &B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  // Only Width * 3 bytes of a row count. Whatever a row may hold after them is left out.
  for (int y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
  const TByteMap *a = A.AlphaChannelOrNull(), *b = B.AlphaChannelOrNull();
  // With one map missing the pictures differ. With both missing the pointers are equal and the
  // pictures match.
  if (!a || !b) return a == b;
  return std::memcmp(a->Bits(), b->Bits(), size_t(A.Width()) * A.Height()) == 0;
}

TEST(ImageEnFilters, NeutralParametersLeaveThePicture) {
  const TIEBitmap pic = RandomPicture(9, 7, 3);
  TImageEnOperations ops;
  // Weight 1 in the centre and a divisor of 1 reproduce each pixel.
  const int identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  // Each entry is a call that must not alter one byte. Threshold passes because no value lies
  // below 0 or above 255, so its replacement colours are never used. A gamma of 0 is also expected
  // to change nothing, although its reciprocal does not exist.
  std::function<void(TIEBitmap &)> neutral[] = {
      [&](TIEBitmap &p) { ops.Contrast(p, 0); },
      [&](TIEBitmap &p) { ops.IntensityRGBall(p, 0, 0, 0); },
      [&](TIEBitmap &p) { ops.ApplyFilter(p, identity, 1); },
      [&](TIEBitmap &p) {
        ops.Threshold(p, TIERGB{0, 0, 0}, TIERGB{255, 255, 255}, TIERGB{}, TIERGB{});
      },
      [&](TIEBitmap &p) { ops.Lens(p, 1, 1, 6, 5, 1); },
      [&](TIEBitmap &p) { ops.Wave(p, 0, 10, 45, true); },
      [&](TIEBitmap &p) { ops.GammaCorrection(p, 1, true, true, true); },
      [&](TIEBitmap &p) { ops.GammaCorrection(p, 0, true, true, true); },
      [&](TIEBitmap &p) { ops.Sharpen(p, 0, 8); },
      [&](TIEBitmap &p) { ops.HSVvar(p, 0, 0, 0); },
  };
  for (size_t i = 0; i < std::size(neutral); ++i) {
    // A fresh copy for each entry keeps one failure from spreading to the next, and the printed
    // index names the entry.
    TIEBitmap p = pic;
    neutral[i](p);
    EXPECT_TRUE(SamePicture(p, pic)) << i;
  }
  // A divisor of 0 and a wave length of 0 do not divide by zero.
  TIEBitmap p = pic;
  // Only the absence of an exception is checked here, not the resulting picture.
  EXPECT_NO_THROW(ops.ApplyFilter(p, identity, 0));
  EXPECT_NO_THROW(ops.Wave(p, 5, 0, 0, false));
}

TEST(ImageEnFilters, ColourOperationsChangeTheChannels) {
  TImageEnOperations ops;
  auto one = [](uint8_t R, uint8_t G, uint8_t B) {
    TIEBitmap p;
    p.Allocate(1, 1);
    // Bytes are stored blue, green, red. The rgb helper below reads them back in the same order.
    p.ScanLine(0)[0] = B, p.ScanLine(0)[1] = G, p.ScanLine(0)[2] = R;
    return p;
  };
  auto rgb = [](const TIEBitmap &p) {
    return TColor32::FromChannels(p.ScanLine(0)[2], p.ScanLine(0)[1], p.ScanLine(0)[0]);
  };
  TIEBitmap p = one(100, 150, 250);
  // Each channel moves by its own amount and is clamped: 150 - 200 becomes 0 and 250 + 10 becomes
  // 255.
  ops.IntensityRGBall(p, 10, -200, 10);
  EXPECT_EQ(rgb(p), TColor32::FromChannels(110, 0, 255));
  p = one(255, 0, 0);
  // Hue is in degrees, so a turn of 120 takes red to green.
  ops.HSLvar(p, 120, 0, 0);
  EXPECT_EQ(rgb(p), TColor32::FromChannels(0, 255, 0));
  p = one(255, 0, 0);
  // A turn of 240 gives blue, and 50 less value halves it to 127.5. The tolerance of 1 allows
  // either rounding.
  ops.HSVvar(p, 240, 0, -50);
  EXPECT_TRUE(NearColor(rgb(p), TColor32::FromChannels(0, 0, 128), 1));
  p = one(100, 150, 200);
  // The limits work per channel: 100 is below 120 and takes the low colour's red 1, 150 lies
  // between and stays, 200 is above 180 and takes the high colour's blue 6.
  ops.Threshold(p, TIERGB{120, 120, 120}, TIERGB{180, 180, 180}, TIERGB{1, 2, 3}, TIERGB{4, 5, 6});
  EXPECT_EQ(rgb(p), TColor32::FromChannels(1, 150, 6));
  p = one(64, 64, 64);
  // 255 * sqrt(64 / 255) is about 127.7, rounded to 128. Green has its flag off and keeps 64.
  ops.GammaCorrection(p, 2, true, false, true);
  EXPECT_EQ(rgb(p), TColor32::FromChannels(128, 64, 128));
  p = one(100, 128, 156);
  // At 100 the distance from 128 doubles: 100 is 28 below and ends 56 below, at 72.
  ops.Contrast(p, 100);
  EXPECT_EQ(rgb(p), TColor32::FromChannels(72, 128, 184));
  // Equalising two levels spreads them over the range.
  TIEBitmap two;
  two.Allocate(2, 1);
  std::memset(two.ScanLine(0), 100, 3);
  std::memset(two.ScanLine(0) + 3, 150, 3);
  // The result follows the cumulative share of pixels: half of them reach 100, giving 127.5
  // rounded to 128, and all of them reach 150, giving 255.
  ops.AutoEqualize(two);
  EXPECT_EQ(two.ScanLine(0)[0], 128);
  EXPECT_EQ(two.ScanLine(0)[3], 255);
}

// The sharpen computed plainly: each channel pushed away from the mean of its 4 or 8
// neighbours by Intensity / 10, edges repeated, rounded and clamped.
void ReferenceSharpen(TIEBitmap &P, int Intensity, int Neighbourhood) {
  const int w = P.Width(), h = P.Height();
  // Neighbours must come from the untouched picture. Reading from P would mix in pixels already
  // sharpened earlier in the loop.
  const TIEBitmap src(P);
  // Clamping the coordinates repeats the border pixels, so the corner pixel stands in for its own
  // missing neighbours.
  auto px = [&](int x, int y, int c) {
    return int(src.ScanLine(std::clamp(y, 0, h - 1))[size_t(std::clamp(x, 0, w - 1)) * 3 + size_t(c)]);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, n = 0;
        // The centre is skipped. With 4 neighbours the diagonals, where both i and j are nonzero,
        // are skipped too, and n ends as 4 or 8.
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i)
            if ((i || j) && (Neighbourhood != 4 || !i || !j)) sum += px(x + i, y + j, c), ++n;
        // For example v = 100, a mean of 90 and intensity 20 give 100 + 2 * 10 = 120. A negative
        // intensity pulls the value towards the mean.
        const int v = px(x, y, c);
        P.ScanLine(y)[size_t(x) * 3 + size_t(c)] =
            uint8_t(std::clamp(Round(v + Intensity / 10.0 * (v - double(sum) / n)), 0, 255));
      }
}

TEST(ImageEnFilters, SharpenMatchesThePlainReference) {
  TImageEnOperations ops;
  for (int round = 0; round < 24; ++round) {
    // Intensity runs from -40 to 121, so both softening and strong clamping occur, and odd rounds
    // use 4 neighbours.
    const int intensity = round * 7 - 40, hood = round % 2 ? 4 : 8;
    // Sizes range from 3 x 2 to 7 x 5. In pictures this small many pixels lie on an edge, where
    // the border rule decides the result.
    TIEBitmap p = RandomPicture(3 + round % 5, 2 + round % 4, uint32_t(round));
    // Copied before the sharpen, so both versions start from the same bytes.
    TIEBitmap ref = p;
    ops.Sharpen(p, intensity, hood);
    ReferenceSharpen(ref, intensity, hood);
    ASSERT_TRUE(SamePicture(p, ref)) << round;
  }
}

TEST(ImageEnFilters, DistortionsMoveColourAndAlphaTogether) {
  TImageEnOperations ops;
  TIEBitmap p = RandomPicture(20, 20, 9);
  const TIEBitmap before = p;
  ops.Wave(p, 3, 8, 0, true);
  EXPECT_FALSE(SamePicture(p, before));
  // Every result pixel is some source pixel, alpha included.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool found = false;
      // Only the same column is searched, since this wave moves pixels vertically. The alpha ramp
      // differs in each of the 20 rows of a column, so a match in alpha fixes the source row, and
      // the colour must come from that very row.
      for (int sy = 0; sy < 20 && !found; ++sy)
        found = std::memcmp(p.ScanLine(y) + x * 3, before.ScanLine(sy) + x * 3, 3) == 0 &&
                p.AlphaChannel().Value(x, y) == before.AlphaChannelOrNull()->Value(x, sy);
      ASSERT_TRUE(found) << x << "," << y;
    }
  TIEBitmap q = before;
  ops.Lens(q, 0, 0, 20, 20, 2);
  EXPECT_TRUE(std::memcmp(q.ScanLine(0), before.ScanLine(0), 3) == 0) << "the corner is outside the lens";
  EXPECT_FALSE(SamePicture(q, before));
}

// Adds nothing to the base fixture and only gives these tests a suite name of their own.
class ImageEnEffectTest : public BoxEffectTest {};

TEST_F(ImageEnEffectTest, HiddenRegistrationAndStartValues) {
  ASSERT_TRUE(IsRegistered("TdtpImageEnEffect", false, "none", 100));
  TdtpImageEnEffect e;
  EXPECT_EQ(e.Category(), QStringLiteral("Hidden"));
  EXPECT_EQ(e.Order(), 100);
  // The start value is a single line, and the last line is not replayed, so a new effect changes
  // nothing.
  EXPECT_EQ(e.ImageEnEffect(), QStringLiteral("brak"));
  EXPECT_EQ(e.DialogParams().Data().size(), 0);
}

TEST_F(ImageEnEffectTest, ApplyReplaysOnTheBitmapAndKeepsAlpha) {
  TdtpImageEnEffect e;
  TBitmap32 b(4, 4);
  for (int i = 0; i < 16; ++i)
    b.Bits()[i] = TColor32::FromChannels(uint8_t(10 * i), 100, 200, uint8_t(i * 16));
  const TBitmap32 orig = b;
  TDeviceContext dc = ScreenContext(5);
  e.Apply(b, dc); // "brak": only the round trip
  // The first pixel has alpha 0. Its colour must survive the conversion to the picture format and
  // back as well.
  EXPECT_EQ(std::memcmp(b.Bits(), orig.Bits(), 16 * 4), 0);
  // The amounts are chosen to reach 0 and 250 without clipping, and red stays at most 155.
  e.SetImageEnEffect(QStringLiteral("RGB;5;-100;50\nbrak"));
  e.Apply(b, dc);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(b.Bits()[i].A(), orig.Bits()[i].A());
    EXPECT_EQ(b.Bits()[i].R(), 10 * i + 5);
    EXPECT_EQ(b.Bits()[i].G(), 0);
    EXPECT_EQ(b.Bits()[i].B(), 250);
  }
}

TEST_F(ImageEnEffectTest, XmlUndoAndDialogParameters) {
  auto *e = Add(std::make_unique<TdtpImageEnEffect>());
  e->SetImageEnEffect(QStringLiteral("HSL;10;0;0\nbrak"));
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("0.ImageEnEffect"));
  // The record holds the value from before the change, which is what Undo writes back.
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("brak"));
  Doc.Undo(Root);
  EXPECT_EQ(e->ImageEnEffect(), QStringLiteral("brak"));
  // Letters outside ASCII and a line break inside the value make the later round trip stricter.
  e->SetPropertyByName(QStringLiteral("ImageEnEffect"), QStringLiteral("Zażółć;1\nbrak"));
  EXPECT_EQ(e->ImageEnEffect(), QStringLiteral("Zażółć;1\nbrak"));

  // The length is given because the data has a zero byte inside: 6 + 1 + 6 = 13. Without it the
  // array would end after "dialog".
  QByteArray params("dialog\0params", 13);
  QBuffer buf(&params);
  buf.open(QIODevice::ReadOnly);
  // Embedded storage puts the bytes into the XML itself, which is how the copy loaded below gets
  // them.
  e->DialogParams().SetStorage(skEmbedded);
  e->DialogParams().LoadFromStream(&buf, QStringLiteral(".dat"), 0);
  auto doc = SaveEffect(*e);
  // The first three children are skipped, and the two fields of this effect must follow in this
  // order.
  EXPECT_EQ(ChildNames(*doc->Root()).mid(3),
            (QStringList{QStringLiteral("ImageEnEffect"), QStringLiteral("DialogParams")}));
  auto back = RoundTrip(*e);
  auto *b = static_cast<TdtpImageEnEffect *>(back.get());
  EXPECT_EQ(b->ImageEnEffect(), e->ImageEnEffect());
  EXPECT_EQ(b->DialogParams().Data().ToByteArray(), params);

  TXmlNode empty(xeElement, QStringLiteral("Effect"));
  TdtpImageEnEffect m;
  // Loading does not fall back to the start value: a missing element leaves an empty list, not
  // "brak".
  m.LoadFromXml(&empty);
  EXPECT_EQ(m.ImageEnEffect(), QString());
}

} // namespace
