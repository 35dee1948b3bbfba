/*
 * Draws the channel counts of one shape's rendering as overlaid bars and lets a check box put an
 * automatic brightness and contrast effect on that shape. SetShape renders the shape and passes
 * the bitmap to FillHistogram, which counts it into the dialog's tables and copies them to the
 * chart; every change of the chart schedules a repaint. SetAutoLevels works from the grey table
 * left by the last filling, so SetShape has to run before it, and it ends in SetShape so that the
 * bars show the changed picture.
 */
#include "effects/histogramdialog.h"

#include "effects/coloreffects.h"
#include "effects/dialoghost.h"
#include "engine/shapes/effectshape.h"
#include "platform/core/numeric.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <memory>

THistogramChart::THistogramChart(QWidget *Parent) : QWidget(Parent) { setObjectName(QStringLiteral("Chart1")); }

// The visibility flags survive, so a refilled chart still follows the check boxes.
void THistogramChart::Clear() {
  FFilled.fill(false);
  for (auto &c : FCounts) c.fill(0);
  update();
}

void THistogramChart::SetSeries(TSeries Series, const std::array<uint32_t, 256> &Counts) {
  FCounts[Series] = Counts;
  FFilled[Series] = true;
  update();
}

void THistogramChart::SetSeriesVisible(TSeries Series, bool Visible) {
  FVisible[Series] = Visible;
  update();
}

QRect THistogramChart::Wall() const {
  // Half the widest number overhangs the wall's ends.
  const int side = std::max(4, fontMetrics().horizontalAdvance(QStringLiteral("255")) / 2 + 2);
  // The bottom margin holds the ticks and one text line: the numbers start 5 pixels below the
  // wall, which leaves two spare rows under them.
  return rect().adjusted(side, 4, -side, -(fontMetrics().height() + 6));
}

QRect THistogramChart::AxisLabelRect(int Value) const {
  const QRect wall = Wall();
  // Adding 128 rounds to the nearest pixel. On a wall 300 wide, 255 gives (76500 + 128) / 256 =
  // 299, the last column. paintEvent uses the same formula for the tick, so the two must change
  // together.
  const int x = wall.left() + (Value * wall.width() + 128) / 256;
  const QString text = QString::number(Value);
  const int width = fontMetrics().horizontalAdvance(text);
  return QRect(x - width / 2, wall.bottom() + 5, width, fontMetrics().height());
}

void THistogramChart::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect wall = Wall();
  p.fillRect(rect(), palette().window());
  p.fillRect(wall, Qt::white);
  p.setPen(Qt::gray);
  p.drawRect(wall.adjusted(0, 0, -1, -1));
  for (int v : AxisValues) {
    const int x = wall.left() + (v * wall.width() + 128) / 256;
    p.drawLine(x, wall.bottom() + 1, x, wall.bottom() + 4);
    p.drawText(AxisLabelRect(v), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, QString::number(v));
  }
  uint32_t top = 0;
  // Hidden series don't count here, so hiding a tall one lets the others grow to the full height.
  for (int s = 0; s < SeriesCount; ++s)
    if (FVisible[s] && FFilled[s]) top = std::max(top, *std::max_element(FCounts[s].begin(), FCounts[s].end()));
  // Without a count above 0 there is no bar to draw, and the scaling below would divide by zero.
  if (top == 0) return;
  // Indexed by TSeries, so the order has to stay grey, blue, green, red. The colours are
  // translucent because later series are painted over earlier ones.
  static const QColor colours[SeriesCount] = {QColor(0, 0, 0, 150), QColor(0, 0, 255, 130), QColor(0, 255, 0, 130),
                                              QColor(255, 0, 0, 130)};
  const int h = wall.height() - 2;
  for (int s = 0; s < SeriesCount; ++s) {
    if (!FVisible[s] || !FFilled[s]) continue;
    for (int i = 0; i < 256; ++i) {
      // The product is formed in double because a large count times the height could overflow 32
      // bits. With h = 200 and top = 1000, a count of 2 rounds to no bar and a count of 3 to one
      // pixel.
      const int bar = int(double(FCounts[s][size_t(i)]) * h / top + 0.5);
      if (bar == 0) continue;
      // Each bar ends where the next begins, so rounding leaves no gaps. On a wall narrower than
      // 256 pixels some bars would get width 0; they are drawn one pixel wide instead.
      const int x0 = wall.left() + 1 + i * (wall.width() - 2) / 256;
      const int x1 = wall.left() + 1 + (i + 1) * (wall.width() - 2) / 256;
      p.fillRect(QRect(x0, wall.bottom() - bar, std::max(1, x1 - x0), bar), colours[s]);
    }
  }
}

