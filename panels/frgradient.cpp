/*
 * Builds two effect editors, one for gradients and one for textures, as forms of binding rows that
 * carry values between a control and the effect being edited. Each constructor first adds the rows
 * both editors share through ReplaceRows, then its own, and connects the buttons and thumbnail
 * lists, which work outside the binding. The UpdateControls overrides fill the lists that come
 * from the program folder and leave the rows to TfrInlay. In the gradient editor, painting a list
 * item asks ItemPreview for a picture, which renders a copy of the effect in a throwaway document
 * and keeps the result in a cache.
 */
#include "panels/frgradient.h"

#include "effects/gradienteffect.h"
#include "effects/stylefiles.h"
#include "effects/textureeffect.h"
#include "engine/document/document.h"
#include "engine/pictures/resource.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/xmlfactory.h"
#include "panels/decimalspinedit.h"
#include "panels/freffect.h"
#include "panels/panelservices.h"
#include "platform/core/exception.h"
#include "platform/core/finally.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/thumbnailview.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cmath>
#include <functional>

namespace {

// Parent owns the view, so callers keep only a plain pointer to it.
TThumbnailView *ThumbnailView(QWidget *Parent, const char *Name) {
  auto *V = new TThumbnailView(Parent);
  V->setObjectName(QString::fromLatin1(Name));
  V->setMinimumHeight(120);
  return V;
}

// The effect's preview: a copy of it, adjusted, on a rectangle without outline at 15..115 mm
// of a 130 mm page, rendered at 100 x 100 pixels.
std::unique_ptr<TBitmap32> RenderGradientPreview(const TdtpGradientEffect &Effect,
                                                 const std::function<void(TdtpGradientEffect &)> &Adjust) {
  // At 100 pixels for 130 mm the rectangle comes out about 77 pixels wide, with a margin of about
  // 11.5 on each side. The document lives only for this call, so its undo records would serve
  // nobody.
  TdtpDocument Temp;
  Temp.SuspendUndo();
  Temp.SetPageWidth(130);
  Temp.SetPageHeight(130);
  auto Rect = std::make_unique<TdtpRectangleShape>();
  Rect->SetUseOutline(false);
  Rect->SetBounds(15, 15, 100, 100);
  // Taken before the move: Rect is empty once AddShape has received it, while R still reaches the
  // shape inside the document.
  TdtpRectangleShape *R = Rect.get();
  Temp.AddShape(std::move(Rect));
  auto Xml = CreateXmlDocument(QString());
  // The values travel through XML into a second effect, so the adjustment below lands on the copy
  // and not on the effect being edited. The cast is needed because SaveToXml is not a const
  // method.
  const_cast<TdtpGradientEffect &>(Effect).SaveToXml(Xml->Root());
  const int I = R->AddEffectByClass(&TdtpGradientEffect::StaticClass(), true);
  auto &Copy = static_cast<TdtpGradientEffect &>(*R->GetEffects(I));
  Copy.LoadFromXml(Xml->Root());
  // Adjust runs after the loading, which would overwrite what it sets, and before Prepare, so that
  // Prepare already sees the adjusted values. A null Adjust previews the effect as it stands,
  // which is what SavePreset asks for.
  if (Adjust) Adjust(Copy);
  Copy.Prepare();
  return Temp.GetCurrentPage()->RenderToBitmap(100, 100, TDeviceType::dtPrinter, 1);
}

// Draws a list item as its preview, without its text, 32 pixels high.
class TGradientItemDelegate : public QStyledItemDelegate {
public:
  // The combo box is the delegate's QObject parent and deletes it, because setItemDelegate takes
  // no ownership.
  TGradientItemDelegate(TfrGradientInlay &Inlay, QComboBox &Combo) : QStyledItemDelegate(&Combo), FInlay(Inlay), FCombo(Combo) {}
  QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override {
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), 32};
  }
  void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override {
    const QRect R = Option.rect;
    Painter->fillRect(R, Option.state & QStyle::State_Selected ? Option.palette.highlight() : Option.palette.base());
    // Pictures are made on demand, when a row is painted. The row number serves as the value to
    // preview, since both lists are filled in value order.
    const QImage Preview = FInlay.ItemPreview(&FCombo, Index.row());
    // With the height of 32 from sizeHint, Side is 28: the 100 pixel picture is scaled to 28 x 28
    // and placed 32 pixels from the left and 2 from the top. A row of 4 pixels or less, or a null
    // preview, shows only the background.
    const int Side = R.height() - 4;
    if (!Preview.isNull() && Side > 0) Painter->drawImage(QRect(R.left() + 32, R.top() + 2, Side, Side), Preview);
  }

