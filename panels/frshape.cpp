/*
 * Builds the controls for position, size, rotation and master alpha as rows of one shape binding,
 * where a row says how a shape's value is read, limited and written. Shape values reach the
 * controls when UpdateControls refills the binding; an entry goes back through the row's setter.
 * The spin buttons change the edit first and then apply that edit's row. Derived panels add their
 * own rows to the same binding and their widgets to the column laid out here.
 */
#include "panels/frshape.h"

#include "engine/document/document.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/panelservices.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The largest angle short of a full turn at the edit's two decimals, and the longest length.
constexpr double MaxAngle = 359.99;
constexpr double MaxLength = 1000;
} // namespace

TfrShape::TfrShape(TPanelServices &Services, QWidget *Parent) : TfrBase(Parent), FServices(Services) {
  setObjectName(QStringLiteral("frshape"));
  // Must exist before the first AddLength call, which adds its row to it.
  FBinding = std::make_unique<TShapeBinding>(BindingContext());

  auto *Layout = new QVBoxLayout(Content);
  sGroupBox1 = new QGroupBox(Content);
  sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
  auto *Grid = new QGridLayout(sGroupBox1);
  auto AddLabel = [&](const QString &Name, const QString &Text, int Row) {
    auto *L = new QLabel(Text, sGroupBox1);
    L->setObjectName(Name);
    Grid->addWidget(L, Row, 0);
    return L;
  };
  Label3 = AddLabel(QStringLiteral("Label3"), tr("Left"), 0);
  Label4 = AddLabel(QStringLiteral("Label4"), tr("Top"), 1);
  Label5 = AddLabel(QStringLiteral("Label5"), tr("Width"), 2);
  Label6 = AddLabel(QStringLiteral("Label6"), tr("Height"), 3);
  Label2 = AddLabel(QStringLiteral("Label2"), tr("Rotation Angle"), 4);
  edleft = AddLength(QStringLiteral("edleft"), &TdtpShape::DocLeft, &TdtpShape::SetDocLeft, false);
  edTop = AddLength(QStringLiteral("edTop"), &TdtpShape::DocTop, &TdtpShape::SetDocTop, false);
  edWidth = AddLength(QStringLiteral("edWidth"), &TdtpShape::DocWidth, &TdtpShape::SetDocWidth, true);
  edHeight = AddLength(QStringLiteral("edHeight"), &TdtpShape::DocHeight, &TdtpShape::SetDocHeight, true);

  edAngle = new TsDecimalSpinEdit(sGroupBox1);
  edAngle->setObjectName(QStringLiteral("edAngle"));
  TShapeRow Angle;
  Angle.Control = edAngle;
  Angle.Min = -361;
  Angle.Max = 361;
  Angle.Decimals = 2;
  Angle.Get = [](const TdtpShape &S) { return S.DocAngle(); };
  Angle.Set = [](TdtpShape &S, double V) { S.RotateAroundCenter(float(V)); };
  // A full turn is shown and applied as 0; anything beyond a turn takes the largest angle short
  // of one, as the other number edits take their limits.
  Angle.Filter = [](double &V) {
    // Has to come before the clamp, which would turn 360 into 359.99 and leave nothing to match.
    // So 360 gives 0, while 360.5 gives 359.99.
    if (V == 360 || V == -360) V = 0;
    V = std::clamp(V, -MaxAngle, MaxAngle);
    return true;
  };
  Angle.Trigger = TBindTrigger::btCommit;
  Angle.TypingGroup = ShapeTyping;
  Angle.Multi = TMultiDisplay::mdEmpty;
  FBinding->Add(std::move(Angle));
  int Row = 0;
  // The order of this list puts the edits in grid rows 0 to 4 and must match the rows given to the
  // labels above.
  for (TsDecimalSpinEdit *E : {edleft, edTop, edWidth, edHeight, edAngle}) {
    Grid->addWidget(E, Row++, 1);
    E->OnSpin = [this, E](int Steps) { Spin(E, Steps); };
  }
  Layout->addWidget(sGroupBox1);

  Label1 = new QLabel(tr("Master Alpha"), Content);
  Label1->setObjectName(QStringLiteral("Label1"));
  lbAlpha = new QLabel(Content);
  lbAlpha->setObjectName(QStringLiteral("lbAlpha"));
  trbAlpha = new QSlider(Qt::Horizontal, Content);
  trbAlpha->setObjectName(QStringLiteral("trbAlpha"));
  auto *AlphaRow = new QHBoxLayout;
  AlphaRow->addWidget(Label1);
  AlphaRow->addStretch();
  AlphaRow->addWidget(lbAlpha);
  Layout->addLayout(AlphaRow);
  Layout->addWidget(trbAlpha);
  // The stretch must stay the last item of the column: the text panels insert their boxes just in
  // front of it.
  Layout->addStretch();
  TShapeRow Alpha;
  Alpha.Control = trbAlpha;
  Alpha.Min = 0;
  Alpha.Max = 255;
  Alpha.Get = [](const TdtpShape &S) { return S.MasterAlpha(); };
  Alpha.Set = [](TdtpShape &S, double V) { S.SetMasterAlpha(int(V)); };
  Alpha.Label = lbAlpha;
  Alpha.Undo = TBindUndo::buMerge;
  Alpha.Multi = TMultiDisplay::mdVarious;
  FBinding->Add(std::move(Alpha));
  FServices.TranslatePanel(this, QStringLiteral("frshape"));
}

