/*
 * Builds the effect frames and keeps the installed list in step with the effect stack of the first
 * edited shape. An edit goes to the effect shape first; SetDocument is then called with the same
 * document so that UpdateControls rebuilds the rows and binds the editor again. FSelectedIndex
 * carries the selection across such a rebuild. It is an index into the stack, not a row number,
 * because hidden effects are skipped in the list. Rows hold plain effect pointers, so
 * SelectedEffect looks a pointer up in the stack before giving it out.
 */
#include "panels/freffect.h"

#include "effects/coloreffects.h"
#include "effects/stylefiles.h"
#include "engine/document/document.h"
#include "engine/photos/bitmapshape.h"
#include "engine/shapes/effectshape.h"
#include "engine/text/textbaseshape.h"
#include "panels/frinlay.h"
#include "panels/inlays.h"
#include "panels/panelservices.h"
#include "platform/core/exception.h"

#include "platform/core/finally.h"
#include "platform/ui/messdlgs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

QString EffectDisplayName(const QString &ClassName) {
  // Both lists pass the result through TranslatedText, so the table holds untranslated text.
  static const std::map<QString, QString> Names = {
      {QStringLiteral("TdtpBrightContrEffect"), QStringLiteral("Brightness/Contrast")},
      {QStringLiteral("TdtpHSLAdjustEffect"), QStringLiteral("HSL Adjustment")},
      {QStringLiteral("TdtpSepiaEffect"), QStringLiteral("Sepia")},
      {QStringLiteral("TdtpShadowEffect"), QStringLiteral("Shadow")},
      {QStringLiteral("TdtpFrameEffect"), QStringLiteral("Frame")},
      {QStringLiteral("TdtpGradientEffect"), QStringLiteral("Gradient")},
      {QStringLiteral("TdtpTextureEffect"), QStringLiteral("Texture")},
      {QStringLiteral("TdtpReflectionEffect"), QStringLiteral("Reflection")},
      {QStringLiteral("TdtpBlurEffect"), QStringLiteral("Blur")},
      {QStringLiteral("TdtpWhiteBalanceEffect"), QStringLiteral("WhiteBalance")},
      {QStringLiteral("TdtpNoiseEffect"), QStringLiteral("Noise")},
      {QStringLiteral("TdtpBevelEffect"), QStringLiteral("Bevel")},
      {QStringLiteral("TdtpMotionBlurEffect"), QStringLiteral("MotionBlur")},
      {QStringLiteral("TdtpSharpenEffect"), QStringLiteral("Sharpen")},
      {QStringLiteral("TdtpAccentEffect"), QStringLiteral("Accent")},
      {QStringLiteral("TdtpVignetteEffect"), QStringLiteral("Vignette")},
  };
  const auto It = Names.find(ClassName);
  if (It != Names.end()) return It->second;
  // GetShortName needs an instance, so one is created just to ask for its name.
  return FindEffectClass(ClassName).Create()->GetShortName();
}