private:
  TfrGradientInlay &FInlay;
  QComboBox &FCombo;
};

// A caption of the main window for a button: without its mnemonic, which stays the menu's;
// an unknown caption leaves the button's own.
void SetMenuCaption(QPushButton *Button, const QString &Caption) {
  QString Text;
  for (qsizetype i = 0; i < Caption.size(); ++i) {
    // Skips the marker and copies the character behind it: "&Save" becomes "Save" and "&&" becomes
    // a single "&". A "&" at the very end has nothing behind it and is kept.
    if (Caption[i] == QLatin1Char('&') && i + 1 < Caption.size()) ++i;
    Text += Caption[i];
  }
  if (!Text.trimmed().isEmpty()) Button->setText(Text);
}

// The Replace radio buttons and the hidden source list, common to both editors.
void ReplaceRows(TfrInlay &Inlay, QFormLayout *Form, QComboBox *&Source) {
  auto *Line = new QHBoxLayout;
  // A group of their own: the gradient editor's palette radios share their parent.
  auto *Group = new QButtonGroup(Inlay.Content);
  const char *Names[] = {"rbRed", "rbGreen", "rbBlue", "rbAlpha", "rbAny"};
  const char *Texts[] = {"R", "G", "B", QT_TR_NOOP("Alpha"), QT_TR_NOOP("Any")};
  // The loop index is the button's id and also the channel number its row reads and writes. The
  // fifth button stays hidden but is bound like the others, so a stored 4 has a button to tick.
  for (int i = 0; i < 5; ++i) {
    auto *R = new QRadioButton(QString::fromLatin1(Texts[i]), Inlay.Content);
    R->setObjectName(QString::fromLatin1(Names[i]));
    R->setVisible(i != 4);
    Group->addButton(R, i);
    Line->addWidget(R);
    TEffectRow Row;
    Row.Control = R;
    // The static casts in Get and Set rely on this check.
    Row.Accepts = [](const TdtpEffect &E) { return dynamic_cast<const TdtpReplacementEffect *>(&E) != nullptr; };
    Row.Get = [](const TdtpEffect &E) { return static_cast<const TdtpReplacementEffect &>(E).Replace(); };
    // Five rows share one number. With Replace at 2, the row of rbBlue gets position 1 and the
    // other four get 0; ticking rbGreen makes its row write 1. Filter is true only for a tick, so
    // the button that goes off writes nothing.
    Row.ToPosition = [i](double Replace) { return Replace == i ? 1 : 0; };
    Row.Filter = [](double &Ticked) { return Ticked != 0; };
    Row.ToValue = [i](double) { return i; };
    Row.Set = [](TdtpEffect &E, double V) { static_cast<TdtpReplacementEffect &>(E).SetReplace(uint8_t(V)); };
    Row.Undo = TBindUndo::buEffectState;
    Inlay.Binding().Add(std::move(Row));
  }
  Form->addRow(QObject::tr("Replace:"), Line);
  // Source is a reference to the caller's pointer, so this sets the inlay's cbbSource. The Prepare
  // lambda below copies the pointer as it is at that moment and must therefore be created after
  // this line.
  Source = new QComboBox(Inlay.Content);
  Source->setObjectName(QStringLiteral("cbbSource"));
  Source->hide();
  TEffectRow Row;
  Row.Control = Source;
  Row.Get = [](const TdtpEffect &E) { return E.Source(); };
  // Two fixed entries stand in front of the effects, so positions run two ahead of the stored
  // number: -2 (previous effect) is at position 0, -1 (original shape) at 1, and 0 (the first
  // effect) at 2.
  Row.ToPosition = [](double S) { return S + 2; };
  Row.ToValue = [](double I) { return I - 2; };
  Row.Set = [](TdtpEffect &E, double V) { E.SetSource(int32_t(V)); };
  // The list: the previous effect, the original shape, then every effect before this one.
  Row.Prepare = [Source](TEffectRow &, const TdtpEffect &E) {
    // The list is rebuilt each time because the effects in front of this one may have changed.
    // Blocked signals keep the clearing and adding from looking like a choice by the user. An
    // effect without a shape gets the two fixed entries only.
    const QSignalBlocker Block(Source);
    Source->clear();
    Source->addItems({QObject::tr("Previous effect"), QObject::tr("Original shape")});
    if (TdtpEffectShape *S = E.Shape())
      for (int i = 0; i < E.GetIndex(); ++i)
        Source->addItem(QObject::tr("Effect %1 (%2)").arg(i + 1).arg(S->GetEffects(i)->GetShortName()));
  };
  Inlay.Binding().Add(std::move(Row));
}

} // namespace

