// The property panels and effect editors as a person uses them: numbers typed key by key, the
// gradient's presets and the channel it replaces, a typed size of a photo that keeps its
// aspect, and a caption or a picture on every button.

#include "editorsteps.h"
#include "journey.h"

#include "app/editing/editpanel.h"
#include "app/window/panelhost.h"
#include "effects/frameeffect.h"
#include "effects/gradienteffect.h"
#include "effects/textureeffect.h"
#include "engine/document/document.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/shapes/shape.h"
#include "panels/decimalspinedit.h"
#include "panels/framebase.h"
#include "panels/inlays.h"
#include "panels/panelfactory.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/thumbnailview.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace editorsteps;

namespace {

// Goes through the Edit menu, so one call takes back one undo step of the running program. A
// failed ASSERT leaves only this helper, and the calling test goes on to its own checks.
void Undo(TJourney &j) {
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Edit"), QStringLiteral("Undo")}));
  j.Settle(200);
}

// A 4:3 photo added through Insert, Add Image, its box drawn on the page.
TdtpShape *AddPhoto(TJourney &j) {
  const QString Path = j.DocumentsFolder() + QStringLiteral("blue.jpg");
  // 400 by 300 pixels is the 4:3 ratio that the width and height checks later count on.
  QImage Picture(400, 300, QImage::Format_RGB32);
  Picture.fill(QColor(40, 90, 200));
  EXPECT_TRUE(Picture.save(Path, "JPEG"));
  TdtpDocument &doc = j.Main().Document();
  const int before = doc.GetShapeCount();
  // The answer to the Open dialog is set up before the menu choice that brings the dialog up;
  // WaitForModals below then confirms that it was dealt with.
  j.WhenModal(QStringLiteral("Open"), [&](QWidget &d) { EXPECT_TRUE(j.TypeFileName(d, Path)); });
  if (!j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Image")})) return nullptr;
  EXPECT_TRUE(j.WaitForModals());
  j.Settle(100);
  // From (20, 15) to (80, 60) is a box of 60 by 45 mm, which is 4:3 like the picture.
  Drag(PageSurface(j), OnPage(j, 20, 15), OnPage(j, 80, 60));
  j.Settle(200);
  // Exactly one more shape must be there, since the new photo is then taken as the last shape of
  // the document.
  if (doc.GetShapeCount() != before + 1) {
    ADD_FAILURE() << "no photo added";
    return nullptr;
  }
  return doc.Shapes(doc.GetShapeCount() - 1);
}

// Null when the shape is null, takes no effects or has none yet. The tests also use the null to
// show that an undo has removed the effect.
TdtpEffect *FirstEffect(TdtpShape *Shape) {
  auto *S = dynamic_cast<TdtpEffectShape *>(Shape);
  return S && S->EffectCount() > 0 ? S->GetEffects(0) : nullptr;
}

// The radio button of the visible ones under Root that reads Text.
QRadioButton *Radio(TJourney &j, QWidget *Root, const QString &Text) {
  for (QRadioButton *r : j.Visible<QRadioButton>(Root))
    if (TJourney::Plain(r->text()) == Text) return r;
  ADD_FAILURE() << "no radio button \"" << Text.toStdString() << "\"";
  return nullptr;
}

// The picture a person sees of a preset file on the view's white thumbnail box.
QColor OnWhite(const QColor &C) {
  // Each channel is mixed with white by the alpha: c * a + (1 - a). Black at alpha 0.5 becomes mid
  // grey, and at alpha 0 the result is plain white whatever the colour.
  const double a = C.alphaF();
  return QColor::fromRgbF(float(C.redF() * a + (1 - a)), float(C.greenF() * a + (1 - a)), float(C.blueF() * a + (1 - a)));
}

// Compares channel by channel and leaves alpha out. The tolerance is inclusive: with 12, a red of
// 100 matches 112 but not 113.
bool Near(const QColor &A, const QColor &B, int Tolerance = 12) {
  return std::abs(A.red() - B.red()) <= Tolerance && std::abs(A.green() - B.green()) <= Tolerance &&
         std::abs(A.blue() - B.blue()) <= Tolerance;
}

std::string Text(const QColor &C) { return C.name().toStdString(); }

} // namespace

// A photo's width typed with "Preserve aspect ratio" ticked takes its height along; the frame's
// width typed as "12" is 12 mm; the gradient editor shows its presets as they are and the
// channel it replaces; each typed number and click is one undo step.
TEST(Journeys, EffectEditorsTakeWhatIsTyped) {
  TJourney j(QStringLiteral("effect_editors"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TdtpShape *photo = AddPhoto(j);
  ASSERT_TRUE(photo && photo->Selected());
  ASSERT_TRUE(photo->PreserveAspect());
  // Kept from before the edit, as the values that the single undo has to bring back.
  const float width = photo->DocWidth(), height = photo->DocHeight();
  ASSERT_NEAR(width / height, 4.0 / 3.0, 0.01);

  QWidget *shapeTab = EditTab(j, QStringLiteral("Shape"));
  ASSERT_TRUE(shapeTab);
  QCheckBox *aspect = CheckBoxCalled(j, shapeTab, QStringLiteral("Preserve aspect ratio"));
  ASSERT_TRUE(aspect);
  EXPECT_TRUE(aspect->isChecked());
  TsDecimalSpinEdit *widthBox = NumberBeside<TsDecimalSpinEdit>(j, shapeTab, QStringLiteral("Width"));
  ASSERT_TRUE(widthBox);
  // The box shows the display unit; 12 of it, whichever unit that is.
  const double unit = j.Main().DisplayUnitFactor;
  TypeNumber(j, widthBox, QStringLiteral("12"));
  j.Shot(QStringLiteral("photo-width-12"));
  // With centimetres shown, a factor of 10, typing 12 gives a width of 120 and a height of 120 * 3
  // / 4 = 90.
  EXPECT_NEAR(photo->DocWidth(), 12 * unit, 0.01);
  EXPECT_NEAR(photo->DocHeight(), 12 * unit * 3 / 4, 0.05) << "the height follows";
  TsDecimalSpinEdit *heightBox = NumberBeside<TsDecimalSpinEdit>(j, shapeTab, QStringLiteral("Height"));
  ASSERT_TRUE(heightBox);
  // The box holds display units, so its value is scaled before comparing; the tolerance is one
  // hundredth of the unit.
  EXPECT_NEAR(heightBox->value() * unit, photo->DocHeight(), 0.01 * unit) << "and shows";
  Undo(j);
  // Read again by position, so the checks don't rest on the pointer taken before the undo.
  photo = doc.Shapes(doc.GetShapeCount() - 1);
  EXPECT_NEAR(photo->DocWidth(), width, 0.01) << "one undo takes both sides back";
  EXPECT_NEAR(photo->DocHeight(), height, 0.01);

  // The frame's width typed as "12".
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QStringLiteral("Frame")}));
  j.Settle(200);
  QWidget *effectTab = EditTab(j, QStringLiteral("Effect"));
  ASSERT_TRUE(effectTab);
  auto *frame = dynamic_cast<TdtpFrameEffect *>(FirstEffect(photo));
  ASSERT_TRUE(frame);
  const float frameWidth = frame->FrameWidth();
  // The starting width must differ from 12, or the checks after typing would pass without any
  // edit.
  ASSERT_NE(frameWidth, 12);
  // The search stays under the Effect tab's page, so the photo's own Width box on the Shape tab
  // can't be picked up.
  TsDecimalSpinEdit *frameBox = NumberBeside<TsDecimalSpinEdit>(j, effectTab, QStringLiteral("Width"));
  ASSERT_TRUE(frameBox);
  TypeNumber(j, frameBox, QStringLiteral("12"));
  j.Shot(QStringLiteral("frame-width-12"));
  // The effect is looked up afresh after each edit and undo, and no pointer to it is carried
  // across a change.
  frame = dynamic_cast<TdtpFrameEffect *>(FirstEffect(photo));
  ASSERT_TRUE(frame);
  EXPECT_FLOAT_EQ(frame->FrameWidth(), 12);
  EXPECT_EQ(frameBox->text(), QStringLiteral("12.00"));
  // NumberBeside records the failure itself when it finds no box, and TypeNumber does nothing with
  // a null one.
  TypeNumber(j, NumberBeside<TsDecimalSpinEdit>(j, effectTab, QStringLiteral("Spacing")), QStringLiteral("4.5"));
  frame = dynamic_cast<TdtpFrameEffect *>(FirstEffect(photo));
  EXPECT_FLOAT_EQ(frame->FrameSpacing(), 4.5f);
  Undo(j);
  frame = dynamic_cast<TdtpFrameEffect *>(FirstEffect(photo));
  ASSERT_TRUE(frame);
  EXPECT_FLOAT_EQ(frame->FrameWidth(), 12) << "the spacing was one step";
  Undo(j);
  frame = dynamic_cast<TdtpFrameEffect *>(FirstEffect(photo));
  ASSERT_TRUE(frame) << "the width was one step";
  EXPECT_FLOAT_EQ(frame->FrameWidth(), frameWidth);
  // The third undo: the first took back the spacing, the second the width, and this one the frame
  // itself. The photo must have no effect left, because FirstEffect is used below to find the
  // gradient.
  Undo(j);
  ASSERT_EQ(FirstEffect(photo), nullptr);

