/*
 * Checks the gradient builder at two levels. The model tests fill a TGradBuilderModel from colour
 * and opacity stops, edit its markers and compare what ReadStops or the painted pixels give back.
 * The dialog tests send mouse events to the two marker bars of a TGradBuilder, or work its
 * controls, and then look at the model, the selection and the preview. Marker positions are whole
 * units on a scale of 400 with the end marker at 397, while stops hold the same place as a
 * fraction.
 */
#include "dialogtestkit.h"

#include "effects/gradbuilder.h"
#include "effects/gradienteffect.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/folders.h"
#include "platform/core/numeric.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

constexpr TColor WinWhite = TColor::FromRGB(255, 255, 255);
constexpr TColor WinBlack = TColor::FromRGB(0, 0, 0);

// Returns the positions in the order the model stores them, without sorting, so a comparison with
// a literal list also checks the marker order.
std::vector<int> Positions(const TGradBuilderModel &M, TGradBar Bar) {
  std::vector<int> r;
  for (const TGradPoint &p : M.Points(Bar)) r.push_back(p.Position);
  return r;
}

TEST(GradBuilderModel, FreshBuilderGivesWhiteToBlackAndOpaque) {
  TGradBuilderModel m;
  TdtpColorStopList colours, alphas;
  m.ReadStops(colours, alphas);
  ASSERT_EQ(colours.Count(), 2);
  EXPECT_EQ(colours.Items(0).Color, clWhite32);
  EXPECT_EQ(colours.Items(0).Position, 0.0);
  EXPECT_EQ(colours.Items(1).Color, clBlack32);
  // The end marker rests at 397 and positions are divided by 400, so the last stop reads 0.9925
  // and not 1.
  EXPECT_EQ(colours.Items(1).Position, 397.0 / 400.0);
  ASSERT_EQ(alphas.Count(), 2);
  EXPECT_EQ(alphas.Items(0).Color, clBlack32);
  EXPECT_EQ(alphas.Items(1).Color, clBlack32);
}

TEST(GradBuilderModel, StopsComeBackIdentical) {
  TdtpColorStopList colours, alphas;
  colours.AddStop(TColor32(0xFFFF0000u), 0);
  colours.AddStop(TColor32(0xFF00FF00u), 0.25);
  // The last stop is given at 397/400 because that is where the end marker comes back; a stop at 1
  // would not compare equal. The inner stop at 0.25 becomes marker 100 and returns as exactly
  // 0.25.
  colours.AddStop(TColor32(0xFF0000FFu), 397.0 / 400.0);
  alphas.AddStop(TColor32(0xFF000000u), 0);
  alphas.AddStop(TColor32(0xFF808080u), 397.0 / 400.0);
  TGradBuilderModel m;
  m.FillFromStops(colours, alphas);
  TdtpColorStopList c2, a2;
  m.ReadStops(c2, a2);
  EXPECT_TRUE(c2 == colours);
  EXPECT_TRUE(a2 == alphas);
}

TEST(GradBuilderModel, InnerStopsKeepTheirPlacesWhateverTheOrder) {
  // Stops from a list, then one more added in front of them in array order.
  TdtpColorStopList colours, alphas;
  colours.AddStop(clWhite32, 0);
  colours.AddStop(TColor32(0xFF00FF00u), 0.75);
  colours.AddStop(clBlack32, 1);
  TGradBuilderModel m;
  m.FillFromStops(colours, alphas);
  // Marker 100 is 100/400 = 0.25, which lies before the stop at 0.75 (marker 300). ReadStops must
  // therefore return it second, although it was added last.
  m.AddColorPoint(100, TColor::FromRGB(255, 0, 0));
  TdtpColorStopList c2, a2;
  m.ReadStops(c2, a2);
  ASSERT_EQ(c2.Count(), 4);
  EXPECT_EQ(c2.Items(1).Color, TColor32(0xFFFF0000u));
  EXPECT_EQ(c2.Items(1).Position, 0.25);
  EXPECT_EQ(c2.Items(2).Color, TColor32(0xFF00FF00u));
  EXPECT_EQ(c2.Items(2).Position, 0.75);
  // The stop handed in at 1 was placed on the end marker and comes back as 0.9925.
  EXPECT_EQ(c2.Items(3).Position, 397.0 / 400.0);
}

