/*
 * Steps a stack of pages on button clicks. Each click runs the Before handler, then moves the step
 * counter, shows its page, runs the After handler and refreshes the buttons. Step limits are
 * tested against the counter FCurrIndex, while the button states follow the page actually
 * displayed.
 */
#include "output/wizard.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QStackedWidget>

TWizard::TWizard(QObject *Parent) : QObject(Parent) {}

TWizard::~TWizard() {
  if (OnDestroy) OnDestroy(*this);
}

void TWizard::SetPrior(QAbstractButton *Button) {
  // Cuts the old button's clicks off from this wizard; otherwise a replaced button would go on
  // turning pages.
  if (FPrior) FPrior->disconnect(this);
  FPrior = Button;
  if (!Button) return;
  Button->setEnabled(false);
  connect(Button, &QAbstractButton::clicked, this, [this] { PriorPage(); });
}

void TWizard::SetNext(QAbstractButton *Button) {
  if (FNext) FNext->disconnect(this);
  FNext = Button;
  if (!Button) return;
  if (auto *push = qobject_cast<QPushButton *>(Button)) push->setDefault(true);
  connect(Button, &QAbstractButton::clicked, this, [this] { NextPage(); });
}

void TWizard::SetFinish(QAbstractButton *Button) {
  if (FFinish) FFinish->disconnect(this);
  FFinish = Button;
  if (!Button) return;
  Button->setEnabled(false);
  if (OnFinishClick) connect(Button, &QAbstractButton::clicked, this, [Handler = OnFinishClick] { Handler(); });
}

void TWizard::SetPageCtrl(QStackedWidget *Pages) {
  FPageCtrl = Pages;
  if (!Pages) return;
  Show(FFirstIndex);
  FForward = FBack = true;
  FCurrIndex = FFirstIndex;
}

void TWizard::SetFirstIndex(int Value) {
  FFirstIndex = Value;
  if (FPageCtrl) Show(Value);
}

void TWizard::SetDefImages(bool Value) {
  if (!Value) return;
  const std::pair<QAbstractButton *, const char *> buttons[] = {{FNext, "Next"}, {FFinish, "Finish"}, {FPrior, "Back"}};
  for (const auto &[button, caption] : buttons)
    if (button && button->text() == button->objectName()) button->setText(QString::fromLatin1(caption));
}

int TWizard::LastStep() const {
  // With FLastIndex at -1, four pages give 3. The count is read on each call, so pages added later
  // move the last step.
  return FLastIndex == -1 && FPageCtrl ? FPageCtrl->count() - 1 : FLastIndex;
}

void TWizard::Show(int Index) {
  // An index outside the stack leaves the displayed page as it is.
  if (FPageCtrl && Index >= 0 && Index < FPageCtrl->count()) FPageCtrl->setCurrentIndex(Index);
}

void TWizard::NextPage() {
  if (!FPageCtrl) return;
  // FForward goes in by reference and keeps its value between clicks, so a veto lasts until a
  // handler, PriorPage or SetPageCtrl sets it true again.
  if (BeforeNext) BeforeNext(*this, FPageCtrl->currentIndex(), FForward);
  if (FForward && FCurrIndex < LastStep()) {
    // With three pages and the default limits, step 1 passes 1 < 2 and becomes 2; there the test
    // fails and neither the page nor AfterNext runs.
    Show(++FCurrIndex);
    if (AfterNext) AfterNext(*this, FPageCtrl->currentIndex());
  }
  FBack = true;
  UpdateButtons();
}

void TWizard::PriorPage() {
  if (!FPageCtrl) return;
  if (BeforePrior) BeforePrior(*this, FPageCtrl->currentIndex(), FBack);
  if (FBack && FCurrIndex > FFirstIndex) {
    Show(--FCurrIndex);
    if (AfterPrior) AfterPrior(*this, FPageCtrl->currentIndex());
  }
  FForward = true;
  UpdateButtons();
}

void TWizard::UpdateButtons() {
  const int active = FPageCtrl ? FPageCtrl->currentIndex() : -1;
  const bool last = active == LastStep();
  if (FFinish) FFinish->setEnabled(last);
  if (FNext) FNext->setEnabled(!last);
  if (FPrior) FPrior->setEnabled(FFirstIndex < active);
}
