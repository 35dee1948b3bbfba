/*
 * Builds the property panels for polygon shapes and, derived from them, for lines, rounded
 * rectangles and stars. Each constructor adds a group box to the column of the shape panel and
 * binds its controls to the selected shapes through rows made by ClassRow, so a mixed selection is
 * edited only where the class fits. Number fields go through AddLiveEdit, which pairs each with a
 * guard flag; UpdateControls reads these flags to keep text that is being typed. Derived
 * UpdateControls call the base first and then correct what the general refill cannot show.
 */
#include "panels/frpolygonshape.h"

#include "engine/shapes/lineshape.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/panelservices.h"
#include "panels/shapedefaults.h"
#include "panels/vectorpictures.h"
#include "panels/namedcontrol.h"
#include "platform/ui/colorpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A row over the shapes of one class: the others in the list are skipped.
template <class TShape>
TShapeRow ClassRow(QWidget *Control, std::function<double(const TShape &)> Get,
                   std::function<void(TShape &, double)> Set) {
  // Wraps a typed getter and setter into a row for general shapes. Accepts lets through TShape and
  // its descendants only, and the static casts below rely on that. Control may be null here when
  // the row goes to AddLiveEdit, which fills it in.
  TShapeRow R;
  R.Control = Control;
  R.Accepts = [](const TdtpShape &S) { return S.InheritsFrom(TShape::StaticClass()); };
  R.Get = [Get = std::move(Get)](const TdtpShape &S) { return Get(static_cast<const TShape &>(S)); };
  R.Set = [Set = std::move(Set)](TdtpShape &S, double V) { Set(static_cast<TShape &>(S), V); };
  return R;
}

// The setter records nothing: the whole shape is recorded before it.
TShapeRow WholeShapeRecorded(TShapeRow R) {
  R.Undo = TBindUndo::buShapeState;
  R.StateName = QStringLiteral("Shape");
  return R;
}

// Clamps the value into Min..Max; the edit then shows the clamped value.
std::function<bool(double &)> ClampTo(double Min, double Max) {
  return [Min, Max](double &V) {
    // With ClampTo(0, 10) an entry of 12.5 becomes 10 and the answer is still true, so the value
    // is corrected rather than refused.
    V = std::clamp(V, Min, Max);
    return true;
  };
}

} // namespace

// ---------------------------------------------------------------------------------------
// TfrPolygonShape

