// The insert commands' set-up of each new shape, the backgrounds, and object files written
// and read back, damaged ones included.

#include "app/editing/documentevents.h"
#include "app/editing/insertcommands.h"
#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropservices.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "engine/text/projectivetext.h"
#include "engine/text/textshape.h"
#include "engine/text/transformtext.h"
#include "panels/shapedefaults.h"
#include "platform/core/exception.h"
#include "platform/xml/packedxml.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the insert commands against a real document while a fake host answers the dialogs and
// message boxes. The fixture builds the commands over one document, one host and one edit state; a
// test first sets the host's answers, then calls a command, and at last reads the document's
// shapes or pending shape, its undo steps and what the host wrote down. A command that waits for
// placing leaves its shape pending, so the tests end that insertion before they start another. The
// files written by the tests lie in a temporary directory that goes with the fixture.
class TFakePictureDialog : public TdtpPictureOpenDialog {
public:
  // The list of folders belongs to the host. A dialog lives only for one command, so what it is
  // told must be kept outside it for a test to read later.
  explicit TFakePictureDialog(QString File, QStringList *Folders) : FFile(std::move(File)), FFolders(Folders) {}
  void SetInitialDir(const QString &Folder) override { *FFolders << Folder; }
  // An empty file name plays the user who cancels.
  bool Execute() override { return !FFile.isEmpty(); }
  QString GetFileName() const override { return FFile; }

private:
  QString FFile;
  QStringList *FFolders;
};

class TFakeInsertHost : public TInsertHost {
public:
  // The picture's name is copied into the dialog here, so a test must set Picture before it calls
  // the command.
  std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() override {
    return std::make_unique<TFakePictureDialog>(Picture, &DialogFolders);
  }
  QString ChooseObjectSaveName(const QString &Folder) override {
    SaveFolder = Folder;
    return SaveName;
  }
  QString ChooseObjectFile(const QStringList &) override { return OpenName; }
  void ShapeInsertClosed(TdtpShape *Shape) override { Inserted = Shape; }
  void SaveProgress(float Fraction, int) override { LastProgress = Fraction; }
  int FirstDay() override { return 1; }
  // Text and buttons are appended together, so the same index in both lists means the same box.
  int Message(const QString &Text, TMsgDlgType, TMsgDlgButtons Buttons) override {
    Messages.append(Text);
    MessageButtons.append(Buttons);
    return mrOk;
  }
  QStringList Messages;
  QList<TMsgDlgButtons> MessageButtons;
  QString Picture, SaveName, OpenName, SaveFolder;
  QStringList DialogFolders;
  // Not owned: the shape belongs to the document. It stays null as long as no insertion is
  // reported closed.
  TdtpShape *Inserted = nullptr;
  // Lies outside the fractions from 0 to 1, so a save that reports no progress can't pass for one
  // that reached 1.
  float LastProgress = -1;
};

class InsertCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.SetUndoEnabled(true);
    // The background test expects exactly this page size back as the background's rectangle.
    Doc.Pages(0)->SetPageWidth(200);
    Doc.Pages(0)->SetPageHeight(100);
  }
  QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
  QTemporaryDir Dir;
  TdtpDocument Doc;
  TFakeInsertHost Host;
  TEditState State;
  // Must stay the last member. Members are built in the order of declaration, and this one needs
  // the directory, the document, the host and the state already there; it is also the first to be
  // destroyed.
  TInsertCommands Insert{Doc, Host, State, Dir.filePath(QStringLiteral("program/")),
                         Dir.filePath(QStringLiteral("settings/"))};
};

