// Colour conversions, palette files, the HSV box, the colour panel and dialog, and the
// thumbnail view.

#include "platform/ui/colorconv.h"
#include "platform/ui/colordialogex.h"
#include "platform/ui/colorgrid.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/hsvbox.h"
#include "platform/ui/thumbnailview.h"

#include <gtest/gtest.h>

#include "tests/platform/uitestapp.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {


// A text of fewer than six digits reads as black, while a wrong character among six refuses the
// text. A sign or a leading space counts as wrong too, although general number parsers often
// accept both.
TEST(ColorConv, HexTexts) {
  EXPECT_EQ(TColorToHex(TColor::FromRGB(255, 128, 1)), QStringLiteral("FF8001"));
  struct Case {
    const char *Text;
    std::optional<TColor> Expected;
  } Cases[] = {
      {"FF0000", TColor::FromRGB(255, 0, 0)}, {"00ff80", TColor::FromRGB(0, 255, 128)},
      {"FFFFF", TColor(0)},                  {"", TColor(0)},
      {"GG0000", std::nullopt},              {"+F0000", std::nullopt},
      {" F0000", std::nullopt},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Text);
    EXPECT_EQ(HexToTColor(QString::fromLatin1(K.Text)), K.Expected);
  }
}

TEST(ColorConv, HsvAndCmyk) {
  const THSV Red = RGBToHSV({255, 0, 0});
  EXPECT_EQ(Red.Hue, 0);
  EXPECT_DOUBLE_EQ(Red.Sat, 1);
  EXPECT_DOUBLE_EQ(Red.Val, 1);
  EXPECT_EQ(RGBToHSV({0, 0, 255}).Hue, 240);
  // 60 x (0 - 128) / 255 is about -30.1, and adding 360 gives 329.9. The fraction is cut off, so
  // 329 is expected where rounding would give 330.
  EXPECT_EQ(RGBToHSV({255, 0, 128}).Hue, 329); // a negative hue wraps
  // Saturation 0 is a grey of trunc(V x 2.55).
  EXPECT_EQ(HSVToRGB(200, 0, 0.5), (TRGBTriple{127, 127, 127}));
  EXPECT_EQ(HSVToRGB(360, 1, 1), (TRGBTriple{255, 0, 0}));
  EXPECT_EQ(HSVToRGB(120, 1, 1), (TRGBTriple{0, 255, 0}));
  EXPECT_EQ(RGBTripleToCMYK({255, 128, 0}), (TCMYK{0, 127, 255, 0}));
  EXPECT_EQ(CMYKToRGBTriple({0, 127, 255, 0}), (TRGBTriple{255, 128, 0}));
  // The box's whole-number model goes round for pure colours.
  for (TRGBTriple T : {TRGBTriple{255, 0, 0}, TRGBTriple{0, 255, 0}, TRGBTriple{0, 0, 255}, TRGBTriple{0, 0, 0}}) {
    // Hue has 360 steps, saturation and value 100 each: 3.6 million triples for 16.7 million
    // colours. A round trip therefore cannot hold for every colour and is asked only of pure ones.
    const TBoxHSV H = BoxRGBToHSV(T);
    EXPECT_EQ(BoxHSVToRGB(H.Hue, H.Sat, H.Val), T);
  }
}

