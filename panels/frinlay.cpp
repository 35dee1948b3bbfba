/*
 * Provides the frame the effect editors share: a title line above a scrolling area, and the
 * binding that links a derived editor's rows to the current effect. SetEffect is the way in: it
 * stores the effect and calls the virtual UpdateControls, whose base part refills the rows. Edits
 * travel the other way through the binding's callbacks, which enclose them in an undo group on the
 * effect's shape.
 */
#include "panels/frinlay.h"

#include "engine/shapes/effect.h"
#include "engine/shapes/effectshape.h"
#include "panels/columnfit.h"
#include "panels/panelservices.h"

#include "platform/core/finally.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

TfrInlay::TfrInlay(TPanelServices &Services, QWidget *Parent) : QFrame(Parent), FServices(Services) {
  setObjectName(QStringLiteral("freinlay"));
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto *Title = new QHBoxLayout;
  pnlEffectName = new QLabel(this);
  pnlEffectName->setObjectName(QStringLiteral("pnlEffectName"));
  lbEnabled = new QLabel(this);
  lbEnabled->setObjectName(QStringLiteral("lbEnabled"));
  lbEnabled->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Title->addWidget(pnlEffectName, 1);
  Title->addWidget(lbEnabled);
  Layout->addLayout(Title);
  sPanel1 = new QScrollArea(this);
  sPanel1->setObjectName(QStringLiteral("sPanel1"));
  sPanel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sPanel1->setWidgetResizable(true);
  Content = new QWidget;
  sPanel1->setWidget(Content);
  Layout->addWidget(sPanel1, 1);

  TEffectBinding::TContext C;
  // The callbacks read FEffect when they are called, so one binding serves whichever effect
  // SetEffect stored last.
  C.Targets = [this] { return FEffect ? std::vector<TdtpEffect *>{FEffect} : std::vector<TdtpEffect *>{}; };
  C.Updating = [this] { return FUpdating; };
  // Effect changes of one apply (two setters of a knob, a state record) are one step.
  C.BeginChange = [this] {
    if (FEffect && FEffect->Shape()) FEffect->Shape()->BeginUndo();
  };
  C.EndChange = [this] {
    if (FEffect && FEffect->Shape()) FEffect->Shape()->EndUndo();
  };
  // The other controls show what the change did (the angle of a knob, the partner edit).
  C.AfterApply = [this](int Index) { FBinding->RefillExcept(Index); };
  C.DraftRender = [this](bool On) {
    TdtpEffectShape *S = FEffect ? FEffect->Shape() : nullptr;
    if (S && S->DraftRender() != On) S->SetDraftRender(On);
  };
  FBinding = std::make_unique<TEffectBinding>(std::move(C));
}

TfrInlay::~TfrInlay() = default;

void TfrInlay::SetEffect(TdtpEffect *Effect) {
  // Translated once its controls exist: the base's section, then the inlay's own.
  if (!FTranslated) {
    // The constructor is too early for this: a derived class creates its controls and sets its
    // object name only after this base is built.
    FTranslated = true;
    FServices.TranslatePanel(this, QStringLiteral("freinlay"));
    if (objectName() != QLatin1String("freinlay")) FServices.TranslatePanel(this, objectName());
    FitToColumn(Content);
  }
  FEffect = Effect;
  FUpdating = true;
  // Clears the flag also when UpdateControls throws.
  const TFinally Clear([this] { FUpdating = false; });
  UpdateControls();
}

void TfrInlay::UpdateControls() {
  if (!FEffect) {
    lbEnabled->clear();
    return;
  }
  // The test keeps the indent at two spaces instead of growing with each refill.
  if (!pnlEffectName->text().startsWith(QLatin1String("  "))) pnlEffectName->setText(QStringLiteral("  ") + pnlEffectName->text());
  lbEnabled->setText(FEffect->Enabled() ? FServices.TranslatedConstant(QStringLiteral("Enabled"))
                                         : FServices.TranslatedConstant(QStringLiteral("Disabled")));
  FBinding->Refill();
}