// Each row is tried twice: NewShape shows the shape as it is set up, then Execute shows that the
// same action leaves a shape of that class pending in the document.
TEST_F(InsertCommandsTest, EachCommandSetsUpItsShape) {
  bool applied = false;
  // Sets the bit 0x080 that the "Calendar H" row expects to be clear. The row passes only if the
  // command applies the defaults first and its own options after them; in the other order the bit
  // would survive. The cast is unchecked, so the hook must be given a calendar list.
  Insert.Defaults.ApplyCalendarListDefaults = [&applied](TdtpShape &S) {
    applied = true;
    auto &list = static_cast<TdtpCalendarListShape &>(S);
    list.SetShowOptions(uint16_t(list.GetShowOptions() | 0x080));
  };
  // An empty Name means that the name is not checked, not that the shape has none. Draw is the
  // value NewShape should hand back through its second argument.
  const struct {
    const char *Action, *Class, *Name;
    bool Draw;
  } cases[] = {
      {"acShapeAddPolygonText", "TdtpCurvedText", "Text", false},
      {"acShapeAddCurvedText", "TdtpCurvedText", "", false},
      {"acShapeAddWavyText", "TdtpWavyText", "Text", false},
      {"acShapeAddProjectiveText", "TdtpProjectiveText", "", false},
      {"acShapeAddText", "TdtpTextShape", "Text", false},
      {"acShapeAddMemo", "TdtpPolygonMemo", "", false},
      {"acShapeAddLine", "TdtpLineShape", "", true},
      {"acShapeAddPolyline", "TdtpPolygonShape", "", false},
      {"acShapeAddFreehand", "TdtpFreehandShape", "", false},
      {"acShapeAddEllipse", "TdtpEllipseShape", "", true},
      {"acShapeAddRectangle", "TdtpRectangleShape", "", true},
      {"acShapeAddTriangle", "TdtpTriangleShape", "", true},
      {"acShapeAddRoundRect", "TdtpRoundRectShape", "", true},
      {"acShapeAddStar", "TdtpStarShape", "", true},
      {"acShapeAddCalendar", "TdtpCalendarListShape", "Calendar V", false},
      {"acShapeAddCalendarH", "TdtpCalendarListShape", "Calendar H", false},
      {"acShapeAddCalendarSQ", "TdtpCalendarShape", "Calendar SQ", true},
  };
  for (const auto &c : cases) {
    const QString a = QString::fromLatin1(c.Action);
    // Starts as the opposite of what is expected, so a command that leaves the flag untouched
    // fails. For acShapeAddLine it goes in false and must come out true.
    bool draw = !c.Draw;
    std::unique_ptr<TdtpShape> made = Insert.NewShape(a, draw);
    const TdtpShape *s = made.get();
    ASSERT_TRUE(s) << c.Action;
    EXPECT_EQ(draw, c.Draw) << c.Action;
    EXPECT_EQ(s->ClassName(), QString::fromLatin1(c.Class)) << c.Action;
    if (*c.Name) {
      EXPECT_EQ(s->GetName(), QString::fromLatin1(c.Name)) << c.Action;
    }
    if (a == QStringLiteral("acShapeAddCurvedText")) {
      EXPECT_FLOAT_EQ(static_cast<const TdtpCurvedText *>(s)->CurveAngle(), 10);
    }
    if (a == QStringLiteral("acShapeAddPolygonText")) {
      EXPECT_EQ(static_cast<const TdtpCurvedText *>(s)->Text(), QStringLiteral("Text tekst Testo"));
    }
    if (a == QStringLiteral("acShapeAddWavyText")) {
      // WaveX() is called on a non-const shape. Casting the const away is well defined here
      // because the object that made owns is not const itself.
      auto *w = const_cast<TdtpWavyText *>(static_cast<const TdtpWavyText *>(s));
      EXPECT_FLOAT_EQ(w->WaveX().WaveLength(), 20);
      EXPECT_FLOAT_EQ(w->WaveX().Amplitude(), 2);
    }
    if (a == QStringLiteral("acShapeAddProjectiveText")) {
      EXPECT_FLOAT_EQ(s->DocWidth(), 90);
      EXPECT_FLOAT_EQ(s->DocHeight(), 20);
    }
    if (a == QStringLiteral("acShapeAddMemo")) {
      EXPECT_EQ(static_cast<const TdtpPolygonMemo *>(s)->Text(), QStringLiteral("memo text Text tekst Testo"));
    }
    if (a == QStringLiteral("acShapeAddFreehand")) {
      // A freehand shape starts in its drawing state and unfilled.
      EXPECT_FALSE(static_cast<const TdtpPolygonShape *>(s)->UseFill());
      EXPECT_TRUE(static_cast<const TdtpFreehandShape *>(s)->Drawing());
    }
    if (a == QStringLiteral("acShapeAddRoundRect")) {
      EXPECT_FLOAT_EQ(static_cast<const TdtpRoundRectShape *>(s)->CornerWidth(), 3);
    }
    if (a == QStringLiteral("acShapeAddStar")) {
      EXPECT_TRUE(s->PreserveAspect());
      EXPECT_FALSE(static_cast<const TdtpPolygonShape *>(s)->UseOutline());
    }
    if (a == QStringLiteral("acShapeAddCalendarH")) {
      auto *list = static_cast<const TdtpCalendarListShape *>(s);
      EXPECT_FALSE(list->GetShowOptions() & 0x080) << "cleared after the defaults set it";
      EXPECT_TRUE(list->GetShowOptions() & 0x200);
      EXPECT_FLOAT_EQ(list->GetCellHeight(), 3);
    }
    if (a == QStringLiteral("acShapeAddCalendar")) {
      EXPECT_TRUE(static_cast<const TdtpCalendarListShape *>(s)->GetShowOptions() & 0x400);
      EXPECT_FLOAT_EQ(static_cast<const TdtpCalendarListShape *>(s)->GetCellHeight(), 4);
    }
    if (a == QStringLiteral("acShapeAddCalendarSQ")) {
      EXPECT_EQ(static_cast<const TdtpCalendarShape *>(s)->FirstDayOfWeek(), dwSunday);
    }
    // Executed, the same shape waits for its placing.
    State.InsertPending = false;
    ASSERT_TRUE(Insert.Execute(a)) << c.Action;
    EXPECT_TRUE(State.InsertPending) << c.Action;
    ASSERT_TRUE(Doc.PendingShape()) << c.Action;
    EXPECT_EQ(Doc.PendingShape()->ClassName(), QString::fromLatin1(c.Class)) << c.Action;
    // Ends the insertion, so that a pending shape seen in the next pass can only come from that
    // pass's own command.
    Doc.EndInsertShape(false);
  }
  EXPECT_TRUE(applied);
  // The star is not the last row: three calendar actions run after it and leave the remembered
  // action alone. Moving another shape's row between the star and the calendars may change the
  // value expected here.
  EXPECT_EQ(Insert.LastShapeAction, QStringLiteral("acShapeAddStar"));
  // Repeats the remembered action. The loop ended its last insertion, so the star found pending is
  // a new one.
  Insert.acShapeExecute();
  ASSERT_TRUE(Doc.PendingShape());
  EXPECT_EQ(Doc.PendingShape()->ClassName(), QStringLiteral("TdtpStarShape"));
  // An unknown action is answered with false, not with an exception.
  EXPECT_FALSE(Insert.Execute(QStringLiteral("acNothing")));
}