TEST(GradBuilderModel, HalfOpacityIsGrey127AndPaletteAlpha128) {
  // Opacity is stored as an inverted grey: black is opaque and white is transparent. Half of 255
  // is 127.5, kept as 127, and the palette alpha is its complement, 255 - 127 = 128.
  EXPECT_EQ(TGradBuilderModel::OpacityGrey(50), TColor::FromRGB(127, 127, 127));
  EXPECT_EQ(TGradBuilderModel::OpacityGrey(100), WinBlack);
  EXPECT_EQ(TGradBuilderModel::OpacityGrey(0), WinWhite);
  EXPECT_EQ(TGradBuilderModel::GreyOpacity(TColor::FromRGB(127, 127, 127)), 50);
  TGradBuilderModel m;
  m.AddOpacityPoint(200, TGradBuilderModel::OpacityGrey(50));
  TdtpGradientEffect e;
  m.ReadStops(e.ColorStops(), e.AlphaStops());
  // Palette method 2 builds from the stop lists, so the stops must be read into the effect before
  // BuildPalette.
  e.SetPaletteMethod(2);
  e.BuildPalette();
  EXPECT_EQ(e.Palette()[Round(1023 * 0.5)].A(), 128);
  EXPECT_EQ(e.Palette()[0].A(), 255);
}

TEST(GradBuilderModel, DraggingPastANeighbourReorders) {
  TGradBuilderModel m;
  m.AddColorPoint(100, TColor::FromRGB(255, 0, 0));
  m.AddColorPoint(200, TColor::FromRGB(0, 255, 0));
  // MovePoint returns the index the marker has after sorting. Red starts at index 1 (position
  // 100), passes green at 200 and ends at index 2, so a caller that tracks a selection has to take
  // over the returned value.
  const int moved = m.MovePoint(TGradBar::gbColor, 1, 300);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(Positions(m, TGradBar::gbColor), (std::vector<int>{0, 200, 300, 397}));
  // There is a segment for each marker, running to the next one. Segment 1 goes from green at 200
  // to red at 300, a span of 100; the last one starts on the end marker and has span 0.
  const TGradSegments &s = m.Segments(TGradBar::gbColor);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1].StartColor, TColor::FromRGB(0, 255, 0));
  EXPECT_EQ(s[1].EndColor, TColor::FromRGB(255, 0, 0));
  EXPECT_EQ(s[1].Span, 100);
  EXPECT_EQ(s[3].Span, 0);
  // Inner markers stay inside the bar.
  EXPECT_EQ(m.MovePoint(TGradBar::gbColor, 1, -50), 1);
  // Inner markers are held to 1..396, one unit clear of each end marker, so -50 became 1 and 1000
  // becomes 396.
  EXPECT_EQ(m.MovePoint(TGradBar::gbColor, 2, 1000), 2);
  EXPECT_EQ(Positions(m, TGradBar::gbColor), (std::vector<int>{0, 1, 396, 397}));
}

TEST(GradBuilderModel, EndMarkersNeitherMoveNorDelete) {
  TGradBuilderModel m;
  for (TGradBar bar : {TGradBar::gbColor, TGradBar::gbOpacity}) {
    // A refused move is reported by the unchanged index and a refused deletion by false; the
    // positions checked below confirm that nothing shifted.
    EXPECT_EQ(m.MovePoint(bar, 0, 50), 0);
    EXPECT_EQ(m.MovePoint(bar, 1, 50), 1);
    EXPECT_FALSE(m.DeletePoint(bar, 0));
    EXPECT_FALSE(m.DeletePoint(bar, 1));
    EXPECT_EQ(Positions(m, bar), (std::vector<int>{0, 397}));
  }
  // End markers are fixed in place but can still be recoloured, and the segments follow the new
  // colour.
  m.SetPointColor(TGradBar::gbColor, 0, TColor::FromRGB(1, 2, 3));
  EXPECT_EQ(m.Segments(TGradBar::gbColor)[0].StartColor, TColor::FromRGB(1, 2, 3));
}

TEST(GradBuilderModel, PaintsAPlainRamp) {
  TGradBuilderModel m;
  TBitmap32 b(400, 1);
  PaintGradientBitmap(b, b.BoundsRect(), m.Segments(TGradBar::gbColor));
  for (int x = 0; x < 400; ++x) {
    // The ramp runs over 397 units, not the full 400 pixels. At x = 100 the grey is 255 - 64.2,
    // rounded to 191; at x = 397 it reaches 0, and the last two pixels stay black.
    const uint8_t v = x <= 397 ? uint8_t(Round(255.0 - 255.0 * x / 397.0)) : 0;
    ASSERT_EQ(b.Pixel(x, 0), TColor32::FromChannels(v, v, v)) << x;
  }
  m.SetPointColor(TGradBar::gbOpacity, 1, WinWhite);
  // The alpha pass runs over the pixels already painted and replaces just their alpha, which is
  // why the colour pass has to come first.
  PaintGradientAlpha(b, b.BoundsRect(), m.Segments(TGradBar::gbOpacity));
  EXPECT_EQ(b.Pixel(0, 0).A(), 255);
  EXPECT_EQ(b.Pixel(397, 0).A(), 0);
  EXPECT_EQ(b.Pixel(0, 0).R(), 255) << "colours stay";
}

