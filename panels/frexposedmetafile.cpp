/*
 * Adds one box to the shape frame that switches whether a metafile shape keeps its aspect ratio.
 * The box is tied to the shape by a binding row, so the inherited binding does the reading,
 * writing and undo.
 */
#include "panels/frexposedmetafile.h"

#include "engine/shapes/metafileshape.h"
#include "panels/panelservices.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

TfrExposedMetafile::TfrExposedMetafile(TPanelServices &Services, QWidget *Parent) : TfrShape(Services, Parent) {
  setObjectName(QStringLiteral("frexposedmetafile"));
  chbPreserveAspect = new QCheckBox(tr("Preserve aspect ratio"), Content);
  chbPreserveAspect->setObjectName(QStringLiteral("chbPreserveAspect"));
  auto *Column = static_cast<QVBoxLayout *>(Content->layout());
  // Goes in before the column's last item, which stays at the bottom: with four items the box gets
  // index 3.
  Column->insertWidget(Column->count() - 1, chbPreserveAspect);
  TShapeRow Aspect;
  Aspect.Control = chbPreserveAspect;
  Aspect.Accepts = [](const TdtpShape &S) { return S.InheritsFrom(TdtpExposedMetafile::StaticClass()); };
  Aspect.Get = [](const TdtpShape &S) { return S.PreserveAspect(); };
  Aspect.Set = [](TdtpShape &S, double V) { S.SetPreserveAspect(V != 0); };
  // The flag's setter records nothing.
  Aspect.Undo = TBindUndo::buShapeState;
  Aspect.StateName = QStringLiteral("PreserveAspect");
  FBinding->Add(std::move(Aspect));
  FServices.TranslatePanel(this, QStringLiteral("frexposedmetafile"));
}

void TfrExposedMetafile::UpdateControls() {
  TfrShape::UpdateControls();
  // Set after the base call so that this title wins.
  if (ShapeCount() > 0) lblTitle->setText(FServices.ActionCaption(QStringLiteral("acShapeAddBitmap")));
}