  // The gradient's presets, drawn as the files are, and the channel it replaces.
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QStringLiteral("Gradient")}));
  j.Settle(300);
  effectTab = EditTab(j, QStringLiteral("Effect"));
  ASSERT_TRUE(effectTab);
  TThumbnailView *presets = nullptr;
  for (QListWidget *list : j.Visible<QListWidget>(effectTab))
    if (auto *view = dynamic_cast<TThumbnailView *>(list)) presets = view;
  ASSERT_TRUE(presets);
  ASSERT_GT(presets->count(), 0);
  // At the top, the first presets lie inside the viewport that is grabbed below.
  presets->scrollToTop();
  j.Settle(100);
  j.Shot(QStringLiteral("gradient"));
  const QImage shown = presets->viewport()->grab().toImage();
  int compared = 0;
  for (int i = 0; i < presets->count(); ++i) {
    const QRect cell = presets->visualItemRect(presets->item(i));
    // A cell that is cut off or scrolled out has no full picture in the grab, so it is skipped.
    // The count of compared cells makes sure that some were left.
    if (!presets->viewport()->rect().contains(cell)) continue;
    const QString file = presets->item(i)->data(Qt::UserRole).toString();
    // ARGB32 keeps the colour channels unmultiplied by alpha, which is what OnWhite expects.
    const QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
    // Pixels are compared one to one, so the file must already have the thumbnail's size and need
    // no scaling.
    ASSERT_EQ(picture.size(), QSize(TThumbnailView::ThumbSize, TThumbnailView::ThumbSize)) << file.toStdString();
    for (const QPoint at : {QPoint(8, 8), QPoint(18, 18), QPoint(27, 27)}) {
      // The picture is taken as centred in its cell, its corner 18 pixels left of and above the
      // centre. Point (18, 18) thus falls on the centre itself, and (8, 8) lies 10 pixels up and
      // left of it.
      const QColor seen = shown.pixelColor(cell.center() - QPoint(18, 18) + at);
      const QColor expected = OnWhite(picture.pixelColor(at));
      EXPECT_TRUE(Near(seen, expected)) << QFileInfo(file).fileName().toStdString() << " at " << at.x() << ","
                                        << at.y() << ": " << Text(seen) << " for " << Text(expected);
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);

  auto *gradient = dynamic_cast<TdtpGradientEffect *>(FirstEffect(photo));
  ASSERT_TRUE(gradient);
  // The number and the radio buttons are checked together: 3 goes with Alpha ticked, and 0 with R
  // after the click.
  ASSERT_EQ(gradient->Replace(), 3);
  QRadioButton *alpha = Radio(j, effectTab, QStringLiteral("Alpha"));
  QRadioButton *red = Radio(j, effectTab, QStringLiteral("R"));
  ASSERT_TRUE(alpha && red);
  EXPECT_TRUE(alpha->isChecked()) << "a new gradient replaces the alpha";
  // Clicks near the left end of the button, at half its height.
  j.Click(red, QPoint(8, red->height() / 2));
  j.Settle(200);
  j.Shot(QStringLiteral("gradient-red"));
  gradient = dynamic_cast<TdtpGradientEffect *>(FirstEffect(photo));
  ASSERT_TRUE(gradient);
  EXPECT_EQ(gradient->Replace(), 0);
  EXPECT_TRUE(red->isChecked()) << "R shows ticked";
  EXPECT_FALSE(alpha->isChecked());
  Undo(j);
  gradient = dynamic_cast<TdtpGradientEffect *>(FirstEffect(photo));
  ASSERT_TRUE(gradient);
  EXPECT_EQ(gradient->Replace(), 3);
  // The same button objects are asked again after the undo, so the open editor has to follow the
  // document back and not just the effect.
  EXPECT_TRUE(alpha->isChecked());
  QuitWithoutSaving(j);
}