TfrPolygonShape::TfrPolygonShape(TPanelServices &Services, QWidget *Parent) : TfrShape(Services, Parent) {
  setObjectName(QStringLiteral("frpolygonshape"));
  // The rows keep references to the cells of this object, so it has to outlive the panel.
  TPolygonShapeDefaults &Last = PolygonShapeDefaults();
  sGroupBox2 = AddGroup(QStringLiteral("sGroupBox2"));
  auto *Grid = new QGridLayout(sGroupBox2);

  // A switch or a colour of the polygons, remembered in its last-used cell.
  auto AddSwitch = [&](const QString &Name, const QString &Text, bool (TdtpPolygonShape::*Get)() const,
                       void (TdtpPolygonShape::*Set)(bool), bool &Cell) {
    QCheckBox *Box = NamedControl<QCheckBox>(sGroupBox2, Name, Text);
    TShapeRow R = ClassRow<TdtpPolygonShape>(
        Box, [Get](const TdtpPolygonShape &S) { return (S.*Get)(); },
        [Set](TdtpPolygonShape &S, double V) { (S.*Set)(V != 0); });
    // Cell is itself a reference, so the lambda refers to the field of the defaults that was
    // passed in and stays valid after AddSwitch has returned.
    R.Remember = [&Cell](double V) { Cell = V != 0; };
    FBinding->Add(std::move(R));
    return Box;
  };
  auto AddColor = [&](const QString &Name, TColor (TdtpPolygonShape::*Get)() const,
                      void (TdtpPolygonShape::*Set)(TColor), TColor &Cell) {
    auto *Panel = new TsColorPanel(sGroupBox2);
    Panel->setObjectName(Name);
    // The 32-bit colour value goes through the binding as a double, which holds it exactly.
    TShapeRow R = ClassRow<TdtpPolygonShape>(
        Panel, [Get](const TdtpPolygonShape &S) { return double((S.*Get)().Value); },
        [Set](TdtpPolygonShape &S, double V) { (S.*Set)(TColor(uint32_t(V))); });
    R.Remember = [&Cell](double V) { Cell = TColor(uint32_t(V)); };
    FBinding->Add(std::move(R));
    return Panel;
  };
  chbUseFill = AddSwitch(QStringLiteral("chbUseFill"), tr("Polygon Fill"), &TdtpPolygonShape::UseFill,
                         &TdtpPolygonShape::SetUseFill, Last.LastUseFill);
  sColorPanel2 = AddColor(QStringLiteral("sColorPanel2"), &TdtpPolygonShape::FillColor,
                          &TdtpPolygonShape::SetFillColor, Last.LastFillColor);

  Label10 = NamedControl<QLabel>(sGroupBox2, QStringLiteral("Label10"), tr("Fill Alpha"));
  lbFillAlpha = NamedControl<QLabel>(sGroupBox2, QStringLiteral("lbFillAlpha"), QString());
  trbFillAlpha = new QSlider(Qt::Horizontal, sGroupBox2);
  trbFillAlpha->setObjectName(QStringLiteral("trbFillAlpha"));
  TShapeRow FillAlpha = ClassRow<TdtpPolygonShape>(
      trbFillAlpha, [](const TdtpPolygonShape &S) { return S.FillAlpha(); },
      [](TdtpPolygonShape &S, double V) { S.SetFillAlpha(int(V)); });
  FillAlpha.Min = 0;
  FillAlpha.Max = 255;
  FillAlpha.Label = lbFillAlpha;
  // One command per shape for a whole drag.
  FillAlpha.Undo = TBindUndo::buMerge;
  FillAlpha.Remember = [&Last](double V) { Last.LastFillAlpha = int(V); };
  FBinding->Add(std::move(FillAlpha));

  chbUseOutline = AddSwitch(QStringLiteral("chbUseOutline"), tr("Polygon Outline"), &TdtpPolygonShape::UseOutline,
                            &TdtpPolygonShape::SetUseOutline, Last.LastUseOutline);
  sColorPanel1 = AddColor(QStringLiteral("sColorPanel1"), &TdtpPolygonShape::OutlineColor,
                          &TdtpPolygonShape::SetOutlineColor, Last.LastOutlineColor);

  Label7 = NamedControl<QLabel>(sGroupBox2, QStringLiteral("Label7"), tr("Width:"));
  // The control is null because AddLiveEdit creates the edit and enters it in the row.
  TShapeRow OutlineWidth = ClassRow<TdtpPolygonShape>(
      nullptr, [](const TdtpPolygonShape &S) { return S.OutlineWidth(); },
      [](TdtpPolygonShape &S, double V) { S.SetOutlineWidth(float(V)); });
  OutlineWidth.Step = 0.1;
  OutlineWidth.Filter = ClampTo(0, 10);
  OutlineWidth.Remember = [&Last](double V) { Last.LastOutlineWidth = float(V); };
  edOutlineWidth = AddLiveEdit(sGroupBox2, QStringLiteral("edOutlineWidth"), std::move(OutlineWidth),
                               FOutlineWidthChanging);

  sOutlineStyle1 = new QComboBox(sGroupBox2);
  sOutlineStyle1->setObjectName(QStringLiteral("sOutlineStyle1"));
  // All items share the size of the first picture; the items have no text.
  sOutlineStyle1->setIconSize(OutlineStylePicture(0).size());
  for (int i = 0; i < OutlineStyleCount; ++i)
    sOutlineStyle1->addItem(QIcon(OutlineStylePicture(i)), QString());
  // The list position is the stipple size itself. The shape stores it as a fractional number, so
  // it is rounded before it can serve as an index: 2.0 selects the third picture.
  TShapeRow Style = WholeShapeRecorded(ClassRow<TdtpPolygonShape>(
      sOutlineStyle1, [](const TdtpPolygonShape &S) { return std::nearbyint(S.StippleSize()); },
      [](TdtpPolygonShape &S, double V) { S.SetStippleSize(float(V)); }));
  Style.Remember = [&Last](double V) { Last.LastOutlineStyle = int(V); };
  FBinding->Add(std::move(Style));

  chbPreserveAspect = NamedControl<QCheckBox>(sGroupBox2, QStringLiteral("chbPreserveAspect"), tr("Preserve aspect ratio"));
  TShapeRow Aspect = ClassRow<TdtpPolygonShape>(
      chbPreserveAspect, [](const TdtpPolygonShape &S) { return S.PreserveAspect(); },
      [](TdtpPolygonShape &S, double V) { S.SetPreserveAspect(V != 0); });
  // Unlike the rows above, this one has no Remember, so the choice is not carried into the
  // last-used values.
  Aspect.Undo = TBindUndo::buShapeState;
  Aspect.StateName = QStringLiteral("PreserveAspect");
  FBinding->Add(std::move(Aspect));

  Grid->addWidget(chbUseFill, 0, 0, 1, 3);
  Grid->addWidget(sColorPanel2, 1, 0, 1, 3);
  Grid->addWidget(Label10, 2, 0);
  Grid->addWidget(trbFillAlpha, 2, 1);
  Grid->addWidget(lbFillAlpha, 2, 2);
  Grid->addWidget(chbUseOutline, 3, 0, 1, 3);
  Grid->addWidget(sColorPanel1, 4, 0, 1, 3);
  Grid->addWidget(Label7, 5, 0);
  Grid->addWidget(edOutlineWidth, 5, 1);
  Grid->addWidget(sOutlineStyle1, 6, 0, 1, 3);
  Grid->addWidget(chbPreserveAspect, 7, 0, 1, 3);
  // In a derived panel this runs before the derived controls exist; that panel translates them at
  // the end of its own constructor with its own section.
  FServices.TranslatePanel(this, QStringLiteral("frpolygonshape"));
}