TEST(ColorGrid, PaletteFiles) {
  QTemporaryDir Dir;
  auto Write = [&](const QByteArray &Text) {
    QFile F(Dir.filePath(QStringLiteral("p.pal")));
    F.open(QIODevice::WriteOnly);
    F.write(Text);
    F.close();
    return ReadPaletteFile(F.fileName(), 289);
  };
  // The six digits at the start of a line count and what follows them is ignored. A line without a
  // colour, even an empty one, becomes white instead of being skipped, so later lines keep their
  // cells. The last line needs no line end.
  EXPECT_EQ(Write("ff8000 orange\r\nFFBF00H\nnot a colour\n\n0040FF"),
            (QStringList{QStringLiteral("FF8000"), QStringLiteral("FFBF00"), QStringLiteral("FFFFFF"),
                         QStringLiteral("FFFFFF"), QStringLiteral("0040FF")}));
  QByteArray Many;
  for (int i = 0; i < 400; ++i)
    Many += "000000\n";
  EXPECT_EQ(Write(Many).size(), 289); // lines beyond the grid are not read
  EXPECT_TRUE(ReadPaletteFile(Dir.filePath(QStringLiteral("missing.pal")), 289).isEmpty());

  App();
  TsColorGrid Grid(17, 17, QSize(8, 8), 1);
  Grid.SetColors(QStringList(10, QStringLiteral("FF0000")));
  EXPECT_EQ(Grid.CellColor(9), TColor::FromRGB(255, 0, 0));
  EXPECT_EQ(Grid.CellColor(10), TColor(0xFFFFFF)); // cells without a line are white
  // A row holds 17 cells, so cell 18 is the second cell of the second row. With cells of 8 pixels
  // and gaps of 1, also before the first cell, it starts at 1 + 8 + 1 = 10 both ways.
  EXPECT_EQ(Grid.CellAt(Grid.CellRect(18).center()), 18);
  EXPECT_EQ(Grid.CellRect(18).topLeft(), QPoint(10, 10));
}

TEST(HSVBox, PicksAndClamps) {
  App();
  THSVBoxEx Box;
  Box.resize(125, 100); // square 100 wide
  int Changes = 0;
  Box.OnChange = [&](THSVBoxEx *) { ++Changes; };
  Box.SetColor(TColor::FromRGB(255, 0, 0));
  // Pure red reads 99, not 100, for saturation and value, the top of the box's whole-number scale.
  // Setting a colour from code is not reported, hence the zero changes.
  EXPECT_EQ((TBoxHSV{Box.Hue(), Box.Sat(), Box.Val()}), (TBoxHSV{0, 99, 99}));
  EXPECT_EQ(Changes, 0);
  QTest::mousePress(&Box, Qt::LeftButton, {}, QPoint(0, 50));
  EXPECT_EQ(Box.DragMode(), 1);
  EXPECT_EQ(Box.Sat(), 0);
  QTest::mouseMove(&Box, QPoint(50, 300)); // below the bottom edge
  // Picks the same point directly, so the check holds whether or not the simulated move arrives as
  // a drag. The y of 300 is held at the bottom edge, where the value is 0.
  Box.PickAt(QPoint(50, 300), 1);
  EXPECT_EQ(Box.Val(), 0);
  QTest::mouseRelease(&Box, Qt::LeftButton, {}, QPoint(50, 99));
  Box.PickAt(QPoint(120, -10), 2); // top of the hue bar
  EXPECT_EQ(Box.Hue(), 359);
  // The press and the two direct picks each change the colour. The count is a lower bound because
  // the simulated move and release may report as well.
  EXPECT_GE(Changes, 3);
  // The setters clamp and do not wrap: a hue of 400 becomes 359, not 40.
  Box.SetHue(400);
  Box.SetSat(-5);
  EXPECT_EQ(Box.Hue(), 359);
  EXPECT_EQ(Box.Sat(), 0);
  // A box with no room for its square draws and picks nothing.
  Box.resize(20, 0);
  Box.SetBarsDistance(5); // a hidden box redraws on its setters
  Box.PickAt(QPoint(0, 0), 1);
  EXPECT_TRUE(Box.Picture().isNull());
}