// ---------------------------------------------------------------------------------------

TfrGradientInlay::TfrGradientInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  // Must be set before the first SetEffect, which reads the object name as the language section
  // for the editor's own controls.
  setObjectName(QStringLiteral("frgradientinlay"));
  pnlEffectName->setText(tr("Gradient"));
  auto *Form = new QFormLayout(Content);
  ReplaceRows(*this, Form, cbbSource);
  using G = TdtpGradientEffect;
  auto *Methods = new QButtonGroup(Content);
  // Makes one radio button for a palette method, bound like the Replace buttons: a stored 1 ticks
  // rbUsePreset alone. Values 0, 1 and 2 select two colours, a preset and custom stops; 3 has no
  // button and is used below only as a passing value.
  auto Method = [this, Form, Methods](const char *Name, const QString &Text, int Value) {
    auto *R = new QRadioButton(Text, Content);
    R->setObjectName(QString::fromLatin1(Name));
    Methods->addButton(R, Value);
    TEffectRow Row;
    Row.Control = R;
    Row.Accepts = [](const TdtpEffect &E) { return dynamic_cast<const G *>(&E) != nullptr; };
    Row.Get = [](const TdtpEffect &E) { return static_cast<const G &>(E).PaletteMethod(); };
    Row.ToPosition = [Value](double M) { return M == Value ? 1 : 0; };
    Row.Filter = [](double &Ticked) { return Ticked != 0; };
    Row.ToValue = [Value](double) { return Value; };
    Row.Set = [this, Value](TdtpEffect &E, double) {
      auto &Gr = static_cast<G &>(E);
      // Custom stops start from the two colours.
      if (Value == 2 && Gr.ColorStops().Count() == 0) {
        // Reached only while the stop list is empty, so a later switch back to custom keeps the
        // stops already there. Both stops are made opaque, whatever the two alpha sliders hold,
        // and sit at the ends, 0 and 1.
        Gr.ColorStops().AddStop(SetColorAlpha(Gr.Color1(), 255), 0);
        Gr.ColorStops().AddStop(SetColorAlpha(Gr.Color2(), 255), 1);
        FServices.EditGradient(this, Gr);
      }
      Gr.SetPaletteMethod(uint8_t(Value));
    };
    Row.Undo = TBindUndo::buEffectState;
    Binding().Add(std::move(Row));
    return R;
  };
  Form->addRow(Method("rbUseColors", tr(" 2 colors:"), 0));
  // The two colours and their alpha: the swatch keeps the alpha, the slider the colour.
  for (int K = 1; K <= 2; ++K) {
    // K is captured by value because the rows call these two helpers long after the loop has
    // ended.
    auto Color = [K](const G &Gr) { return K == 1 ? Gr.Color1() : Gr.Color2(); };
    auto SetColor = [K](G &Gr, TColor32 C) { K == 1 ? Gr.SetColor1(C) : Gr.SetColor2(C); };
    auto *Swatch = new TsColorSelectEx(Content);
    Swatch->setObjectName(QStringLiteral("cpbColor%1").arg(K));
    Swatch->SetImgWidth(40);
    TEffectRow Row;
    Row.Control = Swatch;
    Row.Accepts = [](const TdtpEffect &E) { return dynamic_cast<const G *>(&E) != nullptr; };
    // The colour travels through the binding as a double, which holds every 32-bit number exactly.
    Row.Get = [Color](const TdtpEffect &E) { return Color32ToWinColor(Color(static_cast<const G &>(E))).Value; };
    Row.Set = [Color, SetColor](TdtpEffect &E, double V) {
      auto &Gr = static_cast<G &>(E);
      // The effect's present alpha is read back and put on the new colour: a red with alpha 128
      // that is changed to blue stays at 128.
      SetColor(Gr, SetColorAlpha(WinColorToColor32(TColor(uint32_t(V))), GetColorAlpha(Color(Gr))));
    };
    Row.Undo = TBindUndo::buEffectState;
    Binding().Add(std::move(Row));
    auto *Alpha = new QSlider(Qt::Horizontal, Content);
    Alpha->setObjectName(QStringLiteral("trbAlpha%1").arg(K));
    TEffectRow A;
    A.Control = Alpha;
    A.Min = 0;
    A.Max = 255;
    A.Accepts = Row.Accepts;
    A.Get = [Color](const TdtpEffect &E) { return GetColorAlpha(Color(static_cast<const G &>(E))); };
    A.Set = [Color, SetColor](TdtpEffect &E, double V) {
      auto &Gr = static_cast<G &>(E);
      SetColor(Gr, SetColorAlpha(Color(Gr), uint8_t(V)));
    };
    A.Undo = TBindUndo::buEffectState;
    Binding().Add(std::move(A));
    auto *Line = new QHBoxLayout;
    Line->addWidget(Swatch);
    Line->addWidget(Alpha, 1);
    Form->addRow(tr("Alpha:"), Line);
  }
  // Items are added in value order, so the list position is the stored value and the row needs
  // neither ToPosition nor ToValue. The accessors come as member pointers, which lets one helper
  // serve preset, direction and fill method.
  auto Combo = [this](const char *Name, int Count, QString (*Text)(int32_t), int32_t (G::*Get)() const,
                      void (G::*Set)(int32_t)) {
    auto *C = new QComboBox(Content);
    C->setObjectName(QString::fromLatin1(Name));
    for (int i = 0; i < Count; ++i)
      C->addItem(Text(i));
    TEffectRow Row;
    Row.Control = C;
    Row.Accepts = [](const TdtpEffect &E) { return dynamic_cast<const G *>(&E) != nullptr; };
    Row.Get = [Get](const TdtpEffect &E) { return (static_cast<const G &>(E).*Get)(); };
    Row.Set = [Set](TdtpEffect &E, double V) { (static_cast<G &>(E).*Set)(int32_t(V)); };
    Row.Undo = TBindUndo::buEffectState;
    Binding().Add(std::move(Row));
    return C;
  };
  auto *Preset = Method("rbUsePreset", tr("Preset palette"), 1);
  cbbPreset = Combo("cbbPreset", GradientPresetCount, &GradientPresetName, &G::Preset, &G::SetPreset);
  Form->addRow(Preset, cbbPreset);
  auto *Custom = Method("rbCustom1", tr("Custom"), 2);
  sBitBtn1 = new QPushButton(tr("Modify"), Content);
  sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
  Form->addRow(Custom, sBitBtn1);
  cbbDirection = Combo("cbbDirection", 9, &GradientDirectionName, &G::Direction, &G::SetDirection);
  Form->addRow(tr("Direction:"), cbbDirection);
  cbbFillMethod = Combo("cbbFillMethod", 4, &GradientFillMethodName, &G::FillMethod, &G::SetFillMethod);
  Form->addRow(tr("Fill method:"), cbbFillMethod);
  // Each list has a delegate of its own, because the delegate hands its combo box to ItemPreview,
  // which tells from it whether to vary the direction or the fill method.
  for (QComboBox *C : {cbbDirection, cbbFillMethod}) C->setItemDelegate(new TGradientItemDelegate(*this, *C));
  cbbFillMethod->setMaxVisibleItems(64);
  sBitBtn2 = new QPushButton(tr("Save"), Content);
  sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
  Form->addRow(sBitBtn2);
  ImageEnMGrad2 = ThumbnailView(Content, "ImageEnMGrad2");
  Form->addRow(ImageEnMGrad2);

  connect(sBitBtn1, &QPushButton::clicked, this, [this] {
    auto *Gr = dynamic_cast<G *>(Effect());
    if (!Gr || Updating()) return;
    // Recorded before the dialog opens, because EditGradient is handed the live effect and not a
    // copy.
    Gr->RecordState();
    if (FServices.EditGradient(this, *Gr)) {
      // UpdateControls enables this button for method 2 only, so setting 2 alone would be no
      // change of value. The step through 3 makes it one after the stops were edited.
      Gr->SetPaletteMethod(3);
      Gr->SetPaletteMethod(2);
    }
  });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] {
    const QString Chosen = FServices.SaveFile(this, FServices.ProgramFolder() + QStringLiteral("gradients/"),
                                              QStringLiteral("vsg"), QStringLiteral(".vsg |*.vsg"));
    if (!Chosen.isEmpty()) SavePreset(Chosen);
  });
  // A thumbnail loads on the user's choice only.
  connect(ImageEnMGrad2, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
    // The item holds the path of its thumbnail file in UserRole; LoadPresetThumbnail derives the
    // preset's name from it.
    if (!Updating()) LoadPresetThumbnail(Item->data(Qt::UserRole).toString());
  });
}