TEST_F(InsertCommandsTest, NewShapesStartFromThePanelsLastValues) {
  // The panels' values are shared beyond this fixture, so they are reset at both ends of the test.
  // The checks between are EXPECTs, which go on after a failure and so still reach the second
  // reset.
  ResetShapeDefaults();
  Insert.Defaults = PanelShapeDefaults();
  // Changed after Insert.Defaults was assigned: the shapes made below must show these values, so
  // they are read when a shape is made and not when the hooks are taken.
  PolygonShapeDefaults().LastOutlineStyle = 0;
  PolygonShapeDefaults().LastFillColor = TColor(0x00FF00);
  // The flag NewShape sets is of no interest here and is dropped.
  auto make = [this](const char *Action) {
    bool draw = false;
    return Insert.NewShape(QString::fromLatin1(Action), draw);
  };
  auto text = make("acShapeAddText");
  EXPECT_EQ(static_cast<TdtpTextShape &>(*text).GetFontName(), QStringLiteral("Tahoma"));
  EXPECT_NEAR(static_cast<TdtpTextShape &>(*text).GetFontHeight(), 9.878, 5e-4);
  for (const char *Vector : {"acShapeAddEllipse", "acShapeAddRectangle", "acShapeAddPolyline"}) {
    auto s = make(Vector);
    auto &p = static_cast<TdtpPolygonShape &>(*s);
    // Outline style 0 arrives as a stipple size of 0 with the outline switched on.
    EXPECT_FLOAT_EQ(p.StippleSize(), 0) << Vector;
    EXPECT_EQ(p.FillColor(), TColor(0x00FF00)) << Vector;
    EXPECT_TRUE(p.UseOutline()) << Vector;
  }
  // A line keeps its own values.
  auto line = make("acShapeAddLine");
  auto &l = static_cast<TdtpLineShape &>(*line);
  // Compared with a newly built line instead of fixed numbers, so the check keeps holding if the
  // line's own starting values change.
  EXPECT_FLOAT_EQ(l.StippleSize(), TdtpLineShape().StippleSize());
  EXPECT_EQ(l.FillColor(), TdtpLineShape().FillColor());
  EXPECT_EQ(l.UseOutline(), TdtpLineShape().UseOutline());

  auto h = make("acShapeAddCalendarH");
  auto v = make("acShapeAddCalendar");
  // Both calendars are of one class but get different event fonts: the horizontal one's height is
  // a third of the vertical one's, 2.1167 / 3 = 0.7056.
  EXPECT_NEAR(static_cast<TdtpCalendarListShape &>(*h).GetFontEventHeight(), 0.7056, 1e-4);
  EXPECT_NEAR(static_cast<TdtpCalendarListShape &>(*v).GetFontEventHeight(), 2.1167, 1e-4);
  auto grid = make("acShapeAddCalendarSQ");
  EXPECT_FLOAT_EQ(static_cast<TdtpCalendarShape &>(*grid).GetCellWidth(), 9);
  EXPECT_TRUE(SkipGridCapture());
  ResetShapeDefaults();
}