namespace {
// The row stores the effect's address as an integer and does not own the effect. A null item gives
// null, so currentItem() can be passed straight in.
TdtpEffect *RowEffect(const QListWidgetItem *Item) {
  return Item ? reinterpret_cast<TdtpEffect *>(Item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------
// TfrEffectBase

TfrEffectBase::TfrEffectBase(TPanelServices &Services, QWidget *Parent) : TfrBase(Parent), FServices(Services) {
  setObjectName(QStringLiteral("freffectbase"));
  chbMirrored = new QCheckBox(tr("Mirrored"), Content);
  chbMirrored->setObjectName(QStringLiteral("chbMirrored"));
  chbFlipped = new QCheckBox(tr("Flipped"), Content);
  chbFlipped->setObjectName(QStringLiteral("chbFlipped"));
  auto *Layout = new QVBoxLayout(Content);
  auto *Flags = new QHBoxLayout;
  Flags->addWidget(chbMirrored);
  Flags->addWidget(chbFlipped);
  Flags->addStretch();
  Layout->addLayout(Flags);

  FBinding = std::make_unique<TShapeBinding>(BindingContext());
  // The flags' setters record only the turn they make; the flags go in shape-state records.
  TShapeRow Mirrored;
  Mirrored.Control = chbMirrored;
  // The row works in numbers: a set flag reads as 1, and Set takes anything but 0 as set.
  Mirrored.Get = [](const TdtpShape &S) { return S.Mirrored() ? 1 : 0; };
  Mirrored.Set = [](TdtpShape &S, double V) { S.SetMirrored(V != 0); };
  Mirrored.Undo = TBindUndo::buShapeState;
  Mirrored.StateName = QStringLiteral("Mirrored");
  FBinding->Add(std::move(Mirrored));
  TShapeRow Flipped;
  Flipped.Control = chbFlipped;
  Flipped.Get = [](const TdtpShape &S) { return S.Flipped() ? 1 : 0; };
  Flipped.Set = [](TdtpShape &S, double V) { S.SetFlipped(V != 0); };
  Flipped.Undo = TBindUndo::buShapeState;
  Flipped.StateName = QStringLiteral("Flipped");
  FBinding->Add(std::move(Flipped));
  // The controls of TfrEffect do not exist yet at this point, so its constructor translates again
  // under its own name.
  FServices.TranslatePanel(this, QStringLiteral("freffectbase"));
}

TfrEffectBase::~TfrEffectBase() = default;

void TfrEffectBase::UpdateControls() {
  if (ShapeCount() == 0) return;
  // Three shapes give "Shape Effects (3 items)". TfrEffect replaces this title after calling here.
  lblTitle->setText(ShapeCount() == 1 ? tr("Shape Effects") : tr("Shape Effects (%1 items)").arg(ShapeCount()));
  FBinding->Refill();
}

// ---------------------------------------------------------------------------------------
// TfrEffect

TfrEffect::TfrEffect(TPanelServices &Services, QWidget *Parent) : TfrEffectBase(Services, Parent) {
  setObjectName(QStringLiteral("freffect"));
  sPanel1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The cast relies on the base constructor having given Content a QVBoxLayout.
  auto *Layout = static_cast<QVBoxLayout *>(Content->layout());
  auto *Lists = new QGridLayout;
  auto *Installed = new QLabel(tr("Installed Effects:"), Content);
  auto *Available = new QLabel(tr("Available Effects:"), Content);
  clbInstalled = new QListWidget(Content);
  clbInstalled->setObjectName(QStringLiteral("clbInstalled"));
  lbAvailable = new QListWidget(Content);
  lbAvailable->setObjectName(QStringLiteral("lbAvailable"));
  auto MakeButton = [this](const char *Name, const QString &Text) {
    auto *B = new QToolButton(Content);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(Text);
    return B;
  };
  btnAddEffect = MakeButton("btnAddEffect", QStringLiteral("<"));
  btnRemoveEffect = MakeButton("btnRemoveEffect", QStringLiteral(">"));
  btnEffectUp = MakeButton("btnEffectUp", QStringLiteral("^"));
  btnEffectDn = MakeButton("btnEffectDn", QStringLiteral("v"));
  auto *Buttons = new QVBoxLayout;
  for (QToolButton *B : {btnAddEffect, btnRemoveEffect, btnEffectUp, btnEffectDn})
    Buttons->addWidget(B);
  Buttons->addStretch();
  Lists->addWidget(Installed, 0, 0);
  Lists->addWidget(Available, 0, 2);
  Lists->addWidget(clbInstalled, 1, 0);
  Lists->addLayout(Buttons, 1, 1);
  Lists->addWidget(lbAvailable, 1, 2);
  Layout->addLayout(Lists);
  auto MakePush = [this](const char *Name, const QString &Text) {
    auto *B = new QPushButton(Text, Content);
    B->setObjectName(QString::fromLatin1(Name));
    return B;
  };
  styles = MakePush("styles", tr("Save"));
  savetext1 = MakePush("savetext1", tr("Save Text FX"));
  sButton1 = MakePush("sButton1", tr("Load styles"));
  auto *Files = new QHBoxLayout;
  Files->addWidget(styles);
  Files->addWidget(savetext1);
  Files->addWidget(sButton1);
  Files->addStretch();
  Layout->addLayout(Files);
  pnlEffect = new QWidget(Content);
  pnlEffect->setObjectName(QStringLiteral("pnlEffect"));
  pnlEffect->setLayout(new QVBoxLayout);
  pnlEffect->layout()->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(pnlEffect, 1);
  sAdvanced1 = new QPushButton(tr("Close"), pnlTitle);
  sAdvanced1->setObjectName(QStringLiteral("sAdvanced1"));
  pnlTitle->layout()->addWidget(sAdvanced1);

  // Has to follow the creation of the controls and come before the caption of savetext1 is copied
  // from styles, so that the copy is the translated text.
  FServices.TranslatePanel(this, QStringLiteral("freffect"));
  FillAvailableList();
  savetext1->setText(styles->text());
  // Just the starting state: UpdateControls shows savetext1 for text shapes and styles for the
  // others, one at a time.
  savetext1->setVisible(true);
  sButton1->hide();
  styles->hide();

  connect(btnAddEffect, &QToolButton::clicked, this, [this] { btnAddEffectsClick(); });
  connect(btnRemoveEffect, &QToolButton::clicked, this, [this] { btnRemovesEffectClick(); });
  connect(btnEffectUp, &QToolButton::clicked, this, [this] { btnEffectUp2Click(); });
  connect(btnEffectDn, &QToolButton::clicked, this, [this] { btnEffectDn2Click(); });
  connect(styles, &QPushButton::clicked, this, [this] { stylesClick(); });
  connect(savetext1, &QPushButton::clicked, this, [this] { savetext1Click(); });
  connect(sAdvanced1, &QPushButton::clicked, this, [this] { FServices.CloseAdvancedView(); });
  connect(clbInstalled, &QListWidget::currentRowChanged, this, [this](int Row) {
    // Row is -1 when the selection is cleared. During a refill or a reorder the code that changes
    // the list sets FSelectedIndex and the editor itself, so this handler must not interfere.
    if (Updating() || FReordering || Row < 0) return;
    // A row whose effect is no longer in the stack leaves the remembered index alone; the editor
    // is then bound to null.
    if (TdtpEffect *E = SelectedEffect()) FSelectedIndex = E->GetIndex();
    ShowEffectFrame();
  });
  connect(clbInstalled, &QListWidget::itemChanged, this, [this](QListWidgetItem *Item) {
    // Setting a tick from code raises this signal too, and a refill must not write the ticks back
    // to the effects.
    if (Updating()) return;
    if (TdtpEffect *E = RowEffect(Item)) E->SetEnabled(Item->checkState() == Qt::Checked);
  });
}

TfrEffect::~TfrEffect() = default;

TdtpEffect *TfrEffect::GetEffects(int Index) const { return FEffectShape ? FEffectShape->GetEffects(Index) : nullptr; }
int TfrEffect::EffectCount() const { return FEffectShape ? FEffectShape->EffectCount() : 0; }

TdtpEffect *TfrEffect::SelectedEffect() const {
  if (!FEffectShape) return nullptr;
  TdtpEffect *E = RowEffect(clbInstalled->currentItem());
  // A row whose effect has gone (an undo ran before the refill) selects nothing.
  return E && FEffectShape->IndexOfEffect(E) >= 0 ? E : nullptr;
}

void TfrEffect::FillAvailableList() {
  QStringList Names;
  std::vector<TEffectClass> Classes;
  GetEffectClassNames(&Names, &Classes);
  lbAvailable->clear();
  for (int i = 0; i < Names.size(); ++i) {
    // The row shows the translated name but keeps the class name as its data, which is what
    // btnAddEffectsClick looks the class up by. The rows must stay in the order
    // GetEffectClassNames gives, since that handler treats row 0 specially.
    auto *Item = new QListWidgetItem(FServices.TranslatedText(EffectDisplayName(Names[i])), lbAvailable);
    Item->setData(Qt::UserRole, Names[i]);
  }
}

void TfrEffect::FillInstalledList() {
  const int Pending = TakePendingEffectIndex();
  // A pending index takes precedence over the remembered one, and it is taken even when there is
  // no effect shape to list.
  if (Pending != NoPendingEffect) FSelectedIndex = Pending;
  // Clearing and refilling would otherwise raise row and tick signals for a half-built list.
  const QSignalBlocker Block(clbInstalled);
  clbInstalled->clear();
  if (!FEffectShape) return;
  for (int i = 0; i < FEffectShape->EffectCount(); ++i) {
    TdtpEffect *E = FEffectShape->GetEffects(i);
    if (E->Category() == QLatin1String("Hidden")) continue;
    auto *Item = new QListWidgetItem(FServices.TranslatedText(EffectDisplayName(E->ClassName())), clbInstalled);
    Item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(E)));
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(E->Enabled() ? Qt::Checked : Qt::Unchecked);
  }
  // The stack index is turned into an effect first and the row is then found by pointer. With a
  // hidden effect at 0, Blur at 1 and Sepia at 2, index 2 selects row 1. An index that is out of
  // range or belongs to a hidden effect selects nothing.
  SelectEffect(GetEffects(FSelectedIndex));
}

void TfrEffect::SelectEffect(const TdtpEffect *Effect) {
  const QSignalBlocker Block(clbInstalled);
  // Starting from no row means that an effect without a row, or null, leaves the list unselected.
  // Signals are blocked, so the caller has to call ShowEffectFrame itself.
  clbInstalled->setCurrentRow(-1);
  for (int r = 0; r < clbInstalled->count(); ++r)
    if (RowEffect(clbInstalled->item(r)) == Effect) clbInstalled->setCurrentRow(r);
}

void TfrEffect::UpdateControls() {
  TfrEffectBase::UpdateControls();
  // Cleared before the early return, so that with no shapes left SelectedEffect and the button
  // handlers find no shape instead of the previous one.
  FEffectShape = nullptr;
  if (ShapeCount() == 0) return;
  FEffectShape = dynamic_cast<TdtpEffectShape *>(GetShapes(0));
  FillInstalledList();
  const bool Text = dynamic_cast<TdtpTextBaseShape *>(GetShapes(0)) != nullptr;
  savetext1->setVisible(Text);
  styles->setVisible(!Text);
  sAdvanced1->setVisible(dynamic_cast<TdtpBitmapShape *>(GetShapes(0)) != nullptr);
  // Counts the listed rows, not the stack: a shape with one visible and one hidden effect gives 1,
  // which allows removing but not moving.
  const int Rows = clbInstalled->count();
  styles->setEnabled(Rows > 0);
  savetext1->setEnabled(Rows > 0 && Text);
  btnRemoveEffect->setEnabled(Rows >= 1);
  btnEffectUp->setEnabled(Rows >= 2);
  btnEffectDn->setEnabled(Rows >= 2);
  lblTitle->setText(QStringLiteral(" "));
  // Called directly because the list was filled with its signals blocked.
  ShowEffectFrame();
}

void TfrEffect::ShowEffectFrame() {
  if (FReordering) return;
  TdtpEffect *E = SelectedEffect();
  const QString Class = InlayClassForEffect(E);
  // An inlay of the same class is bound again.
  if (!FInlay || FInlayClass != Class) {
    // The old editor is destroyed before the new one is created, so pnlEffect never holds both.
    // FInlay owns the editor although pnlEffect is its parent; Qt drops a deleted widget from its
    // parent and layout.
    FInlay.reset();
    FInlay = CreateInlay(Class, FServices, pnlEffect);
    FInlayClass = Class;
    pnlEffect->layout()->addWidget(FInlay.get());
  }
  // Also runs with null when nothing is selected, so the editor lets go of the effect it was bound
  // to.
  FInlay->SetEffect(E);
}

void TfrEffect::btnAddEffectsClick() {
  if (!FEffectShape) return;
  const int Row = lbAvailable->currentRow();
  // Row 0 is the mask effect, which comes from dropping mask pictures only.
  if (Row == 0) return;
  if (Row < 0) {
    FServices.Messages().MessageDlg(FServices.TranslatedConstant(QStringLiteral("efects")),
                                    TdtpMessageType::mtInformation, mbOK, 0, 0);
    return;
  }
  const TEffectClassInfo &Class = FindEffectClass(lbAvailable->item(Row)->data(Qt::UserRole).toString());
  const int Count = FEffectShape->EffectCount();
  int Index;
  // The proofing effect stays last.
  if (Count > 0 && dynamic_cast<TdtpCMYKEffect *>(FEffectShape->GetEffects(Count - 1))) {
    // Inserting at the last index pushes the proofing effect back by one: with three effects and
    // proofing at 2, the new effect takes 2 and proofing moves to 3.
    Index = Count - 1;
    FEffectShape->InsertEffectByClass(Index, &Class, true);
  } else
    Index = FEffectShape->AddEffectByClass(&Class, true);
  try {
    // Set before the refill, which then selects the new effect.
    FSelectedIndex = Index;
    pnlEffect->hide();
    // Shows the editor area again even if the refill throws; this runs before the catch block
    // replaces the exception.
    const TFinally Show([this] { pnlEffect->show(); });
    SetDocument(Document());
  } catch (const std::exception &) {
    throw Exception(QStringLiteral("effect error !!!"));
  }
}

void TfrEffect::btnRemovesEffectClick() {
  TdtpEffect *E = SelectedEffect();
  if (!E) return;
  FEffectShape->RemoveEffect(E);
  // FSelectedIndex is kept, so unless a pending index replaces it, the effect that moved into the
  // gap is selected. Removing index 1 of three selects the former index 2; removing index 2 leaves
  // no selection.
  SetDocument(Document());
}

// Moves by rows but swaps by stack index, so a hidden effect in between keeps its place. With A at
// 0, a hidden effect at 1 and B at 2, moving B up swaps 2 and 0. A move past either end of the
// list does nothing.
void TfrEffect::Move(int Delta) {
  const int Row = clbInstalled->currentRow();
  const int Other = Row + Delta;
  if (!FEffectShape || Row < 0 || Other < 0 || Other >= clbInstalled->count()) return;
  TdtpEffect *E = RowEffect(clbInstalled->item(Row));
  TdtpEffect *F = RowEffect(clbInstalled->item(Other));
  FReordering = true;
  const TFinally Clear([this] { FReordering = false; });
  // Recorded by the shape, so that undo puts them back before it undoes older steps.
  FEffectShape->ExchangeEffects(E->GetIndex(), F->GetIndex());
  // Read after the swap, so the selection follows the moved effect to its new place.
  FSelectedIndex = E->GetIndex();
  // Must be cleared before the refill, because ShowEffectFrame returns at once while it is set.
  // The guard above covers an exception in the swap.
  FReordering = false;
  SetDocument(Document());
}

void TfrEffect::SaveLook(bool TextEffect) {
  const TStyleKind Kind = TextEffect ? TStyleKind::skTextEffect : TStyleKind::skStyle;
  // Reports the end of the progress on every way out, including a cancelled dialog or a failed
  // save.
  const TFinally Done([this] { FServices.Progress(7, 1.0f, 10); });
  // The folder name is appended directly, so ProgramFolder has to end in a separator.
  const QString Folder = FServices.ProgramFolder() + (TextEffect ? QStringLiteral("textfx/") : QStringLiteral("styles/"));
  const QString Chosen = TextEffect ? FServices.SaveFile(this, Folder, QStringLiteral("tfx"), QStringLiteral(".tfx |*.tfx"))
                                    : FServices.SaveFile(this, Folder, QStringLiteral("vsl"), QStringLiteral(".vsl |*.vsl"));
  TdtpShape *Focused = Document() ? Document()->GetFocusedShape() : nullptr;
  if (Chosen.isEmpty() || !Focused) return;
  SaveStyleFile(*Focused, Chosen, Kind, FServices.SettingsFolder(),
                [this](float Fraction, int Step) { FServices.Progress(7, Fraction, Step); });
}