void TfrGradientInlay::UpdateControls() {
  // LoadPresetThumbnail switches refreshing off while the effect is half loaded. Such a refresh is
  // dropped whole and is not counted in FRefills.
  if (!FRefreshEnabled) return;
  ++FRefills;
  SetMenuCaption(sBitBtn2, FServices.ActionCaption(QStringLiteral("acFileSave")));
  SetMenuCaption(sBitBtn1, FServices.ActionCaption(QStringLiteral("mniEdit1")));
  ImageEnMGrad2->SetBackground(FServices.SkinBackgroundColor());
  // The gallery is read from disk only while it is empty; SavePreset fills it again itself after
  // writing a file.
  if (ImageEnMGrad2->count() == 0) ImageEnMGrad2->Fill(FServices.ProgramFolder() + QStringLiteral("gradients"));
  TfrInlay::UpdateControls();
  // Modify edits custom stops and so is available for method 2 only. Without a gradient effect the
  // button keeps its last state.
  if (auto *Gr = dynamic_cast<TdtpGradientEffect *>(Effect())) sBitBtn1->setEnabled(Gr->PaletteMethod() == 2);
  cbbDirection->update();
  cbbFillMethod->update();
}

QImage TfrGradientInlay::ItemPreview(const QComboBox *Combo, int Item) {
  const auto *Gr = dynamic_cast<const TdtpGradientEffect *>(Effect());
  const bool Direction = Combo == cbbDirection;
  // No gradient effect, a negative row or a combo box other than the two with pictures gives a
  // null image, which the delegate does not draw.
  if (!Gr || Item < 0 || (!Direction && Combo != cbbFillMethod)) return {};
  auto Xml = CreateXmlDocument(QString());
  const_cast<TdtpGradientEffect *>(Gr)->SaveToXml(Xml->Root());
  // The key is the effect's whole saved XML plus the list and the item, so that direction 3 ends
  // in "|d3". A change of any saved value gives a new key, and no entry has to be invalidated by
  // hand.
  const QString Key = QString::fromUtf8(Xml->WriteToString()) + (Direction ? QStringLiteral("|d") : QStringLiteral("|f")) +
                      QString::number(Item);
  // A hit costs no rendering. One state of the effect needs at most 13 pictures, 9 directions and
  // 4 fill methods, so the limit of 64 below leaves room for four full states before the cache is
  // emptied as a whole.
  if (auto It = FPreviews.find(Key); It != FPreviews.end()) return It->second;
  // Keys of earlier values are of no further use once the effect changed.
  if (FPreviews.size() >= 64) FPreviews.clear();
  ++FPreviewRenders;
  const std::unique_ptr<TBitmap32> Picture = RenderGradientPreview(*Gr, [Direction, Item](TdtpGradientEffect &Copy) {
    if (Direction)
      Copy.SetDirection(Item);
    else
      Copy.SetFillMethod(Item);
  });
  // The copy gives the image pixels of its own, so it can outlive Picture, which is destroyed when
  // this method returns. A null result is cached too and is not tried again for the same key.
  QImage Result = Picture ? Picture->AsQImage().copy() : QImage();
  FPreviews.emplace(Key, Result);
  return Result;
}

