/*
 * Lets the user tune colours on four tabs of spin boxes and turns the settings into operation
 * lines. A spin or tab change rebuilds FPreview from FSource with the current tab's line only;
 * Apply turns that preview into the new source and adds the line to FLines, so steps stack. OK
 * does the same once more, then closes. SaveParams packs the spin values and the tab into bytes,
 * which RestoreParams checks before it sets anything.
 */
#include "effects/coloradjustdialog.h"

#include "effects/imageeneffect.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/imaging/iebitmap.h"
#include "platform/ui/limitspin.h"
#include "platform/ui/windowfit.h"

#include <QDataStream>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int PreviewSize = 240;
// The first value of each page in Values, and the page's line name.
constexpr int PageStart[] = {0, 2, 5, 8, 11};
// These are the first field of an operation line as well as the tab captions, so only the caption
// goes through tr.
const char *const PageNames[] = {"Contrast", "HSV", "HSL", "RGB"};
constexpr quint32 ParamsVersion = 1;

} // namespace

TColorAdjustDialog::TColorAdjustDialog(const TBitmap32 &Picture, QWidget *Parent)
    : QDialog(Parent), FSource(Picture), FPreview(Picture) {
  setObjectName(QStringLiteral("ColorAdjustDialog"));
  setWindowTitle(tr("Color Adjust"));
  auto *Layout = new QVBoxLayout(this);
  PreviewLabel = new QLabel(this);
  PreviewLabel->setObjectName(QStringLiteral("PreviewLabel"));
  PreviewLabel->setFixedSize(PreviewSize, PreviewSize);
  PreviewLabel->setAlignment(Qt::AlignCenter);
  Layout->addWidget(PreviewLabel, 0, Qt::AlignHCenter);

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  struct TValue {
    const char *Label;
    int Min, Max;
  };
  // Row i belongs to Values[i], and PageStart cuts the rows into tabs: the HSV tab takes rows 2 to
  // 4, and the closing 11 ends the last tab.
  const TValue Rows[11] = {{"Contrast", -100, 100}, {"Brightness", -255, 255}, {"Hue", -180, 180},
                           {"Saturation", -100, 100}, {"Value", -100, 100},     {"Hue", -180, 180},
                           {"Saturation", -100, 100}, {"Lightness", -100, 100}, {"Red", -255, 255},
                           {"Green", -255, 255},      {"Blue", -255, 255}};
  for (int Page = 0; Page < 4; ++Page) {
    auto *Tab = new QWidget(Pages);
    auto *Form = new QFormLayout(Tab);
    for (int i = PageStart[Page]; i < PageStart[Page + 1]; ++i) {
      auto *Spin = new TLimitSpinBox(Tab);
      Spin->setObjectName(QStringLiteral("Value%1").arg(i));
      Spin->setRange(Rows[i].Min, Rows[i].Max);
      Form->addRow(tr(Rows[i].Label), Spin);
      Values[size_t(i)] = Spin;
      connect(Spin, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    }
    Pages->addTab(Tab, tr(PageNames[Page]));
  }
  // Connected after the tabs are added, because adding the first one already emits currentChanged.
  connect(Pages, &QTabWidget::currentChanged, this, [this] { UpdatePreview(); });
  Layout->addWidget(Pages);

  auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton *Apply = Buttons->addButton(tr("Apply"), QDialogButtonBox::ApplyRole);
  Apply->setObjectName(QStringLiteral("btnApply"));
  connect(Apply, &QPushButton::clicked, this, [this] { ApplyCurrent(); });
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);
  KeepTitleWhole(*this);
  UpdatePreview();
}

QString TColorAdjustDialog::CurrentLine() const {
  const int Page = std::max(Pages->currentIndex(), 0);
  auto V = [this](int i) { return Values[size_t(i)]->value(); };
  const int S = PageStart[Page];
  // Only the Contrast tab names its second value, as in Contrast;10;Brightness;-20; the others
  // list three numbers, as in RGB;0;15;-5.
  if (Page == 0) return QStringLiteral("Contrast;%1;Brightness;%2").arg(V(0)).arg(V(1));
  return QStringLiteral("%1;%2;%3;%4").arg(QLatin1String(PageNames[Page])).arg(V(S)).arg(V(S + 1)).arg(V(S + 2));
}

void TColorAdjustDialog::UpdatePreview() {
  // Starting from FSource keeps spin steps from adding up: moving from 20 to 30 shows 30, not 50.
  FPreview = FSource;
  if (!FPreview.Empty()) {
    TIEBitmap Picture;
    Bitmap32ToIEBitmap(FPreview, Picture);
    TImageEnOperations Operations;
    // The last line of a list is never replayed: the line twice runs it once.
    ReplayOperationList(Picture, CurrentLine() + QLatin1Char('\n') + CurrentLine(), Operations);
    IEBitmapToBitmap32(Picture, FPreview);
  }
  QImage Shown = FPreview.Empty() ? QImage() : FPreview.AsQImage().copy();
  PreviewLabel->setPixmap(Shown.isNull() ? QPixmap()
                                         : QPixmap::fromImage(Shown.scaled(PreviewSize, PreviewSize, Qt::KeepAspectRatio,
                                                                           Qt::SmoothTransformation)));
}

// FPreview already shows CurrentLine, since a spin or tab change rebuilds it. The spins keep their
// values, so the next change works on top of the applied step.
void TColorAdjustDialog::ApplyCurrent() {
  FSource = FPreview;
  FLines << CurrentLine();
}

void TColorAdjustDialog::accept() {
  ApplyCurrent();
  // Replay skips the last line, so it is doubled: Apply with A and then OK with B leave A, B, B,
  // of which A and B run.
  FLines << FLines.last();
  QDialog::accept();
}

QByteArray TColorAdjustDialog::SaveParams() const {
  QByteArray Bytes;
  QDataStream Out(&Bytes, QIODevice::WriteOnly);
  Out << ParamsVersion << qint32(Pages->currentIndex());
  for (const QSpinBox *Spin : Values)
    Out << qint32(Spin->value());
  return Bytes;
}

void TColorAdjustDialog::RestoreParams(const QByteArray &Params) {
  QDataStream In(Params);
  quint32 Version = 0;
  qint32 Page = 0;
  In >> Version >> Page;
  std::array<qint32, 11> Read{};
  for (qint32 &V : Read)
    In >> V;
  // All values are read before any is set, so short data or another version leaves the dialog as
  // it was.
  if (In.status() != QDataStream::Ok || Version != ParamsVersion) return;
  for (size_t i = 0; i < Values.size(); ++i)
    Values[i]->setValue(Read[i]);
  if (Page >= 0 && Page < Pages->count()) Pages->setCurrentIndex(Page);
}