QGroupBox *TfrPolygonShape::AddGroup(const QString &Name) {
  auto *Box = new QGroupBox(Content);
  Box->setObjectName(Name);
  // Above the closing stretch of the shape panel's column.
  auto *Column = static_cast<QVBoxLayout *>(Content->layout());
  // The last item of the column is the stretch, so count - 1 is the place just before it: with 4
  // items the box goes in at index 3 and the stretch moves to 4. Groups therefore appear in the
  // order they are added. The layout must be a vertical box that ends in such a stretch.
  Column->insertWidget(Column->count() - 1, Box);
  return Box;
}

TsDecimalSpinEdit *TfrPolygonShape::AddLiveEdit(QWidget *Parent, const QString &Name, TShapeRow Row, bool &Guard) {
  auto *Edit = new TsDecimalSpinEdit(Parent);
  Edit->setObjectName(Name);
  // The edit takes any number; the row's filter or range limits it.
  Edit->setRange(-1e9, 1e9);
  // Must be set before the row is added, as callers pass rows without a control.
  Row.Control = Edit;
  // Set before the row applies and cleared after it: the binding's handler runs between.
  QObject::connect(Edit, &QDoubleSpinBox::valueChanged, Edit, [&Guard] { Guard = true; });
  // Qt calls the handlers of a signal in the order they were connected, so this line has to stay
  // between the two connects. Moved before or after both, the change would be applied with the
  // guard down and a refill would overwrite the typing.
  FBinding->Add(std::move(Row));
  QObject::connect(Edit, &QDoubleSpinBox::valueChanged, Edit, [&Guard] { Guard = false; });
  // The address of the guard is kept, so the flag must live as long as the panel. Several edits
  // may share one guard; a change in one of them then protects the text of all of them.
  FLiveEdits.push_back({Edit, &Guard});
  return Edit;
}