void TfrGradientInlay::LoadPresetThumbnail(const QString &ThumbnailFile) {
  auto *Gr = dynamic_cast<TdtpGradientEffect *>(Effect());
  if (!Gr) return;
  TdtpEffectShape *Shape = Gr->Shape();
  // Opens the undo group that Close ends on every way out, also when loading throws. Close
  // switches refreshing on again as well; without that, an exception would leave the editor
  // ignoring all later refreshes.
  if (Shape) Shape->BeginUndo();
  const TFinally Close([this, Shape] {
    FRefreshEnabled = true;
    if (Shape) Shape->EndUndo();
  });
  Gr->RecordState();
  FRefreshEnabled = false;
  // Both stop lists are emptied first, so stops of the old gradient cannot mix with those of the
  // preset.
  Gr->ColorStops().Clear();
  Gr->AlphaStops().Clear();
  LoadGradientPresetFile(GradientPresetFileName(ThumbnailFile), *Gr);
  // Read after loading, so this is the method the preset asks for. The detour through 3 happens
  // while refreshing is still off; only the return to the preset's method runs with it on.
  const uint8_t Method = Gr->PaletteMethod();
  Gr->SetPaletteMethod(3);
  FRefreshEnabled = true;
  Gr->SetPaletteMethod(Method);
  // Refills the controls from the loaded values with the updating flag set, so that showing them
  // is not taken for an edit.
  SetEffect(Gr);
}