TfmHistogram::TfmHistogram(TEffectDialogHost *Host, QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("fmHistogram"));
  setWindowTitle(QStringLiteral("Histogram"));
  auto *grid = new QGridLayout(this);
  Chart1 = new THistogramChart(this);
  grid->addWidget(Chart1, 0, 0, 1, 6);
  const auto box = [this, grid](const char *Name, const char *Text, int Column, bool Checked) {
    auto *b = new QCheckBox(QString::fromLatin1(Text), this);
    b->setObjectName(QString::fromLatin1(Name));
    b->setChecked(Checked);
    grid->addWidget(b, 1, Column);
    return b;
  };
  chbGrayScale = box("chbGrayScale", "Grayscale", 0, true);
  chbRed = box("chbRed", "Red", 1, true);
  chbGreen = box("chbGreen", "Green", 2, true);
  chbBlue = box("chbBlue", "Blue", 3, true);
  chbAutoLevels = box("chbAutoLevels", "Auto-Levels", 4, false);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  grid->addWidget(btnOK, 1, 5);
  // The signal clicked comes from the user's clicks and not from setChecked, so code that sets a
  // box must also call the chart itself.
  const auto bind = [this](QCheckBox *Box, THistogramChart::TSeries Series) {
    connect(Box, &QCheckBox::clicked, this, [this, Box, Series] { Chart1->SetSeriesVisible(Series, Box->isChecked()); });
  };
  bind(chbGrayScale, THistogramChart::srGray);
  bind(chbRed, THistogramChart::srRed);
  bind(chbGreen, THistogramChart::srGreen);
  bind(chbBlue, THistogramChart::srBlue);
  connect(chbAutoLevels, &QCheckBox::clicked, this, [this] { SetAutoLevels(chbAutoLevels->isChecked()); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  resize(393, 289);
  if (Host) Host->TranslateForm(this, QStringLiteral("fmhistogram"));
}

void TfmHistogram::SetShape(TdtpShape *Shape) {
  FShape = Shape;
  chbAutoLevels->setEnabled(dynamic_cast<TdtpEffectShape *>(Shape) != nullptr);
  std::unique_ptr<TBitmap32> render;
  // Without a shape the bitmap stays null, and FillHistogram then only empties the chart.
  if (Shape) render = Shape->RenderToBitmap(Round(Shape->DocWidth()), Round(Shape->DocHeight()), TDeviceType::dtTransparent, 0);
  FillHistogram(render.get());
}

void TfmHistogram::FillHistogram(const TBitmap32 *Bitmap) {
  Chart1->Clear();
  if (!Bitmap) return;
  FBlue.fill(0);
  FGreen.fill(0);
  FRed.fill(0);
  const TColor32 *p = Bitmap->Bits();
  for (size_t i = 0, n = Bitmap->CellCount(); i < n; ++i) {
    ++FBlue[p[i].B()];
    ++FGreen[p[i].G()];
    ++FRed[p[i].R()];
  }
  BuildLevelsHistogram(*Bitmap, FGray);
  Chart1->SetSeries(THistogramChart::srBlue, FBlue);
  Chart1->SetSeries(THistogramChart::srGreen, FGreen);
  Chart1->SetSeries(THistogramChart::srRed, FRed);
  Chart1->SetSeries(THistogramChart::srGray, FGray);
}

void TfmHistogram::SetAutoLevels(bool On) {
  auto *shape = dynamic_cast<TdtpEffectShape *>(FShape);
  if (On == FAutoLevels || !shape) return;
  FAutoLevels = On;
  if (On) {
    auto effect = std::make_unique<TdtpBrightContrEffect>();
    // The plain pointer is taken before the move hands ownership to the shape; it is kept to find
    // the effect again when the box is switched off.
    FEffect = effect.get();
    shape->AddEffect(std::move(effect));
    float brightness = 0, contrast = 1;
    // FGray still holds the counts from before the effect was added, since only FillHistogram
    // changes it. The levels are therefore computed from the uncorrected picture.
    ComputeAutoLevels(FGray, brightness, contrast);
    FEffect->SetBrightness(brightness);
    FEffect->SetContrast(contrast);
  } else if (FEffect) {
    shape->RemoveEffect(FEffect);
    FEffect = nullptr;
  }
  SetShape(FShape);
}

void ShowHistogram(TdtpShape *Shape, QWidget *Parent, TEffectDialogHost *Host) {
  TfmHistogram dialog(Host, Parent);
  dialog.SetShape(Shape);
  dialog.exec();
}