void TfrPolygonShape::UpdateControls() {
  // A refill from inside a live edit's own change keeps what is being typed there.
  struct TKept {
    QLineEdit *Line;
    QString Text;
    int Cursor;
  };
  std::vector<TKept> Kept;
  // Only edits whose guard is up are noted, with text and cursor position, because the refill
  // below rewrites every field.
  for (const TLiveEdit &E : FLiveEdits)
    if (*E.Guard)
      if (auto *Line = E.Edit->findChild<QLineEdit *>()) Kept.push_back({Line, Line->text(), Line->cursorPosition()});
  TfrShape::UpdateControls();
  for (const TKept &K : Kept) {
    // The text is put back silently, or the spin box would take it for new typing and apply it
    // again.
    const QSignalBlocker Block(K.Line);
    K.Line->setText(K.Text);
    K.Line->setCursorPosition(K.Cursor);
  }
  // With nothing selected the title keeps its last text.
  if (ShapeCount() == 0) return;

  static const std::pair<const char *, const char *> Titles[] = {
      {"TdtpEllipseShape", "acShapeAddEllipse"},     {"TdtpRectangleShape", "acShapeAddRectangle"},
      {"TdtpRoundRectShape", "acShapeAddRoundRect"}, {"TdtpTriangleShape", "acShapeAddTriangle"},
      {"TdtpStarShape", "acShapeAddStar"},           {"TdtpLineShape", "acShapeAddLine"},
  };
  QString Title = QStringLiteral(" ");
  // The first shape decides the title, by its exact class name: a class that is not in the table,
  // even one derived from a listed class, gives a single space.
  const QString Class = GetShapes(0)->ClassName();
  for (const auto &[ShapeClass, Action] : Titles)
    if (Class == QLatin1String(ShapeClass)) Title = FServices.ActionCaption(QString::fromLatin1(Action));
  // Three selected ellipses show the ellipse caption followed by "(3)".
  if (ShapeCount() > 1) Title = QStringLiteral("%1 (%2)").arg(Title).arg(ShapeCount());
  lblTitle->setText(Title);
}

// ---------------------------------------------------------------------------------------
// TfrLineShape

TfrLineShape::TfrLineShape(TPanelServices &Services, QWidget *Parent) : TfrPolygonShape(Services, Parent) {
  setObjectName(QStringLiteral("frlineshape"));
  // The row stays bound; only the check box is taken out of sight.
  chbPreserveAspect->hide();
  sGroupBox3 = AddGroup(QStringLiteral("sGroupBox3"));
  auto *Grid = new QGridLayout(sGroupBox3);
  Label11 = NamedControl<QLabel>(sGroupBox3, QStringLiteral("Label11"), tr("Line width [mm]:"));
  Label12 = NamedControl<QLabel>(sGroupBox3, QStringLiteral("Label12"), tr("Arrow 1"));
  Label13 = NamedControl<QLabel>(sGroupBox3, QStringLiteral("Label13"), tr("Arrow 2"));

  // The stored width is taken as it is, without conversion, and the field limits it to 0 to 20 in
  // steps of 0.1.
  TShapeRow Width = WholeShapeRecorded(ClassRow<TdtpLineShape>(
      nullptr, [](const TdtpLineShape &S) { return S.LineWidth(); },
      [](TdtpLineShape &S, double V) { S.SetLineWidth(float(V)); }));
  Width.Min = 0;
  Width.Max = 20;
  Width.Step = 0.1;
  Width.Decimals = 2;
  Width.Multi = TMultiDisplay::mdEmpty;
  edLineWidth = AddLiveEdit(sGroupBox3, QStringLiteral("edLineWidth"), std::move(Width), FLineChanging);

  // The list position is the number of the arrow style, so the pictures must be added in the order
  // of TdtpArrowStyle. Arrow is 0 for the first end of the line and 1 for the second, which also
  // selects the variant of the picture.
  auto AddArrowStyle = [&](const QString &Name, int Arrow) {
    auto *Combo = new QComboBox(sGroupBox3);
    Combo->setObjectName(Name);
    Combo->setIconSize(ArrowHeadPicture(0, false).size());
    for (int i = 0; i < ArrowStyleCount; ++i)
      Combo->addItem(QIcon(ArrowHeadPicture(i, Arrow == 0)), QString());
    FBinding->Add(WholeShapeRecorded(ClassRow<TdtpLineShape>(
        Combo, [Arrow](const TdtpLineShape &S) { return int(S.Arrows(Arrow)->Style()); },
        [Arrow](TdtpLineShape &S, double V) { S.Arrows(Arrow)->SetStyle(TdtpArrowStyle(int(V))); })));
    return Combo;
  };
  cbbArrow1Style = AddArrowStyle(QStringLiteral("cbbArrow1Style"), 0);
  cbbArrow2Style = AddArrowStyle(QStringLiteral("cbbArrow2Style"), 1);

  auto AddArrowSize = [&](const QString &Name, int Arrow, bool Length) {
    // Arrow and Length are captured by value, because the row calls these functions long after the
    // helper has returned.
    TShapeRow R = WholeShapeRecorded(ClassRow<TdtpLineShape>(
        nullptr,
        [Arrow, Length](const TdtpLineShape &S) {
          return Length ? S.Arrows(Arrow)->Length() : S.Arrows(Arrow)->Width();
        },
        [Arrow, Length](TdtpLineShape &S, double V) {
          if (Length)
            S.Arrows(Arrow)->SetLength(float(V));
          else
            S.Arrows(Arrow)->SetWidth(float(V));
        }));
    R.Min = 0;
    R.Max = 10;
    R.Step = 0.1;
    // The four size fields and the line width share FLineChanging, so while one of them is edited
    // a refill leaves the text of all five alone.
    return AddLiveEdit(sGroupBox3, Name, std::move(R), FLineChanging);
  };
  edArrow1Width = AddArrowSize(QStringLiteral("edArrow1Width"), 0, false);
  edArrow1Length = AddArrowSize(QStringLiteral("edArrow1Length"), 0, true);
  edArrow2Width = AddArrowSize(QStringLiteral("edArrow2Width"), 1, false);
  edArrow2Length = AddArrowSize(QStringLiteral("edArrow2Length"), 1, true);

  Grid->addWidget(Label11, 0, 0);
  Grid->addWidget(edLineWidth, 0, 1, 1, 2);
  Grid->addWidget(new QLabel(QStringLiteral("W"), sGroupBox3), 1, 1);
  Grid->addWidget(new QLabel(QStringLiteral("L"), sGroupBox3), 1, 2);
  Grid->addWidget(Label12, 2, 0);
  Grid->addWidget(cbbArrow1Style, 3, 0);
  Grid->addWidget(edArrow1Width, 3, 1);
  Grid->addWidget(edArrow1Length, 3, 2);
  Grid->addWidget(Label13, 4, 0);
  Grid->addWidget(cbbArrow2Style, 5, 0);
  Grid->addWidget(edArrow2Width, 5, 1);
  Grid->addWidget(edArrow2Length, 5, 2);
  // Comes last, after all controls of the group exist. The polygon part was translated by the base
  // constructor.
  FServices.TranslatePanel(this, QStringLiteral("frlineshape"));
}

