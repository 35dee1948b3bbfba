#pragma once
// The edit panel host: which property panel the Shape tab and which effect panel the Effect
// tab show for the focused shape. The panels come from the panel factory by class name; a
// name nobody registered shows nothing. A panel of the class already shown is bound again, a
// replaced one goes by deleteLater().

#include "panels/framebase.h"

#include <QPointer>
#include <QString>

class QWidget;
class TdtpDocument;
class TdtpShape;
class TPanelFactory;

// The panel class of the Shape tab: rows tested in order, a later match overriding an earlier
// one, the projective, curved and wavy texts ending the choice; empty without a shape.
QString FrameClassForShape(const TdtpShape *Shape);
// "TfrEffect" for an effect shape, "TfrEffectBase" for any other shape, empty without one.
QString EffectFrameClassForShape(const TdtpShape *Shape);

class TEditPanelHost {
public:
  // The tabs hold the panels in their layouts; all outlive the host.
  TEditPanelHost(TdtpDocument &Document, const TPanelFactory &Factory, QWidget &ShapeTab, QWidget &EffectTab);
  ~TEditPanelHost();

  // Shows the panels for the focused shape while it is selected; none without one. The
  // effect panel hides while the effect tiles show for a picture shape.
  void ShowShapeEditor(bool EffectTilesShowing);
  TfrBase *ShapePanel() const { return FShapePanel; }
  TfrBase *EffectPanel() const { return FEffectPanel; }
  const QString &ShapePanelClass() const { return FShapeClass; }
  const QString &EffectPanelClass() const { return FEffectClass; }
  // The focused shape while it is selected, else nil.
  TdtpShape *CurrentShape() const;

private:
  void ShowPanels(bool EffectTilesShowing);
  TdtpDocument &FDocument;
  const TPanelFactory &FFactory;
  QWidget &FShapeTab;
  QWidget &FEffectTab;
  QPointer<TfrBase> FShapePanel, FEffectPanel;
  QString FShapeClass, FEffectClass;
  // A refresh asked for while one runs (a panel's binding reports a change of focus) runs
  // after it instead of inside it.
  bool FShowing = false, FShowAgain = false;

  void Show(QPointer<TfrBase> &Panel, QString &Class, const QString &Wanted, QWidget &Tab);
  static void Drop(QPointer<TfrBase> &Panel, QString &Class);
};
