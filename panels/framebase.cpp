/*
 * Binds an editing panel to a document's selected shapes and brackets its edits. SetDocument takes
 * the selection, then has UpdateControls fill the controls while FUpdating blocks changes. Later
 * edits run between BeginChange and EndChange, directly, through TChangeScope or through the
 * bindings, so that each forms one undo step and one update.
 */
#include "panels/framebase.h"

#include "engine/document/document.h"
#include "engine/shapes/shape.h"
#include "panels/columnfit.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

TfrBase::TfrBase(QWidget *Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("frbase"));
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  pnlTitle = new QFrame(this);
  pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
  pnlTitle->setFixedHeight(25);
  pnlTitle->setAutoFillBackground(true);
  pnlTitle->setBackgroundRole(QPalette::Mid);
  auto *TitleLayout = new QHBoxLayout(pnlTitle);
  TitleLayout->setContentsMargins(4, 0, 4, 0);
  lblTitle = new QLabel(pnlTitle);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  QFont TitleFont(QStringLiteral("Tahoma"));
  TitleFont.setPixelSize(16);
  TitleFont.setBold(true);
  lblTitle->setFont(TitleFont);
  TitleLayout->addWidget(lblTitle);
  Layout->addWidget(pnlTitle);

  sPanel1 = new QScrollArea(this);
  sPanel1->setObjectName(QStringLiteral("sPanel1"));
  // With no horizontal bar and a resizable widget, the content has to fit the viewport's width;
  // FitToColumn wraps its texts for that.
  sPanel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sPanel1->setWidgetResizable(true);
  sPanel1->setFrameShape(QFrame::NoFrame);
  Content = new QWidget;
  Content->setObjectName(QStringLiteral("Content"));
  sPanel1->setWidget(Content);
  Layout->addWidget(sPanel1, 1);

  // The hidden label holds the pending effect index as text, starting at NoPendingEffect.
  slabefekt1 = new QLabel(QString::number(NoPendingEffect), Content);
  slabefekt1->setObjectName(QStringLiteral("slabefekt1"));
  slabefekt1->hide();
}

TfrBase::~TfrBase() = default;

void TfrBase::SetDocument(TdtpDocument *Document) {
  // Every control exists by the first binding.
  if (!FFitted) {
    FFitted = true;
    FitToColumn(Content);
  }
  FDocument = Document;
  FShapes.clear();
  if (FDocument) {
    FShapes = FDocument->SelectedShapes();
    if (FShapes.size() >= 2) {
      // Puts the focused shape first, where GetShapes(0) finds it: A, B, C with C focused becomes
      // C, B, A. The search skips the first entry, which would need no swap.
      auto Focused = std::find(FShapes.begin() + 1, FShapes.end(), FDocument->GetFocusedShape());
      if (Focused != FShapes.end()) std::iter_swap(FShapes.begin(), Focused);
    }
  }
  // What the refill changes on the way reports once it has ended, so that a host refresh it
  // causes binds the panel again instead of entering the refill.
  TdtpDocument *Deferred = FDocument;
  if (Deferred) Deferred->BeginUpdate();
  FUpdating = true;
  try {
    UpdateControls();
  } catch (...) {
    FUpdating = false;
    if (Deferred) Deferred->EndUpdate();
    throw;
  }
  // Cleared before EndUpdate, since the reports held back until then may bind the panel again or
  // start a change, which CanChange would refuse during a refill.
  FUpdating = false;
  if (Deferred) Deferred->EndUpdate();
}

TdtpShape *TfrBase::GetShapes(int Index) const {
  if (Index < 0 || Index >= ShapeCount()) return nullptr;
  return FShapes[size_t(Index)];
}

// False during a refill, so control signals fired by UpdateControls are not written back to the
// shapes.
bool TfrBase::CanChange() const { return !FUpdating && ShapeCount() > 0 && FDocument; }

void TfrBase::BeginChange() {
  if (!CanChange()) return;
  FDocument->BeginUndo();
  FDocument->BeginUpdate();
}

void TfrBase::EndChange() {
  if (!CanChange()) return;
  FDocument->EndUndo();
  FDocument->EndUpdate();
}

void TfrBase::SetPendingEffectIndex(int Index) { slabefekt1->setText(QString::number(Index)); }

int TfrBase::TakePendingEffectIndex() {
  bool Ok = false;
  const int Index = slabefekt1->text().toInt(&Ok);
  // Reading also resets the label, so an index is handed out once.
  slabefekt1->setText(QString::number(NoPendingEffect));
  return Ok ? Index : NoPendingEffect;
}

TChangeScope::TChangeScope(TfrBase &Panel) : FExceptions(std::uncaught_exceptions()) {
  if (!Panel.CanChange()) return;
  Panel.BeginChange();
  FDocument = Panel.FDocument;
}

// Closes on the document it opened on, whatever the panel was rebound to meanwhile.
TChangeScope::~TChangeScope() noexcept(false) {
  if (!FDocument) return;
  // More exceptions in flight than at construction means the scope is being unwound. A second one
  // escaping then would end the program, so each call is guarded by itself and EndUpdate still
  // runs if EndUndo throws. On a normal exit, errors reach the caller.
  if (std::uncaught_exceptions() > FExceptions) {
    try {
      FDocument->EndUndo();
    } catch (...) {
    }
    try {
      FDocument->EndUpdate();
    } catch (...) {
    }
  } else {
    FDocument->EndUndo();
    FDocument->EndUpdate();
  }
}

TShapeBinding::TContext TfrBase::BindingContext() {
  TShapeBinding::TContext C;
  // The callbacks read the panel's state when called, so bindings follow a new selection without
  // being rebuilt. They hold this and must not be called after the panel is gone.
  C.Targets = [this] { return FShapes; };
  C.Updating = [this] { return FUpdating; };
  C.BeginChange = [this] { BeginChange(); };
  C.EndChange = [this] { EndChange(); };
  C.DraftRender = [this](bool On) {
    for (TdtpShape *S : FShapes)
      if (S->DraftRender() != On) S->SetDraftRender(On);
  };
  return C;
}