void TfrLineShape::UpdateControls() {
  TfrPolygonShape::UpdateControls();
  // The comparison below starts from the first shape, so it needs that one to be a line.
  if (ShapeCount() == 0 || !GetShapes(0)->InheritsFrom(TdtpLineShape::StaticClass())) return;
  // A head style that differs between the lines shows no selection.
  for (int i = 1; i < ShapeCount(); ++i) {
    auto *Line = dynamic_cast<TdtpLineShape *>(GetShapes(i));
    if (!Line) continue;
    // Compares each further line with what the refill has put into the list. With styles 1, 1 and
    // 3 the second line changes nothing and the third clears the selection; once cleared, it stays
    // so, because no style equals -1.
    for (auto [Combo, Arrow] : {std::pair{cbbArrow1Style, 0}, std::pair{cbbArrow2Style, 1}})
      if (int(Line->Arrows(Arrow)->Style()) != Combo->currentIndex()) {
        // Without the block, clearing the selection would reach the binding as a choice of style
        // -1.
        const QSignalBlocker Block(Combo);
        Combo->setCurrentIndex(-1);
      }
  }
}

// ---------------------------------------------------------------------------------------
// TfrRoundRectShape and TfrStarShape

namespace {

// The two number edits of the corner and star panels: whole numbers, step 1.
TShapeRow WholeNumberRow(TShapeRow R) {
  R.Step = 1;
  R.Decimals = 0;
  return R;
}

} // namespace

