/*
 * Keeps one property panel and one effect panel in step with the focused, selected shape.
 * ShowShapeEditor guards against re-entry and runs ShowPanels, which maps the shape to two panel
 * class names and passes them to Show. Show keeps a panel whose class still fits and otherwise
 * drops it and asks the factory for another. The tabs own the panels, while the host watches them
 * through QPointer.
 */
#include "app/window/panelhost.h"

#include "engine/document/document.h"
#include "engine/photos/bitmapshape.h"
#include "engine/shapes/effectshape.h"
#include "panels/framebase.h"
#include "panels/panelfactory.h"
#include "platform/core/finally.h"

#include <QLayout>

namespace {

struct TFrameRow {
  const char *ShapeClass;
  const char *PanelClass;
  bool Final;
};

// Order matters: a row for a derived class must come after the row of its base, or the base's
// panel would win.
constexpr TFrameRow FrameRows[] = {
    {"TdtpTextShape", "TfrTextShape", false},
    {"TdtpProjectiveText", "TfrPolygonText", true},
    {"TdtpCurvedText", "TfrCurvedText", true},
    {"TdtpWavyText", "TfrWavyText", true},
    {"TdtpExposedMetafile", "TfrExposedMetafile", false},
    {"TdtpBitmapShape", "TfrBitmapShape", false},
    {"TdtpCropBitmap", "TfrBitmapShape", false},
    {"TdtpPolygonShape", "TfrPolygonShape", false},
    {"TdtpRoundRectShape", "TfrRoundRectShape", false},
    {"TdtpLineShape", "TfrLineShape", false},
    {"TdtpStarShape", "TfrStarShape", false},
    {"TdtpTriangleShape", "TfrPolygonShape", false},
    {"TdtpPolygonText", "TfrCurvedText", false},
    {"TdtpMemoShape", "TfrMemoShape", false},
    {"TdtpPolygonMemo", "TfrMemoShape", false},
    {"TdtpCalendarListShape", "TfrCalendarShape", false},
    {"TdtpCalendarShape", "TfrCalendarShapesQ", false},
};

} // namespace

QString FrameClassForShape(const TdtpShape *Shape) {
  if (!Shape) return QString();
  // The fallback when no row matches. A shape descending from both TdtpPolygonShape and
  // TdtpStarShape first gets TfrPolygonShape, then TfrStarShape from the later row.
  const char *panel = "TfrShape";
  for (const TFrameRow &row : FrameRows) {
    if (!Shape->GetClass().InheritsFrom(row.ShapeClass)) continue;
    panel = row.PanelClass;
    if (row.Final) break;
  }
  return QString::fromLatin1(panel);
}

QString EffectFrameClassForShape(const TdtpShape *Shape) {
  if (!Shape) return QString();
  return dynamic_cast<const TdtpEffectShape *>(Shape) ? QStringLiteral("TfrEffect") : QStringLiteral("TfrEffectBase");
}

TEditPanelHost::TEditPanelHost(TdtpDocument &Document, const TPanelFactory &Factory, QWidget &ShapeTab,
                               QWidget &EffectTab)
    : FDocument(Document), FFactory(Factory), FShapeTab(ShapeTab), FEffectTab(EffectTab) {}

TEditPanelHost::~TEditPanelHost() {
  // The panels belong to their tabs; they must not call a document that is gone.
  for (TfrBase *p : {FShapePanel.data(), FEffectPanel.data()})
    if (p) p->SetDocument(nullptr);
}

TdtpShape *TEditPanelHost::CurrentShape() const {
  TdtpShape *focused = FDocument.GetFocusedShape();
  return focused && focused->Selected() ? focused : nullptr;
}

void TEditPanelHost::Drop(QPointer<TfrBase> &Panel, QString &Class) {
  if (Panel) {
    Panel->SetDocument(nullptr);
    Panel->hide();
    // Deletion waits for the event loop, so a panel replaced during one of its own handlers stays
    // alive until that handler returns.
    Panel->deleteLater();
  }
  Panel.clear();
  Class.clear();
}

void TEditPanelHost::Show(QPointer<TfrBase> &Panel, QString &Class, const QString &Wanted, QWidget &Tab) {
  if (!Panel || Class != Wanted) {
    Drop(Panel, Class);
    std::unique_ptr<TfrBase> made = FFactory.Create(Wanted, &Tab);
    // Drop has already cleared Panel and Class, so an unknown name leaves the tab empty and the
    // next call asks the factory again.
    if (!made) return;
    Panel = made.release();
    Class = Wanted;
    if (QLayout *layout = Tab.layout()) layout->addWidget(Panel);
  }
  // Also done for a kept panel, since the focus may have moved to another shape of the same class.
  Panel->SetDocument(&FDocument);
  Panel->show();
}

void TEditPanelHost::ShowShapeEditor(bool EffectTilesShowing) {
  if (FShowing) {
    FShowAgain = true;
    return;
  }
  FShowing = true;
  // Resets the flag on every way out, exceptions included; left set, it would turn all later calls
  // into mere requests.
  TFinally done([this] { FShowing = false; });
  // A few passes at most: a binding that always reported a change would not end otherwise.
  for (int pass = 0; pass < 3 && (pass == 0 || FShowAgain); ++pass) {
    // Cleared before the pass, so that only a request made during this pass causes another one.
    FShowAgain = false;
    ShowPanels(EffectTilesShowing);
  }
}

void TEditPanelHost::ShowPanels(bool EffectTilesShowing) {
  TdtpShape *shape = CurrentShape();
  if (!shape) {
    Drop(FShapePanel, FShapeClass);
    Drop(FEffectPanel, FEffectClass);
    return;
  }
  Show(FShapePanel, FShapeClass, FrameClassForShape(shape), FShapeTab);
  Show(FEffectPanel, FEffectClass, EffectFrameClassForShape(shape), FEffectTab);
  // Must follow Show, which makes the panel visible again. The pointer is null when the factory
  // made no panel.
  if (FEffectPanel)
    FEffectPanel->setVisible(!(EffectTilesShowing && dynamic_cast<const TdtpBitmapShape *>(shape)));
}