TEST(GradBuilderModel, PresetWithoutStopsLeavesEndMarkers) {
  TdtpGradientEffect e;
  LoadGradientPresetData("<Gradient><PaletteMethod>0</PaletteMethod></Gradient>", e);
  e.BuildPalette();
  TGradBuilderModel m;
  // An extra marker is put in beforehand, so the test also shows that FillFromStops discards old
  // markers when the lists it gets are empty.
  m.AddColorPoint(100, WinBlack);
  m.FillFromStops(e.ColorStops(), e.AlphaStops());
  EXPECT_EQ(Positions(m, TGradBar::gbColor), (std::vector<int>{0, 397}));
  EXPECT_EQ(Positions(m, TGradBar::gbOpacity), (std::vector<int>{0, 397}));
}

// ---- The dialog --------------------------------------------------------------------------

class GradBuilderDialog : public ::testing::Test {
protected:
  // Qt needs an application object before the first widget exists, and SetUp runs ahead of the
  // test body that builds the dialog.
  void SetUp() override { DialogApp(); }
  // Builds an event with the button state Qt itself would report: a move names no button but lists
  // the held one, and a release no longer lists the button let go. sendEvent delivers
  // synchronously, so the event can live on the stack and results can be checked on the next line.
  static void Mouse(QWidget *W, QEvent::Type Type, int X, Qt::MouseButton Button = Qt::LeftButton) {
    const QPointF p(X, 13);
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
    QMouseEvent e(Type, p, W->mapToGlobal(p), Type == QEvent::MouseMove ? Qt::NoButton : Button, held, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
  }
  // Belongs to the fixture, so it outlives the builder that each test creates with a pointer to
  // it.
  TFakeDialogHost Host;
};

TEST_F(GradBuilderDialog, ClickAddsDragMovesMenuDeletes) {
  TGradBuilder b(&Host);
  EXPECT_EQ(Host.Sections, QStringList{QStringLiteral("gradbuild")});
  // Click beside the markers: a new white marker centred on the click.
  Mouse(b.Panel2, QEvent::MouseButtonPress, 207);
  Mouse(b.Panel2, QEvent::MouseButtonRelease, 207);
  ASSERT_EQ(b.Model().Points(TGradBar::gbColor).size(), 3u);
  // The bar draws a marker's centre 7 pixels right of its position: 207 - 7 = 200.
  EXPECT_EQ(b.Model().Points(TGradBar::gbColor)[1].Position, 200);
  EXPECT_EQ(b.Panel2->Selected(), 1);
  EXPECT_TRUE(b.sBitBtn1->isEnabled());
  // The location control works in percent of 400, so position 200 shows as 50.
  EXPECT_EQ(b.slcolor1->value(), 50);
  // Drag it by 40 pixels.
  Mouse(b.Panel2, QEvent::MouseButtonPress, 206);
  // The marker was grabbed at 206, one pixel off its centre. It moves by the pointer's distance,
  // 246 - 206 = 40, to 240 and does not jump to centre on the pointer.
  Mouse(b.Panel2, QEvent::MouseMove, 246);
  EXPECT_EQ(b.Panel2->cursor().shape(), Qt::SizeAllCursor);
  Mouse(b.Panel2, QEvent::MouseButtonRelease, 246);
  EXPECT_EQ(b.Model().Points(TGradBar::gbColor)[1].Position, 240);
  EXPECT_EQ(b.Model().Segments(TGradBar::gbColor)[0].Span, 240);
  // The menu of the marker deletes it; the menu of an end marker cannot.
  Mouse(b.Panel2, QEvent::MouseButtonPress, 246, Qt::RightButton);
  EXPECT_TRUE(b.mniDelete->isEnabled());
  // The right press opened the menu as a popup; it is closed by hand because the action is
  // triggered directly.
  b.pmGradientMenu->hide();
  b.mniDelete->trigger();
  EXPECT_EQ(b.Model().Points(TGradBar::gbColor).size(), 2u);
  EXPECT_EQ(b.Panel2->Selected(), -1);
  Mouse(b.Panel2, QEvent::MouseButtonPress, 5, Qt::RightButton);
  EXPECT_FALSE(b.mniDelete->isEnabled());
  b.pmGradientMenu->hide();
}

TEST_F(GradBuilderDialog, ChangeColorAndOpacityControls) {
  TGradBuilder b(&Host);
  Mouse(b.Panel2, QEvent::MouseButtonPress, 5);
  Mouse(b.Panel2, QEvent::MouseButtonRelease, 5);
  EXPECT_FALSE(b.slcolor1->isEnabled()) << "an end marker has no location";
  EXPECT_TRUE(b.scolorsel1->isEnabled());
  Host.ColorAnswer = TColor32(0xFF123456u);
  b.mniChangeColor->trigger();
  EXPECT_EQ(Host.ColorAsked, clWhite32);
  // The model keeps a TColor, so the host's TColor32 answer has to be converted before comparing.
  EXPECT_EQ(b.Model().Points(TGradBar::gbColor)[0].Color, Color32ToWinColor(TColor32(0xFF123456u)));
  EXPECT_EQ(b.PreviewBitmap().Pixel(0, 0), TColor32(0xFF123456u));
  // A new opacity marker set to 50 % shows half through the preview.
  Mouse(b.sPanel2, QEvent::MouseButtonPress, 207);
  Mouse(b.sPanel2, QEvent::MouseButtonRelease, 207);
  EXPECT_TRUE(b.slopacity1->isEnabled());
  // The selection has moved to the opacity bar, so its location control is enabled and that of the
  // colour bar is not.
  EXPECT_FALSE(b.slcolor1->isEnabled());
  b.sopacity1->setValue(50);
  EXPECT_EQ(b.Model().Points(TGradBar::gbOpacity)[1].Color, TColor::FromRGB(127, 127, 127));
  // 50 % is stored as grey 127, which gives alpha 128 at the marker's own column, x = 200.
  EXPECT_EQ(b.PreviewBitmap().Pixel(200, 10).A(), 128);
  // 25 % of 400 is position 100.
  b.slopacity1->setValue(25);
  EXPECT_EQ(b.Model().Points(TGradBar::gbOpacity)[1].Position, 100);
  b.sBitBtn2->click();
  EXPECT_EQ(b.Model().Points(TGradBar::gbOpacity).size(), 2u);
}

TEST_F(GradBuilderDialog, OkReadsBackCancelChangesNothing) {
  TdtpColorStopList colours, alphas;
  colours.AddStop(TColor32(0xFFFF0000u), 0);
  colours.AddStop(TColor32(0xFF0000FFu), 1);
  const TdtpColorStopList before = colours;
  // Cancel goes first, while the lists still hold their original stops; the OK round then changes
  // them.
  for (bool ok : {false, true}) {
    // EditGradientStops blocks in a modal loop, so the click is queued beforehand and runs once
    // that loop is processing events.
    QTimer::singleShot(0, [ok] {
      auto *b = dynamic_cast<TGradBuilder *>(QApplication::activeModalWidget());
      ASSERT_NE(b, nullptr);
      b->Model().AddColorPoint(200, TColor::FromRGB(0, 255, 0));
      (ok ? b->btnOK : b->btnCancel)->click();
    });
    EXPECT_EQ(EditGradientStops(colours, alphas, &Host), ok);
    if (!ok) {
      EXPECT_TRUE(colours == before);
    }
  }
  ASSERT_EQ(colours.Count(), 3);
  EXPECT_EQ(colours.Items(1).Color, TColor32(0xFF00FF00u));
  EXPECT_EQ(colours.Items(1).Position, 0.5);
  // The opacity list went in empty and comes back with two stops, because the bar has its end
  // markers even without any input.
  EXPECT_EQ(alphas.Count(), 2);
}

TEST_F(GradBuilderDialog, PresetStripLoadsAPreset) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gradients")));
  const QString base = dir.path() + QStringLiteral("/gradients/");
  QImage thumb(36, 36, QImage::Format_ARGB32);
  thumb.fill(Qt::red);
  ASSERT_TRUE(thumb.save(base + QStringLiteral("fire.png")));
  ASSERT_TRUE(thumb.save(base + QStringLiteral("plain.png")));
  QFile f(base + QStringLiteral("fire.vsg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<Gradient><PaletteMethod>1</PaletteMethod><Preset>Fire</Preset></Gradient>");
  // Closing flushes the text to disk before the builder reads the file.
  f.close();
  QFile p(base + QStringLiteral("plain.vsg"));
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  p.write("<Gradient><PaletteMethod>0</PaletteMethod></Gradient>");
  p.close();
  // The folder has to be set before the builder is created and shown, since the strip is listed
  // from it.
  Host.Folder = dir.path() + QStringLiteral("/");
  TGradBuilder b(&Host);
  b.show();
  ASSERT_EQ(b.ImageEnMGrad2->count(), 2);
  EXPECT_EQ(b.ImageEnMGrad2->iconSize(), QSize(36, 36));
  b.ImageEnMGrad2->setCurrentRow(0);
  // "Fire": yellow at 0, red at 0.72, dark red at 1.
  ASSERT_EQ(b.Model().Points(TGradBar::gbColor).size(), 3u);
  EXPECT_EQ(b.Model().Points(TGradBar::gbColor)[0].Color, TColor::FromRGB(255, 242, 0));
  // 0.72 x 400 = 288.
  EXPECT_EQ(b.Model().Points(TGradBar::gbColor)[1].Position, 288);
  EXPECT_EQ(b.Panel2->Selected(), 0);
  b.ImageEnMGrad2->setCurrentRow(1);
  // This preset carries no stops, so the inner marker of the previous one must be gone.
  EXPECT_EQ(b.Model().Points(TGradBar::gbColor).size(), 2u);
  EXPECT_TRUE(Host.Messages.isEmpty());
}

TEST_F(GradBuilderDialog, ShippedPresetsLoad) {
  Host.Folder = ProgramFolder();
  TGradBuilder b(&Host);
  b.show();
  ASSERT_GE(b.ImageEnMGrad2->count(), 4);
  for (int row = 0; row < b.ImageEnMGrad2->count(); ++row) {
    b.ImageEnMGrad2->setCurrentRow(row);
    EXPECT_GE(b.Model().Points(TGradBar::gbColor).size(), 3u) << row;
  }
  EXPECT_TRUE(Host.Messages.isEmpty()) << Host.Messages.join(QLatin1Char(' ')).toStdString();
  // The preset of stops fades out: its last opacity marker is white.
  for (int row = 0; row < b.ImageEnMGrad2->count(); ++row)
    if (b.ImageEnMGrad2->item(row)->toolTip() == QLatin1String("redfade")) b.ImageEnMGrad2->setCurrentRow(row);
  // White in the opacity bar means 0 % opacity.
  EXPECT_EQ(b.Model().Points(TGradBar::gbOpacity).back().Color, WinWhite);
}

// The builder opens on the stops it is given, also with the shipped presets listed and the
// preset strip taking the focus; OK hands them back unchanged.
TEST_F(GradBuilderDialog, OpensOnTheEffectsOwnStops) {
  Host.Folder = ProgramFolder();
  TdtpColorStopList colours, alphas;
  colours.AddStop(TColor32(0xFFFF0000u), 0);
  colours.AddStop(TColor32(0xFF00FF00u), 0.25);
  colours.AddStop(TColor32(0xFF0000FFu), 1);
  alphas.AddStop(TColor32(0xFFFFFFFFu), 0);
  alphas.AddStop(TColor32(0xFFFFFFFFu), 1);
  const TdtpColorStopList before = colours;
  // Captured by reference below; it stays valid because the timer fires while EditGradientStops is
  // still running.
  std::vector<int> shown;
  QTimer::singleShot(0, [&shown] {
    auto *b = dynamic_cast<TGradBuilder *>(QApplication::activeModalWidget());
    ASSERT_NE(b, nullptr);
    ASSERT_GE(b->ImageEnMGrad2->count(), 1);
    b->ImageEnMGrad2->setFocus();
    // Lets the focus change take effect before the positions are read, so a preset loaded by it
    // would show up in them.
    QApplication::processEvents();
    shown = Positions(b->Model(), TGradBar::gbColor);
    b->btnOK->click();
  });
  ASSERT_TRUE(EditGradientStops(colours, alphas, &Host));
  EXPECT_EQ(shown, (std::vector<int>{0, 100, 397}));
  ASSERT_EQ(colours.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(colours.Items(i).Color, before.Items(i).Color) << i;
    // The last stop goes in at 1 and returns as 0.9925, a difference of 0.0075 that the tolerance
    // of 0.01 covers.
    EXPECT_NEAR(colours.Items(i).Position, before.Items(i).Position, 0.01) << i;
  }
}

} // namespace