// Every push and tool button of every property panel and effect editor, with the main window's
// own services, shows a caption or a picture.
TEST(Journeys, EveryButtonOfEveryPanelShowsACaptionOrAPicture) {
  TJourney j(QStringLiteral("panel_buttons"));
  ToTheEditor(j);
  TPanelFactory factory;
  TMainPanels services(j.Main(), factory);
  QStringList blank;
  int buttons = 0;
  // Shows one panel, notes its blank buttons and hides it again. Names are gathered in a list, so
  // a single run reports all the blank buttons and not just the first.
  const auto look = [&](QWidget &Root, const QString &Where) {
    Root.resize(340, 1400);
    Root.show();
    j.Settle(20);
    for (QAbstractButton *b : Root.findChildren<QAbstractButton *>()) {
      // Check boxes and radio buttons are abstract buttons too, and are left out here.
      if (!qobject_cast<QPushButton *>(b) && !qobject_cast<QToolButton *>(b)) continue;
      // Buttons hidden within the panel are skipped, as a person wouldn't see them.
      if (!b->isVisibleTo(&Root)) continue;
      ++buttons;
      // A colour button and a tool button with an arrow count as having a picture even without an
      // icon.
      const bool picture = !b->icon().isNull() || dynamic_cast<TsColorSelectEx *>(b) ||
                           (qobject_cast<QToolButton *>(b) && static_cast<QToolButton *>(b)->arrowType() != Qt::NoArrow);
      if (TJourney::Plain(b->text()).trimmed().isEmpty() && !picture) blank << Where + QLatin1Char('/') + b->objectName();
    }
    Root.hide();
  };
  QStringList panels;
  for (const TShapeClassHolder &holder : ShapeRegistry()) {
    const QString name = holder.ClassName;
    if (name == u"TdtpPage" || !holder.ShapeClass->Create) continue;
    TdtpDocument doc;
    std::unique_ptr<TdtpShape> made = holder.ShapeClass->Create();
    // The document takes over the shape in AddShape, so a plain pointer is kept for the calls that
    // follow.
    TdtpShape *shape = made.get();
    shape->SetBounds(10, 10, 60, 40);
    doc.AddShape(std::move(made));
    // The shape is selected and focused before the panel is given the document.
    shape->SetSelected(true);
    doc.SetFocusedShape(shape);
    for (const QString &panelClass : {FrameClassForShape(shape), EffectFrameClassForShape(shape)}) {
      std::unique_ptr<TfrBase> panel = factory.Create(panelClass, nullptr);
      // A class name for which the factory makes no panel is passed over; the checks after the
      // loop name panels that must have come up.
      if (!panel) continue;
      panels << panelClass;
      panel->SetDocument(&doc);
      look(*panel, name + QLatin1Char(' ') + panelClass);
    }
  }
  // Guards against a loop that ran but skipped these panels, which would leave the list of blanks
  // empty and the test passing.
  EXPECT_TRUE(panels.contains(QStringLiteral("TfrBitmapShape")));
  EXPECT_TRUE(panels.contains(QStringLiteral("TfrCalendarShapesQ")));
  EXPECT_TRUE(panels.contains(QStringLiteral("TfrEffect")));

  QStringList names;
  GetEffectClassNames(&names, nullptr);
  int editors = 0;
  for (const QString &name : names) {
    TdtpDocument doc;
    auto made = std::make_unique<TdtpRectangleShape>();
    TdtpRectangleShape *shape = made.get();
    shape->SetBounds(10, 10, 60, 40);
    doc.AddShape(std::move(made));
    // AddEffectByClass gives the index of the new effect, which GetEffects turns into the effect
    // itself.
    TdtpEffect *effect = shape->GetEffects(shape->AddEffectByClass(&FindEffectClass(name), true));
    // Set before the editor is made, so the editor meets a tiled texture from the start.
    if (auto *texture = dynamic_cast<TdtpTextureEffect *>(effect)) texture->SetTiled(true);
    std::unique_ptr<TfrInlay> inlay = CreateInlay(InlayClassForEffect(effect), services, nullptr);
    inlay->SetEffect(effect);
    ++editors;
    look(*inlay, name);
  }
  // Lower bounds, so that an empty registry or a search that finds no buttons can't pass as a
  // success.
  EXPECT_GT(editors, 15);
  EXPECT_GT(buttons, 20);
  EXPECT_TRUE(blank.isEmpty()) << blank.join(QStringLiteral(", ")).toStdString();
  // The shapes above went into local documents, not the main window's, so no answer to a save
  // question is prepared here.
  j.Stop();
}

