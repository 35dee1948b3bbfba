/*
 * Implements the fading, the undo bracket and the shared helpers of the floating toolbars. ShowAt
 * and DimAt place the window, set the starting alpha and direction and start the timer;
 * fadeTimerTimer then moves the alpha until it reaches its end and stops the timer. FRefreshing
 * links ShowAt with TShapeChange: while the controls are being filled, no bracket opens.
 */
#include "app/editing/floatingtoolbar.h"

#include "effects/coloreffects.h"
#include "engine/document/document.h"
#include "engine/shapes/effectshape.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QToolButton>

TFloatingToolbarForm::TFloatingToolbarForm(TToolbarHost &Host, QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint), FHost(Host),
      fadeTimer(new QTimer(this)) {
  fadeTimer->setObjectName(QStringLiteral("fadeTimer"));
  fadeTimer->setInterval(FadeTickMs);
  connect(fadeTimer, &QTimer::timeout, this, [this] { fadeTimerTimer(); });
}

TFloatingToolbarForm::~TFloatingToolbarForm() = default;

bool TFloatingToolbarForm::event(QEvent *Event) {
  // A dialog that takes the program's input covers the page: the toolbar goes, unless the
  // dialog is one of its own (the colour of its swatch).
  if (Event->type() == QEvent::WindowBlocked && isVisible()) {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !isAncestorOf(modal)) hide();
  }
  return QWidget::event(Event);
}

void TFloatingToolbarForm::SetAlpha(int Value) {
  FAlpha = Value;
  setWindowOpacity(Value / 255.0);
}

void TFloatingToolbarForm::ShowAt(QPoint Point) {
  move(Point);
  FRefreshing = true;
  RefreshFromShape();
  FRefreshing = false;
  SetAlpha(MinAlpha);
  FDimming = false;
  fadeTimer->start();
  if (!isVisible()) show();
}

void TFloatingToolbarForm::DimAt(QPoint Point) {
  move(Point);
  // Further calls during or after the fade just move the window; without this each would jump back
  // to full alpha.
  if (FDimming) return;
  FDimming = true;
  SetAlpha(MaxAlpha);
  fadeTimer->start();
}

void TFloatingToolbarForm::fadeTimerTimer() {
  if (!FDimming) {
    // From 55, nineteen ticks reach 245 and the twentieth sets 255 instead of overshooting; the
    // next one stops the timer. At 15 ms a tick the fade takes about 300 ms. Fading out mirrors
    // this, going from 65 to 55 in its last step.
    if (FAlpha >= MaxAlpha) fadeTimer->stop();
    else SetAlpha(FAlpha > 244 ? MaxAlpha : FAlpha + 10);
  } else {
    if (FAlpha < MinAlpha + 1) fadeTimer->stop();
    else SetAlpha(FAlpha < MinAlpha + 11 ? MinAlpha : FAlpha - 10);
  }
}

// FOpen is decided once, here, so the destructor closes exactly what was opened even if the change
// adds or removes shapes or alters FRefreshing meanwhile.
TFloatingToolbarForm::TShapeChange::TShapeChange(TFloatingToolbarForm &Toolbar)
    : FDocument(Toolbar.FHost.Document()),
      FOpen(!Toolbar.FRefreshing && FDocument.GetCurrentPage() && FDocument.GetShapeCount() >= 2) {
  if (!FOpen) return;
  FDocument.BeginUndo();
  FDocument.BeginUpdate();
}

TFloatingToolbarForm::TShapeChange::~TShapeChange() {
  if (!FOpen) return;
  FDocument.EndUndo();
  FDocument.EndUpdate();
}

TdtpEffect *EnsureEffectBeforeCmyk(TdtpEffectShape &Shape, const TEffectClassInfo &EffectClass) {
  if (TdtpEffect *effect = Shape.FindEffect(EffectClass)) return effect;
  const int count = Shape.EffectCount();
  const TdtpEffect *last = count > 0 ? Shape.Effects(count - 1) : nullptr;
  // Inserting at the last index pushes the CMYK effect one place back, so the new effect is then
  // found at count - 1.
  if (last && last->GetClass().InheritsFrom(TdtpCMYKEffect::StaticClass())) {
    Shape.InsertEffectByClass(count - 1, &EffectClass, true);
    return Shape.Effects(count - 1);
  }
  const int index = Shape.AddEffectByClass(&EffectClass, true);
  // A negative index means nothing was added; callers must be ready for null.
  return index >= 0 ? Shape.Effects(index) : nullptr;
}

QToolButton *ToolbarButton(QWidget *Parent, QLayout *Layout, const char *Name, const QString &Text, const QString &Hint) {
  auto *button = new QToolButton(Parent);
  button->setObjectName(QString::fromLatin1(Name));
  button->setText(Text);
  button->setToolTip(Hint);
  Layout->addWidget(button);
  return button;
}