TfrRoundRectShape::TfrRoundRectShape(TPanelServices &Services, QWidget *Parent) : TfrPolygonShape(Services, Parent) {
  setObjectName(QStringLiteral("frroundrectshape"));
  QGroupBox *Box = AddGroup(QStringLiteral("sGroupBox3"));
  auto *Grid = new QGridLayout(Box);
  auto AddCorner = [&](const QString &Name, bool Height) {
    // One helper makes both fields; Height, captured by value, selects the side.
    TShapeRow R = WholeNumberRow(ClassRow<TdtpRoundRectShape>(
        nullptr, [Height](const TdtpRoundRectShape &S) { return Height ? S.CornerHeight() : S.CornerWidth(); },
        [Height](TdtpRoundRectShape &S, double V) {
          if (Height)
            S.SetCornerHeight(float(V));
          else
            S.SetCornerWidth(float(V));
        }));
    // A corner reaches at most across the box.
    R.Prepare = [Height](TShapeRow &Row, const TdtpShape &S) {
      // Replaces the wide range that AddLiveEdit has set. In a box of 80 by 40 the corner width
      // may go from 0 to 80 and the corner height from 0 to 40. The cast holds because the row's
      // control is the edit made by AddLiveEdit.
      static_cast<TsDecimalSpinEdit *>(Row.Control)->setRange(0, Height ? S.DocHeight() : S.DocWidth());
    };
    // Both corner fields share one guard, so typing a width also keeps the text in the height
    // field during a refill.
    return AddLiveEdit(Box, Name, std::move(R), FCornerChanging);
  };
  spwidth = AddCorner(QStringLiteral("spwidth"), false);
  spheight = AddCorner(QStringLiteral("spheight"), true);
  Grid->addWidget(NamedControl<QLabel>(Box, QStringLiteral("Label14"), tr("Corner Width")), 0, 0);
  Grid->addWidget(spwidth, 0, 1);
  Grid->addWidget(NamedControl<QLabel>(Box, QStringLiteral("Label15"), tr("Corner Height")), 1, 0);
  Grid->addWidget(spheight, 1, 1);
  FServices.TranslatePanel(this, QStringLiteral("frroundrectshape"));
}

TfrStarShape::TfrStarShape(TPanelServices &Services, QWidget *Parent) : TfrPolygonShape(Services, Parent) {
  setObjectName(QStringLiteral("frStarShape"));
  // UpdateControls keeps the aspect flag on for a star, so there is no choice to offer.
  chbPreserveAspect->hide();
  QGroupBox *Box = AddGroup(QStringLiteral("sGroupBox3"));
  auto *Grid = new QGridLayout(Box);
  // This field is called spwidth as in the corner panel, but here it holds the number of sides.
  TShapeRow Sides = WholeNumberRow(ClassRow<TdtpStarShape>(
      nullptr, [](const TdtpStarShape &S) { return S.StarRamiona(); },
      [](TdtpStarShape &S, double V) { S.SetStarRamiona(float(V)); }));
  // An entry of 3 becomes 4 and one of 25 becomes 20.
  Sides.Filter = ClampTo(4, 20);
  spwidth = AddLiveEdit(Box, QStringLiteral("spwidth"), std::move(Sides), FCornerChanging);
  // Likewise spheight holds the inner size of the star, a percentage.
  TShapeRow Indent = WholeNumberRow(ClassRow<TdtpStarShape>(
      nullptr, [](const TdtpStarShape &S) { return S.StarInner(); },
      [](TdtpStarShape &S, double V) { S.SetStarInner(float(V)); }));
  // Both ends, 0 and 100, are left out: an entry of 0 becomes 1 and one of 100 becomes 99.
  Indent.Filter = ClampTo(1, 99);
  spheight = AddLiveEdit(Box, QStringLiteral("spheight"), std::move(Indent), FCornerChanging);
  Grid->addWidget(NamedControl<QLabel>(Box, QStringLiteral("Label14"), tr("Sides")), 0, 0);
  Grid->addWidget(spwidth, 0, 1);
  Grid->addWidget(NamedControl<QLabel>(Box, QStringLiteral("Label15"), tr("Indent Sides By (%)")), 1, 0);
  Grid->addWidget(spheight, 1, 1);
  FServices.TranslatePanel(this, QStringLiteral("frStarShape"));
}

void TfrStarShape::UpdateControls() {
  // Runs first, so that the rows show the shape's stored values before the flag is set below.
  TfrPolygonShape::UpdateControls();
  // A star keeps its square box: the flag records nothing and reports no change.
  if (ShapeCount() > 0 && GetShapes(0)->InheritsFrom(TdtpStarShape::StaticClass()))
    GetShapes(0)->SetPreserveAspect(true);
}