TEST_F(InsertCommandsTest, ASecondBackgroundReplacesTheFirst) {
  // The ellipse is there first, so finding the background at index 0 shows that it went behind an
  // existing shape and was not just appended.
  auto r = std::make_unique<TdtpEllipseShape>();
  Doc.AddShape(std::move(r));
  Insert.acAddColorBackgroundExecute(false);
  ASSERT_EQ(Doc.GetShapeCount(), 2);
  TdtpShape *first = Doc.Shapes(0);
  EXPECT_EQ(first->GetName(), QStringLiteral("BackGr"));
  EXPECT_FALSE(first->AllowMove());
  EXPECT_EQ(first->GetDocRect(), (TFloatRect{0, 0, 200, 100}));
  EXPECT_EQ(Host.Inserted, first);
  Insert.acAddColorBackgroundExecute(false);
  ASSERT_EQ(Doc.GetShapeCount(), 2) << "at most one background";
  // The count alone would also fit a command that did nothing; the other address shows that a new
  // shape took the place.
  EXPECT_NE(Doc.Shapes(0), first);
  // Replacing takes more than one undo step: after two undos the page holds a background and the
  // ellipse again. Were it a single step, the second Undo would reach back to the first
  // background's own insertion.
  Doc.Undo();
  Doc.Undo();
  ASSERT_EQ(Doc.GetShapeCount(), 2);
  EXPECT_EQ(Doc.Shapes(0)->GetName(), QStringLiteral("BackGr"));
  Insert.acAddColorBackgroundExecute(true);
  EXPECT_EQ(Doc.GetShapeCount(), 2) << "nothing while the editor refreshes";
}

TEST_F(InsertCommandsTest, APictureFollowsItsFolder) {
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  // QImage::save does not create folders, so the folder has to be there before it.
  QDir().mkpath(Path("pictures"));
  ASSERT_TRUE(picture.save(Path("pictures/p.png")));
  Host.Picture = Path("pictures/p.png");
  Insert.acShapeAddBitmapExecute();
  ASSERT_TRUE(Doc.PendingShape());
  EXPECT_EQ(Doc.PendingShape()->ClassName(), QStringLiteral("TdtpCropBitmap"));
  EXPECT_EQ(Doc.PendingShape()->GetName(), QStringLiteral("Photo"));
  Doc.EndInsertShape(false);
  // The folder is kept with its closing slash, and the next dialog is opened on that same text.
  EXPECT_EQ(Insert.ClipartsFolder, Path("pictures/"));
  Insert.acShapeAddBitmapExecute();
  EXPECT_EQ(Host.DialogFolders.last(), Path("pictures/"));
}