// Numbers typed past their limits into a photo's panel and its frame's editor: each edit takes
// its limit and shows it, the rotation as the others; none goes back to the value it had.
TEST(Journeys, NumbersPastTheirLimitsTakeTheLimits) {
  TJourney j(QStringLiteral("number_limits"));
  ToTheEditor(j);
  TdtpShape *photo = AddPhoto(j);
  ASSERT_TRUE(photo && photo->Selected());
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Effect"), QStringLiteral("Frame")}));
  j.Settle(200);
  // Each row reads its value through a function called after the edit. An empty Shown means that
  // the box's text isn't compared with a fixed string. For -400 the expected 0.01 equals -359.99
  // plus a full turn of 360.
  const struct {
    const char *Tab, *Label, *Typed, *Shown;
    std::function<double()> Value;
    double Expected;
  } cases[] = {
      {"Shape", "Rotation Angle", "400", "359.99", [&] { return double(photo->DocAngle()); }, 359.99},
      {"Shape", "Rotation Angle", "-400", "", [&] { return double(photo->DocAngle()); }, 0.01},
      // Lengths show in centimetres, the unit a new settings file starts with.
      {"Shape", "Height", "5000", "1000.00", [&] { return double(photo->DocHeight()); }, 10000},
      {"Effect", "Width", "999", "15.00",
       [&] {
         // The frame is found anew at each call; -1 for a missing one makes the comparison fail
         // without a null being followed.
         auto *frame = dynamic_cast<TdtpFrameEffect *>(FirstEffect(photo));
         return frame ? double(frame->FrameWidth()) : -1.0;
       },
       15},
  };
  // The rows share one photo and run in order, so each starts from what the row before left: the
  // angle goes from 359.99 to 0.01.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Label) + " " + c.Typed);
    QWidget *tab = EditTab(j, QString::fromLatin1(c.Tab));
    ASSERT_TRUE(tab);
    TsDecimalSpinEdit *box = NumberBeside<TsDecimalSpinEdit>(j, tab, QString::fromLatin1(c.Label));
    ASSERT_TRUE(box);
    const QString before = box->text();
    TypeNumber(j, box, QString::fromLatin1(c.Typed));
    EXPECT_NEAR(c.Value(), c.Expected, 1e-3);
    if (*c.Shown) {
      EXPECT_EQ(box->text(), QString::fromLatin1(c.Shown));
    }
    // Catches an edit that was refused and put back, also for the row whose shown text isn't
    // given.
    EXPECT_NE(box->text(), before) << "the edit went back to the value it had";
    j.Shot(QStringLiteral("limit-") + QString::fromLatin1(c.Tab) + u'-' + QString::fromLatin1(c.Typed));
  }
  QuitWithoutSaving(j);
}
