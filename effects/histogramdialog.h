#pragma once
// The histogram dialog: the colour distribution of one shape's rendering as four bar series
// (grey, red, green, blue), and an "Auto-Levels" box that puts a brightness and contrast
// correction on the shape.

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;
class TBitmap32;
class TdtpBrightContrEffect;
class TdtpShape;
class TEffectDialogHost;

// Bars of up to four series of 256 counts each, drawn over a white back wall; the vertical
// scale follows the largest count of the visible series.
class THistogramChart : public QWidget {
public:
  enum TSeries { srGray, srBlue, srGreen, srRed, SeriesCount };
  explicit THistogramChart(QWidget *Parent = nullptr);

  void Clear();
  void SetSeries(TSeries Series, const std::array<uint32_t, 256> &Counts);
  const std::array<uint32_t, 256> &Counts(TSeries Series) const { return FCounts[Series]; }
  // Whether the series holds bars (false after Clear).
  bool HasBars(TSeries Series) const { return FFilled[Series]; }
  void SetSeriesVisible(TSeries Series, bool Visible);
  bool SeriesVisible(TSeries Series) const { return FVisible[Series]; }

  QSize sizeHint() const override { return QSize(373, 230); }
  // The back wall, inset so that the bottom axis's numbers fit beside and below it.
  QRect Wall() const;
  // The values the bottom axis numbers, and where each number is drawn.
  static constexpr std::array<int, 5> AxisValues{0, 64, 128, 192, 255};
  QRect AxisLabelRect(int Value) const;

protected:
  void paintEvent(QPaintEvent *Event) override;

private:
  std::array<std::array<uint32_t, 256>, SeriesCount> FCounts{};
  std::array<bool, SeriesCount> FFilled{};
  std::array<bool, SeriesCount> FVisible{true, true, true, true};
};

class TfmHistogram : public QDialog {
public:
  // Host may be nil (no translation).
  explicit TfmHistogram(TEffectDialogHost *Host = nullptr, QWidget *Parent = nullptr);

  // Binds the dialog to Shape (not owned): "Auto-Levels" is enabled only for an effect
  // shape; the shape is rendered at one pixel per millimetre and the chart filled.
  void SetShape(TdtpShape *Shape);
  // Clears the chart; with a bitmap, counts its pixels (transparent ones included) into the
  // four tables and shows them. Grey is the weighted sum of BuildLevelsHistogram.
  void FillHistogram(const TBitmap32 *Bitmap);
  // On adds a brightness and contrast effect to the shape (one undo step) set from the grey
  // table of the last rendering; off removes the effect the dialog added (one undo step).
  // Nothing when On is the current state. The shape is rendered again afterwards.
  void SetAutoLevels(bool On);

  const std::array<uint32_t, 256> &GrayCounts() const { return FGray; }
  TdtpBrightContrEffect *AddedEffect() const { return FEffect; }
  THistogramChart *Chart1 = nullptr;
  QCheckBox *chbGrayScale = nullptr, *chbRed = nullptr, *chbGreen = nullptr, *chbBlue = nullptr;
  QCheckBox *chbAutoLevels = nullptr;
  QPushButton *btnOK = nullptr;

private:
  TdtpShape *FShape = nullptr;
  TdtpBrightContrEffect *FEffect = nullptr;
  bool FAutoLevels = false;
  std::array<uint32_t, 256> FBlue{}, FGreen{}, FRed{}, FGray{};
};

// Shows the histogram of Shape modally (Host may be nil).
void ShowHistogram(TdtpShape *Shape, QWidget *Parent, TEffectDialogHost *Host = nullptr);