TEST(ColorPanel, PartsAgreeAndHexWaitsForSixDigits) {
  App();
  TsColorPanel Panel;
  std::vector<TColor> Seen;
  Panel.OnChange = [&](TsColorPanel *P) { Seen.push_back(P->Color()); };
  // HexToTColor reads a short text as black, so the panel has to hold back until there are six
  // digits; otherwise the colour would turn black while someone is still typing.
  Panel.sEditHex->setText(QStringLiteral("FF00"));
  Panel.sEditHex->setText(QStringLiteral("FF000"));
  EXPECT_TRUE(Seen.empty());
  Panel.sEditHex->setText(QStringLiteral("FF0000"));
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Panel.Color(), TColor::FromRGB(255, 0, 0));
  EXPECT_EQ(Panel.ColorPanel->Color(), TColor::FromRGB(255, 0, 0));
  // Pasted text that is not hexadecimal is refused.
  Panel.sEditHex->setText(QStringLiteral("ZZZZZZ"));
  EXPECT_EQ(Panel.Color(), TColor::FromRGB(255, 0, 0));
  // Keys other than hex digits are dropped.
  Panel.sEditHex->clear();
  QTest::keyClicks(Panel.sEditHex, QStringLiteral("x0g0F"));
  EXPECT_EQ(Panel.sEditHex->text(), QStringLiteral("00F"));
  // A palette cell sets the colour; another colour deselects it.
  Panel.MainPal->SetItemIndex(16);
  // The test calls the grid's handler itself, with the grid as sender, so the result does not
  // depend on SetItemIndex reporting the selection.
  Panel.MainPal->OnChange(Panel.MainPal);
  EXPECT_EQ(Panel.Color(), TColor::FromRGB(255, 0, 0));
  Panel.SetPanelColor(TColor::FromRGB(1, 2, 3));
  EXPECT_EQ(Panel.MainPal->ItemIndex(), -1);
  EXPECT_EQ(Panel.sEditHex->text(), QStringLiteral("010203"));
}

TEST(ColorPanel, ThePickerAlwaysEndsAndEscKeepsTheColour) {
  App();
  TsColorPanel Panel;
  Panel.SetPanelColor(TColor::FromRGB(9, 9, 9));
  int Starts = 0, Ends = 0, Changes = 0;
  Panel.OnPickerStart = [&](TsColorPanel *) { ++Starts; };
  Panel.OnPickerEnd = [&](TsColorPanel *) { ++Ends; };
  Panel.OnChange = [&](TsColorPanel *) { ++Changes; };
  Panel.Pick = [](std::function<void(TColor)> Preview) -> std::optional<TColor> {
    Preview(TColor::FromRGB(50, 60, 70));
    return std::nullopt; // Esc
  };
  Panel.RunPicker();
  // The preview was already reported as a change, so cancelling has to end on the old colour.
  // Going back is not reported, and LastPicked keeps the previewed colour.
  EXPECT_EQ(Panel.Color(), TColor::FromRGB(9, 9, 9));
  EXPECT_EQ(Panel.LastPicked(), TColor::FromRGB(50, 60, 70));
  EXPECT_EQ(Changes, 1); // the preview
  Panel.Pick = [](std::function<void(TColor)>) -> std::optional<TColor> { return TColor::FromRGB(1, 1, 1); };
  Panel.RunPicker();
  EXPECT_EQ(Panel.Color(), TColor::FromRGB(1, 1, 1));
  EXPECT_EQ(Starts, 2);
  EXPECT_EQ(Ends, 2);
}

} // namespace

#include "platform/ui/colordialogex.h"

#include <QComboBox>
#include <QSpinBox>