TfrShape::~TfrShape() = default;

TsDecimalSpinEdit *TfrShape::AddLength(const QString &Name, float (TdtpShape::*Get)() const,
                                      void (TdtpShape::*Set)(float), bool Size) {
  auto *Edit = new TsDecimalSpinEdit(sGroupBox1);
  Edit->setObjectName(Name);
  // The edit itself hardly limits anything; the row's filter brings the value into -1000..1000.
  Edit->setRange(-1e9, 1e9);
  TShapeRow R;
  R.Control = Edit;
  R.Get = [Get](const TdtpShape &S) { return (S.*Get)(); };
  // The unit is asked for at each call, so a changed display unit needs no new row. With a factor
  // of 25.4 a stored 50.8 shows as 2.
  R.ToPosition = [this](double Mm) { return Mm / FServices.DisplayUnit().Factor; };
  R.ToValue = [this](double V) {
    const TDisplayUnit U = FServices.DisplayUnit();
    return RoundTo(V * U.Factor, U.Decimals);
  };
  R.Filter = [](double &V) {
    V = std::clamp(V, -MaxLength, MaxLength);
    return true;
  };
  // Told by the name, because the member edWidth is still null while this call creates the edit.
  const bool Width = Name == QLatin1String("edWidth");
  R.Set = [Set, Size, Width](TdtpShape &S, double V) {
    // Width divided by height, read before a setter changes either. With a ratio of 2, a width of
    // 100 gives the height 50 and a height of 30 gives the width 60. A ratio that is zero,
    // negative or not finite falls through to the plain setter.
    const float Ratio = S.AspectRatio();
    // A shape that keeps its aspect takes the other side too, as a drag of its handle gives it.
    if (Size && S.PreserveAspect() && !S.InheritsFrom(TdtpStarShape::StaticClass()) && std::isfinite(Ratio) &&
        Ratio > 0) {
      if (Width)
        S.SetSize(float(V), float(V / Ratio));
      else
        S.SetSize(float(V * Ratio), float(V));
      return;
    }
    (S.*Set)(float(V));
    // A star stays square.
    if (Size && S.InheritsFrom(TdtpStarShape::StaticClass())) {
      if (Width)
        S.SetDocHeight(float(V));
      else
        S.SetDocWidth(float(V));
    }
  };
  R.Prepare = [this](TShapeRow &Row, const TdtpShape &) {
    const TDisplayUnit U = FServices.DisplayUnit();
    // The cast holds because Control was set to this edit above.
    auto *E = static_cast<TsDecimalSpinEdit *>(Row.Control);
    E->SetDisplayDecimals(U.Decimals);
    E->setSingleStep(U.Step);
  };
  R.Trigger = TBindTrigger::btCommit;
  R.TypingGroup = ShapeTyping;
  R.Multi = TMultiDisplay::mdEmpty;
  FBinding->Add(std::move(R));
  return Edit;
}

// Moves the edit by whole steps. With a grid of 5 and a unit factor of 10, two steps add 1 to a
// length but 10 to the angle. An edit without a row in the binding is ignored.
void TfrShape::Spin(TsDecimalSpinEdit *Edit, int Steps) {
  const int Index = FBinding->IndexOf(Edit);
  if (Index < 0) return;
  TdtpDocument *Doc = Document();
  // Without a document the step counts as not snapping.
  const double Grid = Doc && Doc->SnapToGrid() ? Doc->DefaultGridSize() : 1.0;
  const double Step = Edit == edAngle ? Grid : Grid / FServices.DisplayUnit().Factor;
  Edit->EndTyping();
  Edit->SetValueQuietly(Edit->value() + Steps * Step);
  // While typed text waits in the group, the new number is only shown and does not reach the
  // shapes.
  if (!Typing()) FBinding->Apply(Index, Edit->value());
}

void TfrShape::UpdateControls() {
  // The lines below read shape 0, so an empty selection leaves the panel as it was.
  if (ShapeCount() == 0) return;
  // The page background shows only its master alpha.
  const bool Geometry = GetShapes(0)->GetName() != QLatin1String("tlo");
  // The list type is spelled out because edits and labels are different pointer types, from which
  // no common type can be deduced.
  for (QWidget *W : std::initializer_list<QWidget *>{edleft, edTop, edWidth, edHeight, edAngle, Label2, Label3,
                                                     Label4, Label5, Label6})
    W->setVisible(Geometry);
  lblTitle->setText(FServices.TabCaption(QStringLiteral("tsShape")) + QLatin1Char(' ') +
                    tr("(%1 items)").arg(ShapeCount()));
  FBinding->Refill();
}