void TfrGradientInlay::SavePreset(const QString &Chosen) {
  auto *Gr = dynamic_cast<TdtpGradientEffect *>(Effect());
  if (!Gr) return;
  // The name may come with or without its extension: "Sky.VSG" and "Sky" both give the base "Sky",
  // from which "Sky.jpg" and "Sky.vsg" are formed.
  QString Base = Chosen;
  if (Base.endsWith(QLatin1String(".vsg"), Qt::CaseInsensitive)) Base.chop(4);
  // From here on, every way out brings the progress to 10 and reads the gallery again, also after
  // an exception, when perhaps only the picture was written.
  const TFinally Done([this] {
    FServices.Progress(7, 1.0f, 10);
    ImageEnMGrad2->Fill(FServices.ProgramFolder() + QStringLiteral("gradients"));
  });
  FServices.Progress(7, 0.3f, 3);
  const std::unique_ptr<TBitmap32> Picture = RenderGradientPreview(*Gr, nullptr);
  FServices.Progress(7, 0.5f, 5);
  SavePreviewOnWhite(*Picture, Base + QStringLiteral(".jpg"));
  FServices.Progress(7, 0.6f, 6);
  auto Preset = CreateXmlDocument(QString());
  Gr->SaveToXml(Preset->Root());
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
  // leaves an existing preset as it was. An error in the write below makes commit fail, so
  // checking commit covers both.
  QSaveFile File(Base + QStringLiteral(".vsg"));
  if (!File.open(QIODevice::WriteOnly)) throw EInvalidFile(QStringLiteral("Cannot create file ") + File.fileName());
  File.write(Preset->WriteToString());
  if (!File.commit()) throw EInvalidFile(QStringLiteral("Cannot create file ") + File.fileName());
  FServices.Progress(7, 0.9f, 9);
}

