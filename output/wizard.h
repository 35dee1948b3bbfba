#pragma once
// TWizard: moves a stack of pages between Prior, Next and Finish buttons. BeforeNext and
// BeforePrior may veto a step; AfterNext and AfterPrior are told of it. Finish is enabled
// exactly on the last step, Next exactly when Finish is not, Prior past the first step.

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <functional>

class TWizard : public QObject {
public:
  using TBeforeEvent = std::function<void(TWizard &Sender, int PageIndex, bool &CanJump)>;
  using TAfterEvent = std::function<void(TWizard &Sender, int PageIndex)>;

  explicit TWizard(QObject *Parent = nullptr);
  ~TWizard() override;

  QAbstractButton *Prior() const { return FPrior; }
  QAbstractButton *Next() const { return FNext; }
  QAbstractButton *Finish() const { return FFinish; }
  // Prior is disabled and steps back; Next becomes the default button and steps forward;
  // Finish is disabled and its click runs the OnFinishClick held at the moment of assignment.
  void SetPrior(QAbstractButton *Button);
  void SetNext(QAbstractButton *Button);
  void SetFinish(QAbstractButton *Button);
  QStackedWidget *PageCtrl() const { return FPageCtrl; }
  // Shows FirstIndex, which becomes the current step; both step flags are set.
  void SetPageCtrl(QStackedWidget *Pages);
  int FirstIndex() const { return FFirstIndex; }
  void SetFirstIndex(int Value);
  // -1: the last page.
  int LastIndex() const { return FLastIndex; }
  void SetLastIndex(int Value) { FLastIndex = Value; }
  int CurrIndex() const { return FCurrIndex; }
  // Buttons whose caption is their own name get "Next", "Finish" and "Back".
  void SetDefImages(bool Value);

  void NextPage();
  void PriorPage();

  std::function<void()> OnFinishClick;
  TBeforeEvent BeforeNext, BeforePrior;
  TAfterEvent AfterNext, AfterPrior;
  std::function<void(TWizard &)> OnDestroy;

private:
  QPointer<QAbstractButton> FPrior, FNext, FFinish;
  QPointer<QStackedWidget> FPageCtrl;
  int FFirstIndex = 0, FLastIndex = -1, FCurrIndex = 0;
  bool FForward = false, FBack = false;

  int LastStep() const;
  void Show(int Index);
  void UpdateButtons();
};