namespace {

TEST(ColorDialog, EntriesAgree) {
  App();
  TsColorDialogEx Dialog;
  // A folder that does not exist supplies no palette files, so the result does not depend on what
  // is installed on the machine.
  Dialog.PaletteFolder = QStringLiteral("/nonexistent");
  Dialog.Color = TColor::FromRGB(0, 0, 255);
  TsColorDialogFormEx Form(Dialog);
  EXPECT_EQ(Form.sBEdit->value(), 255);
  EXPECT_EQ(Form.sEditHex->text(), QStringLiteral("0000FF"));
  Form.MainPal->SetItemIndex(3);
  Form.sEditHex->setText(QStringLiteral("FF0000"));
  EXPECT_EQ(Form.SelectedColor(), TColor::FromRGB(255, 0, 0));
  EXPECT_EQ((std::vector<int>{Form.sREdit->value(), Form.sGEdit->value(), Form.sBEdit->value(), Form.sHEdit->value(),
                              Form.sSEdit->value(), Form.sVEdit->value()}),
            (std::vector<int>{255, 0, 0, 0, 100, 100}));
  EXPECT_EQ(Form.MainPal->ItemIndex(), -1);
  EXPECT_EQ(Form.ColorPanel->Color(), TColor::FromRGB(255, 0, 0));
  // Saturation 0 is a grey of trunc(V x 2.55).
  Form.sSEdit->setValue(0);
  // 50 x 2.55 is 127.5, cut to 127, which is 7F in hexadecimal.
  Form.sVEdit->setValue(50);
  EXPECT_EQ(Form.SelectedColor(), TColor::FromRGB(127, 127, 127));
  EXPECT_EQ(Form.sEditHex->text(), QStringLiteral("7F7F7F"));
  // The picker's Esc keeps the colour.
  Form.Pick = [] { return std::optional<TColor>(); };
  Form.RunPicker();
  EXPECT_EQ(Form.SelectedColor(), TColor::FromRGB(127, 127, 127));
  Form.Pick = [] { return std::optional<TColor>(TColor::FromRGB(1, 2, 3)); };
  Form.RunPicker();
  EXPECT_EQ(Form.sEditHex->text(), QStringLiteral("010203"));
}

// Selected whole with Ctrl+A (whose key text on X11 is the control character 1), a hex box
// takes the six digits typed over it, in the dialog and in the panel.
TEST(ColorDialog, HexSelectedWholeTakesTheDigitsTypedOverIt) {
  App();
  TsColorDialogEx Dialog;
  Dialog.PaletteFolder = QStringLiteral("/nonexistent");
  Dialog.Color = TColor::FromRGB(0, 0, 255);
  TsColorDialogFormEx Form(Dialog);
  TsColorPanel Panel;
  Panel.SetPanelColor(TColor::FromRGB(0, 0, 255));
  for (QLineEdit *Hex : {Form.sEditHex, Panel.sEditHex}) {
    ASSERT_EQ(Hex->text(), QStringLiteral("0000FF"));
    // The event is built by hand to carry the control character as its text. A filter that drops
    // every key whose text is not a hex digit would swallow this one, and nothing would be
    // selected.
    QKeyEvent SelectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(Hex, &SelectAll);
    EXPECT_EQ(Hex->selectedText(), QStringLiteral("0000FF"));
    // The first digit replaces the whole selection and the other five follow it. If the box
    // counted its six old digits as full without regard to the selection, the typing would be
    // refused.
    QTest::keyClicks(Hex, QStringLiteral("00FF00"));
    EXPECT_EQ(Hex->text(), QStringLiteral("00FF00"));
  }
  EXPECT_EQ(Form.SelectedColor(), TColor::FromRGB(0, 255, 0));
  EXPECT_EQ(Panel.Color(), TColor::FromRGB(0, 255, 0));
}

// The hidden CMYK edits show every colour in percent and their entry turns back into RGB;
// ink and black together never wrap a channel round.
TEST(ColorDialog, CmykEditsFollowAndSetTheColour) {
  App();
  TsColorDialogEx Dialog;
  Dialog.PaletteFolder = QStringLiteral("/nonexistent");
  Dialog.Color = TColor::FromRGB(255, 128, 0);
  TsColorDialogFormEx Form(Dialog);
  auto Cmyk = [&Form] {
    return std::vector<int>{Form.sCEdit->value(), Form.sMEdit->value(), Form.sYEdit->value(), Form.sKEdit->value()};
  };
  // The form is never shown, so isVisible would be false for every child. isVisibleTo tells
  // whether the edit would appear once the form does.
  EXPECT_FALSE(Form.sCEdit->isVisibleTo(&Form));
  // Magenta is 255 - 128 = 127 of 255, or 49.8 percent, shown rounded as 50. For 404040 below,
  // black is 255 - 64 = 191, or 74.9 percent, shown as 75.
  EXPECT_EQ(Cmyk(), (std::vector<int>{0, 50, 100, 0}));
  Form.sEditHex->setText(QStringLiteral("404040"));
  EXPECT_EQ(Cmyk(), (std::vector<int>{0, 0, 0, 75}));
  struct TCase {
    QSpinBox *Edit;
    int Percent;
    TColor Expected;
  };
  // The order matters, as each case starts from the edits the one before it left. In the last,
  // black of 60 percent takes 153 from each channel: blue falls from 255 to 102, while red at 0
  // and green at 127 stop at 0 instead of wrapping.
  const TCase Cases[] = {
      {Form.sKEdit, 0, TColor::FromRGB(255, 255, 255)},
      {Form.sCEdit, 100, TColor::FromRGB(0, 255, 255)},
      {Form.sMEdit, 50, TColor::FromRGB(0, 127, 255)},
      {Form.sKEdit, 60, TColor::FromRGB(0, 0, 102)},
  };
  for (const TCase &C : Cases) {
    // Only the edit being set may change within the CMYK group. Worked out again from the last
    // colour, (0, 0, 102), the four would read 40, 40, 0, 60 instead of the 100, 50, 0, 60 that
    // were entered.
    C.Edit->setValue(C.Percent);
    EXPECT_EQ(Form.SelectedColor(), C.Expected) << C.Edit->objectName().toStdString() << " " << C.Percent;
    EXPECT_EQ(Form.sEditHex->text(), TColorToHex(C.Expected));
  }
  // The group being typed in keeps what was typed.
  EXPECT_EQ(Cmyk(), (std::vector<int>{100, 50, 0, 60}));
}

// Help shows only with cdShowHelp and a way to open help, and opens the dialog's topic.
TEST(ColorDialog, HelpOpensTheTopic) {
  App();
  TsColorDialogEx Dialog;
  Dialog.PaletteFolder = QStringLiteral("/nonexistent");
  Dialog.HelpContext = 42;
  std::vector<int> Opened;
  const std::tuple<uint8_t, bool, bool> Cases[] = {
      {cdFullOpen, true, false}, {cdShowHelp, false, false}, {cdShowHelp, true, true}};
  for (const auto &[Options, Handler, Shown] : Cases) {
    Dialog.Options = Options;
    // Dialog is shared by the cases, so a handler from an earlier one must not carry over into the
    // next.
    Dialog.OnHelp = nullptr;
    if (Handler) Dialog.OnHelp = [&Opened](int Topic) { Opened.push_back(Topic); };
    TsColorDialogFormEx Form(Dialog);
    EXPECT_EQ(Form.sBitBtn5->isVisibleTo(&Form), Shown) << int(Options) << Handler;
    EXPECT_EQ(Form.sBitBtn5->text(), QStringLiteral("&Help"));
    if (Shown) Form.sBitBtn5->click();
  }
  EXPECT_EQ(Opened, std::vector<int>{42});
}

TEST(ColorDialog, PalettesByName) {
  App();
  QTemporaryDir Dir;
  auto Write = [&](const char *Name, int Lines) {
    QFile F(Dir.filePath(QString::fromLatin1(Name)));
    F.open(QIODevice::WriteOnly);
    for (int i = 0; i < Lines; ++i)
      F.write("FF0000\n");
  };
  Write("HuesAndBrightnesses.pal", 289);
  Write("Ten.pal", 10);
  // The name is a global that outlives each form, so it is cleared here and again at the end to
  // keep the tests independent.
  LastPaletteName.clear();
  TsColorDialogEx Dialog;
  Dialog.PaletteFolder = Dir.path();
  {
    TsColorDialogFormEx Form(Dialog);
    EXPECT_EQ(LastPaletteName, QStringLiteral("HuesAndBrightnesses"));
    EXPECT_EQ(Form.scpal->count(), 2);
    EXPECT_EQ(Form.MainPal->CellColor(288), TColor::FromRGB(255, 0, 0));
    Form.scpal->setCurrentIndex(Form.scpal->findText(QStringLiteral("Ten")));
    EXPECT_EQ(LastPaletteName, QStringLiteral("Ten"));
    EXPECT_EQ(Form.MainPal->CellColor(9), TColor::FromRGB(255, 0, 0));
    // Both files hold only red, so a cell left over from the longer palette would show red here.
    // Choosing a shorter palette must turn the rest white.
    EXPECT_EQ(Form.MainPal->CellColor(10), TColor(0xFFFFFF));
  }
  // The next run shows the palette chosen last.
  TsColorDialogFormEx Again(Dialog);
  EXPECT_EQ(Again.scpal->currentText(), QStringLiteral("Ten"));
  LastPaletteName.clear();
}

TEST(ColorDialog, AdditionalPaletteAndDefineColors) {
  App();
  TsColorDialogEx Dialog;
  Dialog.PaletteFolder = QStringLiteral("/nonexistent");
  Dialog.CustomColors = {QStringLiteral("00FF00"), QStringLiteral("FFFFFF")};
  {
    TsColorDialogFormEx Form(Dialog);
    EXPECT_FALSE(Form.AddPal->isVisibleTo(&Form));
    EXPECT_EQ(Form.AddPal->CellColor(0), TColor::FromRGB(0, 255, 0));
    // An empty slot gives no colour, a filled one shows its colour.
    const TColor Start = Form.SelectedColor();
    Form.AddPal->SetItemIndex(1);
    Form.AddPal->OnChange(Form.AddPal);
    EXPECT_EQ(Form.SelectedColor(), Start);
    Form.AddPal->SetItemIndex(0);
    Form.AddPal->OnChange(Form.AddPal);
    EXPECT_EQ(Form.SelectedColor(), TColor::FromRGB(0, 255, 0));
    EXPECT_EQ(Form.sDecEdit->value(), 0x00FF00);
    // A typed colour leaves the slot; adding it fills the first empty slot.
    Form.sEditHex->setText(QStringLiteral("102030"));
    EXPECT_EQ(Form.AddPal->ItemIndex(), -1);
    Form.AddToCustomColors();
    EXPECT_EQ(Form.AddPal->CellText(1), QStringLiteral("102030"));
    EXPECT_EQ(Form.AddPal->CellText(0), QStringLiteral("00FF00"));
  }
  // "Define colors" only where the dialog may open wide; it disables itself once used.
  const std::pair<uint8_t, bool> Cases[] = {
      {cdFullOpen, false}, {0, true}, {cdPreventFullOpen, false}, {cdFullOpen | cdPreventFullOpen, false}};
  for (const auto &[Options, Enabled] : Cases) {
    Dialog.Options = Options;
    TsColorDialogFormEx Form(Dialog);
    EXPECT_EQ(Form.sBitBtnDefine->isEnabled(), Enabled) << int(Options);
    if (Enabled) {
      Form.sBitBtnDefine->click();
      EXPECT_FALSE(Form.sBitBtnDefine->isEnabled());
    }
  }
  // A run ends with the additional palette's colours, cancelled or not.
  QTimer::singleShot(0, [] {
    // Execute blocks in its own event loop. The timer is started beforehand and fires inside that
    // loop, when the form is the active modal widget; this is how the test reaches a form it did
    // not create.
    auto *Form = dynamic_cast<TsColorDialogFormEx *>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    Form->sEditHex->setText(QStringLiteral("ABCDEF"));
    // The slot is selected after the colour is typed, because typing clears the selection. With a
    // slot selected, adding overwrites it even though it is filled; with none selected, as above,
    // the first empty slot is used.
    Form->AddPal->SetItemIndex(0);
    Form->AddToCustomColors();
    Form->reject();
  });
  EXPECT_FALSE(Dialog.Execute(nullptr));
  ASSERT_GE(Dialog.CustomColors.size(), 2);
  EXPECT_EQ(Dialog.CustomColors[0], QStringLiteral("ABCDEF"));
}

TEST(ColorPanel, DoubleClickHandsThePanelsPaletteToTheDialog) {
  App();
  QTemporaryDir Dir;
  auto Write = [&](const char *Name, const char *Line, int Lines) {
    QFile F(Dir.filePath(QString::fromLatin1(Name)));
    F.open(QIODevice::WriteOnly);
    for (int i = 0; i < Lines; ++i) F.write(Line);
  };
  // The two palettes differ in colour and length, so a single cell tells which of them the dialog
  // is showing.
  Write("Ten.pal", "0000FF\n", 10);
  Write("Other.pal", "00FF00\n", 289);
  TsColorDialogEx Dialog;
  Dialog.PaletteFolder = Dir.path();
  TsColorPanel Panel;
  Panel.Dialog = &Dialog;
  int Changes = 0;
  Panel.OnChange = [&](TsColorPanel *) { ++Changes; };
  PanelPaletteName = QStringLiteral("Ten");
  QTimer::singleShot(0, [] {
    auto *Form = dynamic_cast<TsColorDialogFormEx *>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    EXPECT_EQ(Form->MainPal->CellColor(9), TColor::FromRGB(0, 0, 255));
    EXPECT_EQ(Form->MainPal->CellColor(10), TColor(0xFFFFFF));
    EXPECT_TRUE(Form->sBitBtnDefine->isEnabled()) << "the panel's dialog opens narrow";
    Form->scpal->setCurrentIndex(Form->scpal->findText(QStringLiteral("Other")));
    Form->sEditHex->setText(QStringLiteral("123456"));
    Form->accept();
  });
  Panel.EditInDialog();
  EXPECT_EQ(PanelPaletteName, QStringLiteral("Other"));
  EXPECT_EQ(Panel.Color(), TColor::FromRGB(0x12, 0x34, 0x56));
  EXPECT_EQ(Panel.sEditHex->text(), QStringLiteral("123456"));
  EXPECT_EQ(Changes, 2);

  // Cancelled, nothing changes; the panel's palette is the dialog's next main palette.
  QTimer::singleShot(0, [] {
    auto *Form = dynamic_cast<TsColorDialogFormEx *>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    // Cell 288 is the last of the grid and lies beyond the ten lines of the other file, so green
    // here means that the palette accepted in the first run was loaded.
    EXPECT_EQ(Form->MainPal->CellColor(288), TColor::FromRGB(0, 255, 0));
    Form->scpal->setCurrentIndex(Form->scpal->findText(QStringLiteral("Ten")));
    Form->reject();
  });
  Panel.EditInDialog();
  EXPECT_EQ(PanelPaletteName, QStringLiteral("Other"));
  EXPECT_EQ(Changes, 2);
  PanelPaletteName.clear();
  LastPaletteName.clear();
}

// Thumbnails are decoded as they are asked for, at most CacheSize of them kept.
TEST(ThumbnailView, DecodesOnDemandAndKeepsTwenty) {
  App();
  QTemporaryDir Dir;
  for (int i = 0; i < 25; ++i) {
    QImage Picture(80, 40, QImage::Format_RGB32);
    Picture.fill(QColor(i * 10, 0, 0));
    ASSERT_TRUE(Picture.save(Dir.filePath(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')))));
  }
  // The name sorts after the numbered pictures, whose two-digit numbers keep them in numeric
  // order. The unreadable file therefore gets index 25.
  QFile Broken(Dir.filePath(QStringLiteral("zz.jpg")));
  ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
  Broken.write("not a picture");
  Broken.close();

  TThumbnailView View;
  View.Fill(Dir.path());
  ASSERT_EQ(View.count(), 26);
  EXPECT_EQ(View.DecodeCount(), 0);
  EXPECT_EQ(View.item(3)->data(Qt::UserRole).toString(), Dir.filePath(QStringLiteral("p03.png")));
  for (int i = 0; i < 25; ++i) {
    const QImage T = View.Thumbnail(i);
    // 80 x 40 is scaled to fit a square of 36 with its proportions kept: 36 wide and 18 high.
    ASSERT_EQ(T.size(), QSize(36, 18)) << i;
    EXPECT_EQ(T.pixelColor(5, 5).red(), i * 10);
  }
  EXPECT_EQ(View.DecodeCount(), 25);
  EXPECT_EQ(View.CachedCount(), TThumbnailView::CacheSize);
  // Indexes 0 to 24 were asked for in turn. The newest, 24, is still held and costs no decoding; 0
  // was the first to go and has to be decoded again.
  View.Thumbnail(24);
  EXPECT_EQ(View.DecodeCount(), 25);
  View.Thumbnail(0);
  EXPECT_EQ(View.DecodeCount(), 26) << "the oldest was dropped";
  EXPECT_TRUE(View.Thumbnail(25).isNull());
  EXPECT_TRUE(View.Thumbnail(99).isNull());

  View.SetBackground(QColor(10, 20, 30));
  EXPECT_EQ(View.palette().color(QPalette::Base), QColor(10, 20, 30));
  View.Fill(QStringLiteral("/nonexistent"));
  EXPECT_EQ(View.count(), 0);
  EXPECT_EQ(View.CachedCount(), 0);
}

// Pictures of exactly the thumbnail's size (the gradient presets) need no scaling: each cached
// thumbnail still holds its own pixels after the others were decoded, and shows them.
TEST(ThumbnailView, PicturesOfTheThumbnailsOwnSizeKeepTheirPixels) {
  App();
  QTemporaryDir Dir;
  const QColor Colours[] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200), QColor(200, 200, 30)};
  for (int i = 0; i < 4; ++i) {
    QImage Picture(TThumbnailView::ThumbSize, TThumbnailView::ThumbSize, QImage::Format_ARGB32);
    Picture.fill(Colours[i]);
    ASSERT_TRUE(Picture.save(Dir.filePath(QStringLiteral("g%1.png").arg(i))));
  }
  TThumbnailView View;
  View.Fill(Dir.path());
  ASSERT_EQ(View.count(), 4);
  // All four are decoded before any pixel is compared. If a cached image merely pointed into a
  // buffer reused by the next decoding, the early ones would by then show a later picture's
  // colour.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(View.Thumbnail(i).size(), QSize(36, 36));
  EXPECT_EQ(View.DecodeCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const QImage T = View.Thumbnail(i);
    EXPECT_EQ(T.pixelColor(0, 0), Colours[i]) << i;
    EXPECT_EQ(T.pixelColor(35, 35), Colours[i]) << i;
  }
  EXPECT_EQ(View.DecodeCount(), 4) << "all from the cache";
  // As drawn in the view.
  View.resize(400, 120);
  View.show();
  const QImage Shown = View.viewport()->grab().toImage();
  // The item's rectangle is in viewport coordinates, and so is the grabbed picture, so its centre
  // can be used without an offset.
  const QRect Cell = View.visualItemRect(View.item(2));
  EXPECT_EQ(Shown.pixelColor(Cell.center()), Colours[2]);
}

} // namespace