// ---------------------------------------------------------------------------------------

TfrTextureInlay::TfrTextureInlay(TPanelServices &S, QWidget *P) : TfrInlay(S, P) {
  setObjectName(QStringLiteral("frtextureinlay"));
  pnlEffectName->setText(tr("Texture"));
  auto *Form = new QFormLayout(Content);
  ReplaceRows(*this, Form, cbbSource);
  using T = TdtpTextureEffect;
  // Left empty here; UpdateControls fills it with the group folders at the first refill.
  sComboBox1 = new QComboBox(Content);
  sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
  Form->addRow(tr("Load texture :"), sComboBox1);
  ImageEnMTexture2 = ThumbnailView(Content, "ImageEnMTexture2");
  Form->addRow(ImageEnMTexture2);
  btnChange = new QPushButton(tr("Other location"), Content);
  btnChange->setObjectName(QStringLiteral("btnChange"));
  sBitBtn1 = new QPushButton(Content);
  sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
  // A picture button: the textures of the template browser.
  sBitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  sBitBtn1->setToolTip(tr("Browse textures"));
  auto *Buttons = new QHBoxLayout;
  Buttons->addWidget(sBitBtn1);
  Buttons->addWidget(btnChange);
  Form->addRow(Buttons);

  auto *Tiled = new QCheckBox(tr("Tiled"), Content);
  Tiled->setObjectName(QStringLiteral("chbTiled"));
  TEffectRow Row;
  Row.Control = Tiled;
  Row.Accepts = [](const TdtpEffect &E) { return dynamic_cast<const T *>(&E) != nullptr; };
  Row.Get = [](const TdtpEffect &E) { return static_cast<const T &>(E).Tiled() ? 1 : 0; };
  Row.Set = [](TdtpEffect &E, double V) { static_cast<T &>(E).SetTiled(V != 0); };
  Row.Undo = TBindUndo::buEffectState;
  Form->addRow(Tiled);
  // Copied before the row is moved away on the next line, since a moved-from row cannot be relied
  // on to still hold it. The offset and DPI rows share this check.
  const auto Accepts = Row.Accepts;
  Binding().Add(std::move(Row));
  // Gathers the controls that matter only for a tiled texture. The Show row below takes a copy of
  // the list, so a control must be added before that point.
  std::vector<QWidget *> TiledOnly;
  auto Offset = [&](const char *Name, const QString &Caption, float (T::*Get)() const, void (T::*Set)(float)) {
    auto *E = new TsDecimalSpinEdit(Content);
    E->setObjectName(QString::fromLatin1(Name));
    E->setRange(-1e9, 1e9);
    E->SetDisplayDecimals(2);
    TEffectRow R;
    R.Control = E;
    R.Accepts = Accepts;
    // Get and Set are captured by value: the row outlives this constructor, while the helper
    // around it captures by reference and is used only here.
    R.Get = [Get](const TdtpEffect &X) { return (static_cast<const T &>(X).*Get)(); };
    R.Set = [Set](TdtpEffect &X, double V) { (static_cast<T &>(X).*Set)(float(V)); };
    R.Undo = TBindUndo::buEffectState;
    Binding().Add(std::move(R));
    Form->addRow(Caption, E);
    TiledOnly.push_back(E);
    // The label is found only after addRow has placed the edit. It is listed as well so that it
    // hides together with its edit.
    TiledOnly.push_back(Form->labelForField(E));
  };
  Offset("edOffsetX", tr("Offset X"), &T::OffsetX, &T::SetOffsetX);
  Offset("edOffsetY", tr("Offset Y"), &T::OffsetY, &T::SetOffsetY);
  auto *Dpi = new QLineEdit(Content);
  Dpi->setObjectName(QStringLiteral("edTextureDpi"));
  Form->addRow(tr("Texture DPI"), Dpi);
  TiledOnly.push_back(Dpi);
  TiledOnly.push_back(Form->labelForField(Dpi));
  // The DPI shows RenderDpm x 25.4; an entry takes positive numbers only.
  connect(Dpi, &QLineEdit::editingFinished, this, [this, Dpi] {
    auto *X = dynamic_cast<T *>(Effect());
    bool Ok = false;
    // Read in the widget's locale, so a decimal comma is understood where the language uses one.
    const double V = locale().toDouble(Dpi->text(), &Ok);
    // The form !(V > 0) turns down NaN along with zero and negative numbers. A refused entry
    // returns before RecordState and so leaves no undo record.
    if (!X || Updating() || !Ok || !(V > 0) || !std::isfinite(V)) return;
    X->RecordState();
    // 300 dots per inch become 300 / 25.4 = 11.81 dots per mm.
    X->SetRenderDpm(float(V / 25.4));
  });
  // The tiled-only controls and the DPI text follow the effect at each refill.
  TEffectRow Show;
  // This row only shows: it has no Set, as entries go through the editingFinished handler above,
  // and its work is done in Prepare.
  Show.Control = Dpi;
  Show.Accepts = Accepts;
  Show.Get = [](const TdtpEffect &E) { return static_cast<const T &>(E).RenderDpm(); };
  Show.Prepare = [TiledOnly, Dpi](TEffectRow &, const TdtpEffect &E) {
    const auto &X = static_cast<const T &>(E);
    for (QWidget *W : TiledOnly)
      if (W) W->setVisible(X.Tiled());
    // Rounded to whole numbers, so a stored 11.8 gives 299.72 and shows as 300.
    Dpi->setText(QString::number(std::nearbyint(X.RenderDpm() * 25.4)));
  };
  Binding().Add(std::move(Show));

  connect(sComboBox1, &QComboBox::currentTextChanged, this, [this](const QString &Group) {
    // A group whose folder does not exist leaves the thumbnails as they were.
    const QString Folder = FServices.ProgramFolder() + QStringLiteral("textures/") + Group;
    if (QDir(Folder).exists()) ImageEnMTexture2->Fill(Folder);
  });
  // The thumbnail list, the file dialog and the template browser all end in LoadTexture, which is
  // why the check for an empty name is there and not at the callers.
  connect(ImageEnMTexture2, &QListWidget::itemClicked, this,
          [this](QListWidgetItem *Item) { LoadTexture(Item->data(Qt::UserRole).toString()); });
  connect(btnChange, &QPushButton::clicked, this, [this] { LoadTexture(FServices.OpenPicture(this, QString())); });
  connect(sBitBtn1, &QPushButton::clicked, this,
          [this] { LoadTexture(FServices.BrowseTemplates(this, QStringLiteral("textury"))); });
}