// A text named like a picture, chosen for a picture or a background, is said so in a box
// with OK and changes nothing.
TEST_F(InsertCommandsTest, APictureThatCannotBeReadIsSaidSoAndInsertsNothing) {
  QFile text(Path("letter.jpg"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("Dear friend, this is no picture.\n");
  text.close();
  Host.Picture = Path("letter.jpg");
  // Taken before both commands, so that a step recorded by either of them shows.
  const int undo = Doc.UndoCount();
  Insert.acShapeAddBitmapExecute();
  EXPECT_FALSE(Doc.PendingShape());
  Insert.acshapeaddbackgroundExecute(false);
  EXPECT_EQ(Doc.GetShapeCount(), 0);
  EXPECT_EQ(Doc.UndoCount(), undo);
  EXPECT_EQ(Host.Inserted, nullptr);
  // One box for each of the two commands. The ASSERT also guards the index used on the next line.
  ASSERT_EQ(Host.Messages.size(), 2);
  EXPECT_TRUE(Host.Messages[0].contains(Path("letter.jpg")));
  EXPECT_EQ(Host.MessageButtons, (QList<TMsgDlgButtons>{mbOK, mbOK}));
}

TEST_F(InsertCommandsTest, ObjectFilesReadBackAndBadOnesCloseTheGroup) {
  auto star = std::make_unique<TdtpStarShape>();
  star->SetBounds(10, 10, 30, 30);
  star->SetSelected(true);
  Doc.AddShape(std::move(star));
  // Selected again once the document holds it, so the save finds a selection whatever adding did
  // to the first one.
  Doc.Shapes(0)->SetSelected(true);
  Host.SaveName = Path("a.qbw");
  Insert.acSaveShapeToFileExecute();
  // This is only the folder proposed to the user. The object itself goes where SaveName says,
  // beside the settings folder and not in it.
  EXPECT_EQ(Host.SaveFolder, Path("settings/objects/"));
  EXPECT_EQ(Host.LastProgress, 1);
  QFile f(Path("a.qbw"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file starts with a zlib header, so the object is stored compressed. peek leaves the
  // reading position where it was.
  EXPECT_TRUE(IsZlibHeader(f.peek(2)));
  // Saving also writes a preview picture under the object's base name.
  EXPECT_EQ(QImage(Path("a.jpg")).size(), QSize(230, 230));
  // The preview's name leads to the object.
  Insert.InsertObjectFromFile(Path("a.jpg"));
  ASSERT_TRUE(Doc.PendingShape());
  EXPECT_EQ(Doc.PendingShape()->ClassName(), QStringLiteral("TdtpStarShape"));
  EXPECT_FLOAT_EQ(Doc.PendingShape()->DocWidth(), 30);
  EXPECT_FALSE(State.ApplyingFile);
  Doc.EndInsertShape(false);

  // The file is closed when out goes out of scope, so the bytes are on disk before a reader opens
  // it.
  auto write = [this](const char *Name, const QByteArray &Bytes) {
    QFile out(Path(Name));
    out.open(QIODevice::WriteOnly);
    out.write(Bytes);
  };
  const QByteArray plain = "<NowyShape><ClassName>TdtpEllipseShape</ClassName><DocWidth>12</DocWidth></NowyShape>";
  // An object file may also be plain XML, with or without the UTF-8 byte order mark in front.
  for (const QByteArray &bytes : {plain, QByteArray("\xEF\xBB\xBF") + plain}) {
    write("p.qbw", bytes);
    EXPECT_EQ(ReadObjectFile(Path("p.qbw"))->ClassName(), QStringLiteral("TdtpEllipseShape"));
  }
  // Under the root Shape the class name is not taken up, and under NowyShape an unknown one can't
  // be. Both reads give a plain TdtpShape instead of raising.
  write("s.qbw", DeflateZlib("<Shape><ClassName>TdtpEllipseShape</ClassName></Shape>"));
  EXPECT_EQ(ReadObjectFile(Path("s.qbw"))->ClassName(), QStringLiteral("TdtpShape")) << "wrapped: no class name";
  write("u.qbw", DeflateZlib("<NowyShape><ClassName>TdtpNoSuchShape</ClassName></NowyShape>"));
  EXPECT_EQ(ReadObjectFile(Path("u.qbw"))->ClassName(), QStringLiteral("TdtpShape"));

  // Ten bytes keep the zlib header but cut the data short, so the failure comes while unpacking.
  write("bad.qbw", DeflateZlib(plain).left(10));
  Insert.MaxObjectSize = 1 << 20;
  // The limit is 1 << 20 = 1048576 bytes and the blanks alone are 2097152. Such a run packs into a
  // file far below the limit, so it is the unpacked size that has to be held against it.
  write("huge.qbw", DeflateZlib("<NowyShape>" + QByteArray(2 << 20, ' ') + "</NowyShape>"));
  for (const char *name : {"bad.qbw", "huge.qbw"}) {
    EXPECT_THROW(Insert.InsertObjectFromFile(Path(name)), Exception) << name;
    EXPECT_FALSE(State.ApplyingFile) << name;
    // The exception must not leave the undo group open or the flag set, as later edits would then
    // run as part of a file that was never applied.
    EXPECT_EQ(Doc.UndoStack().GroupCount(), 0) << name;
    EXPECT_FALSE(Doc.PendingShape()) << name;
  }
  // A missing file is no error: an exception here would fail the test, and nothing becomes
  // pending.
  Insert.InsertObjectFromFile(Path("missing.qbw"));
  EXPECT_FALSE(Doc.PendingShape());
  EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
}

TEST_F(InsertCommandsTest, TextEffectAndStyleFilesReachTheTargetShapeInOneStep) {
  auto text = std::make_unique<TdtpTextShape>();
  // The document owns the shape from AddShape on. The pointer is read again after Undo, so the
  // test relies on undo restoring this object in place.
  TdtpTextShape *t = text.get();
  Doc.AddShape(std::move(text));
  // The blur and the outline colour 255 are the state that the file must replace and Undo must
  // bring back.
  t->AddEffectByClass(&FindEffectClass(QStringLiteral("TdtpBlurEffect")), true);
  t->SetFontOutlineColor(TColor(255));
  auto write = [this](const char *Name, const QByteArray &Bytes) {
    QFile out(Path(Name));
    // A failed ASSERT leaves only this lambda; the test itself goes on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Bytes);
  };
  // No "FontOutlineColor": the outline turns black.
  write("glow.tfx", "<TekstEfekt><FontOutlineWidth>0.5</FontOutlineWidth><FontUseOutline>true</FontUseOutline>"
                    "<Font><Color>$000000FF</Color></Font><Effect><ClassName>TdtpShadowEffect</ClassName></Effect>"
                    "</TekstEfekt>");
  // No glow.png is ever written. As with object files, the picture's name leads to the file beside
  // it, here glow.tfx.
  Insert.ApplyTextEffectFile(Path("glow.png"));
  EXPECT_EQ(t->EffectCount(), 1) << "nothing selected: the focused shape is no target";
  t->SetSelected(true);
  Doc.SetFocusedShape(t);
  // Empties the stack, so that a count of 0 after one Undo proves that effect, outline and font
  // went in as a single step.
  Doc.ClearUndo();
  Insert.ApplyTextEffectFile(Path("glow.png"));
  // Still one effect: the file's shadow takes the blur's place instead of joining it.
  ASSERT_EQ(t->EffectCount(), 1);
  EXPECT_EQ(t->Effects(0)->ClassName(), QStringLiteral("TdtpShadowEffect"));
  EXPECT_FLOAT_EQ(t->FontOutlineWidth(), 0.5f);
  EXPECT_TRUE(t->FontUseOutline());
  EXPECT_EQ(t->FontOutlineColor().Value, 0u);
  EXPECT_EQ(t->GetFontColor().Value, 0xFFu);
  EXPECT_FALSE(State.ApplyingFile);
  Doc.Undo();
  EXPECT_EQ(Doc.UndoCount(), 0) << "one step";
  ASSERT_EQ(t->EffectCount(), 1);
  EXPECT_EQ(t->Effects(0)->ClassName(), QStringLiteral("TdtpBlurEffect"));
  EXPECT_EQ(t->FontOutlineColor().Value, 255u);

  // A style by shape index; a bad file raises with the flag cleared.
  write("soft.vsl", "<Stylik><Effect><ClassName>TdtpSepiaEffect</ClassName></Effect></Stylik>");
  // The 0 is the text's index on the page. Here too the picture's name stands for the style file
  // of the same base name.
  Insert.ApplyStyleFile(Path("soft.jpg"), 0);
  ASSERT_EQ(t->EffectCount(), 1);
  EXPECT_EQ(t->Effects(0)->ClassName(), QStringLiteral("TdtpSepiaEffect"));
  // Five bytes of the packed data can't be unpacked, so the call must raise and still close its
  // group.
  write("bad.vsl", DeflateZlib("<Stylik>").left(5));
  EXPECT_THROW(Insert.ApplyStyleFile(Path("bad.vsl")), Exception);
  EXPECT_FALSE(State.ApplyingFile);
  EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
}

} // namespace