void TfrTextureInlay::LoadTexture(const QString &File) {
  auto *X = dynamic_cast<TdtpTextureEffect *>(Effect());
  // An empty name or a file that does not exist leaves the effect untouched, without an undo
  // record.
  if (!X || File.isEmpty() || !QFileInfo::exists(File)) return;
  // Comes before the loading, so that the record holds the old texture.
  X->RecordState();
  X->Texture().LoadFromFile(File, 0, 0, 0);
  X->Update();
}

void TfrTextureInlay::UpdateControls() {
  if (sComboBox1->count() == 0) {
    // The first item added to an empty combo box becomes current and would fire
    // currentTextChanged. Blocked here, because the thumbnails are filled below, after their
    // background is set.
    const QSignalBlocker Block(sComboBox1);
    sComboBox1->addItems(QDir(FServices.ProgramFolder() + QStringLiteral("textures"))
                             .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
  }
  ImageEnMTexture2->SetBackground(FServices.SkinBackgroundColor());
  // Needed for the first group, whose selection was made with signals blocked. Later groups are
  // filled by the currentTextChanged handler.
  if (ImageEnMTexture2->count() == 0 && !sComboBox1->currentText().isEmpty())
    ImageEnMTexture2->Fill(FServices.ProgramFolder() + QStringLiteral("textures/") + sComboBox1->currentText());
  TfrInlay::UpdateControls();
}
