// Texts typed in place on a document: the line editor, the keys and the mouse of an edited
// text, the caret positions across memo lines, the session's one undo step, the removal of
// an empty text, and input through the document control (keys and the input method).

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/photos/bitmapshape.h"
#include "engine/text/borderpainter.h"
#include "engine/text/lineedit.h"
#include "engine/text/polygontext.h"
#include "engine/text/textshape.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_END = 35, VK_HOME = 36, VK_LEFT = 37,
              VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_DELETE = 46, VK_F2 = 113;
const QString Sans = QStringLiteral("Liberation Sans");
const QString CrLf = QStringLiteral("\r\n");

void Key(TdtpLineEdit &E, int K, bool Shift = false) { E.KeyDown(K, Shift ? Qt::ShiftModifier : Qt::NoModifier); }
void TypeInto(TdtpLineEdit &E, const QString &S) {
  for (QChar c : S) E.KeyPress(c);
}

class TextEditTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "textedit_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterShapeBaseClasses();
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterTextShapeClasses();
    RegisterBitmapShapeClasses();
    TextShapeFonts().GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  }
  // The page at the client origin, 4 pixels per mm.
  void SetUp() override {
    Doc.SetScreenDpm(4);
    Doc.SetViewStyle(1);
  }
  template <class T> T *Add(const QString &Text, float Left = 20, float Top = 20) {
    auto s = std::make_unique<T>();
    s->SetFontName(Sans);
    s->SetFontHeight(10);
    s->SetText(Text);
    s->SetPosition(Left, Top);
    T *p = s.get();
    Doc.SuspendUndo();
    Doc.AddShape(std::move(s));
    Doc.ResumeUndo();
    return p;
  }
  void Press(int K, bool Shift = false) { Doc.KeyDown(K, Shift ? Qt::ShiftModifier : Qt::NoModifier); }
  void Type(const QString &S) {
    for (QChar c : S) Doc.KeyPress(c);
  }
  // Mouse data at a point of a shape (mm of its box).
  static TdtpMouseData At(const TdtpShape &S, float X, float Y, bool Left = true) {
    const TFloatPoint p = S.ShapeToScreen(TFloatPoint{X, Y});
    TdtpMouseData m;
    m.X = int(std::lround(p.X));
    m.Y = int(std::lround(p.Y));
    m.Left = Left;
    return m;
  }
  void Click(const TdtpMouseData &M) {
    Doc.MouseDown(TdtpMouseButton::mbLeft, M);
    TdtpMouseData up = M;
    up.Left = false;
    Doc.MouseUp(TdtpMouseButton::mbLeft, up);
  }

  TdtpDocument Doc;
};

} // namespace

// The editor model alone: deleting, line breaks, Shift selection, clipboard and limits.
TEST_F(TextEditTest, LineEditorKeys) {
  TdtpLineEdit e;
  int changes = 0;
  e.OnChange = [&](TdtpLineEdit *) { ++changes; };
  e.SetText(QStringLiteral("ab") + CrLf + QStringLiteral("cd"));
  EXPECT_EQ(e.Caret(), 6);
  // Backspace right after the line break takes CR and LF; Delete before a CR only the CR.
  e.SetCaret(4);
  Key(e, VK_BACK);
  EXPECT_EQ(e.Text(), QStringLiteral("abcd"));
  EXPECT_EQ(e.Caret(), 2);
  e.SetText(QStringLiteral("ab") + CrLf);
  e.SetCaret(2);
  Key(e, VK_DELETE);
  EXPECT_EQ(e.Text(), QStringLiteral("ab\n"));
  // Nothing before the start or after the end.
  e.SetText(QStringLiteral("xy"));
  e.SetCaret(0);
  Key(e, VK_BACK);
  e.SetCaret(2);
  Key(e, VK_DELETE);
  EXPECT_EQ(e.Text(), QStringLiteral("xy"));
  EXPECT_EQ(e.Caret(), 2);
  // Shift+Right twice from 3 selects 4 and 5; Shift+Left once gives back one.
  e.SetText(QStringLiteral("abcdefgh"));
  e.SetCaret(3);
  Key(e, VK_RIGHT, true);
  Key(e, VK_RIGHT, true);
  EXPECT_EQ(e.SelStart(), 3);
  EXPECT_EQ(e.SelLength(), 2);
  Key(e, VK_LEFT, true);
  EXPECT_EQ(e.SelStart(), 3);
  EXPECT_EQ(e.SelLength(), 1);
  // Left at 1 goes to 0, at 0 it stays; End and Home.
  Key(e, VK_HOME);
  EXPECT_EQ(e.SelLength(), 0);
  Key(e, VK_LEFT);
  EXPECT_EQ(e.Caret(), 0);
  Key(e, VK_END);
  EXPECT_EQ(e.Caret(), 8);
  // Typing replaces the selection; Enter inserts CR LF; upper case and the length limit.
  e.SelectAll();
  TypeInto(e, QStringLiteral("xy"));
  Key(e, VK_RETURN);
  EXPECT_EQ(e.Text(), QStringLiteral("xy") + CrLf);
  e.SetCharCase(1);
  e.SetMaxLength(5);
  TypeInto(e, QStringLiteral("abc"));
  EXPECT_EQ(e.Text(), QStringLiteral("xy\r\nA"));
  EXPECT_EQ(e.Caret(), 5);
  EXPECT_GT(changes, 10);
}

// Cut puts the selection on the clipboard and the caret where the selection began, with the
// caret at either end; paste inserts the clipboard's text; copying nothing keeps it.
TEST_F(TextEditTest, CutCopyPasteThroughTheClipboard) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  for (bool caretAtEnd : {true, false}) {
    SCOPED_TRACE(caretAtEnd);
    TdtpLineEdit e;
    e.SetText(QStringLiteral("Kalender"));
    e.SetCaret(caretAtEnd ? 1 : 5);
    Key(e, caretAtEnd ? VK_RIGHT : VK_LEFT, true);
    for (int i = 0; i < 3; ++i) Key(e, caretAtEnd ? VK_RIGHT : VK_LEFT, true);
    ASSERT_EQ(e.SelStart(), 1);
    ASSERT_EQ(e.SelLength(), 4);
    QChar cut(24);
    e.KeyPress(cut);
    EXPECT_EQ(e.Text(), QStringLiteral("Kder"));
    EXPECT_EQ(e.Caret(), 1);
    EXPECT_EQ(clipboard->text(), QStringLiteral("alen"));
    QChar copy(3), paste(22);
    e.KeyPress(copy); // nothing selected
    EXPECT_EQ(clipboard->text(), QStringLiteral("alen"));
    e.SetCaret(4);
    e.KeyPress(paste);
    EXPECT_EQ(e.Text(), QStringLiteral("Kderalen"));
    EXPECT_EQ(e.Caret(), 8);
  }
}

// A whole editing session on the document: typing replaces the selected text, Escape brings
// the old text back, Tab keeps the new one, and a kept session is one undo step.
TEST_F(TextEditTest, EditingSessionsAndTheirUndoStep) {
  auto *t = Add<TdtpTextShape>(QStringLiteral("Hello"));
  struct Row {
    const char *Case;
    int EndKey;
    QString Expected;
  } rows[] = {{"Escape restores", VK_ESCAPE, QStringLiteral("Hello")}, {"Tab keeps", VK_TAB, QStringLiteral("Wor")},
              {"F2 keeps", VK_F2, QStringLiteral("Wor")}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Case);
    t->SuspendUndo();
    t->SetText(QStringLiteral("Hello"));
    t->ResumeUndo();
    const int undos = Doc.UndoCount();
    Doc.BeginShapeEdit(t);
    ASSERT_TRUE(t->IsEditing());
    ASSERT_NE(t->LineEdit(), nullptr);
    EXPECT_EQ(t->SelLength(), 5); // everything selected at the start
    EXPECT_FALSE(Doc.AllowKeyInput());
    Type(QStringLiteral("Worx"));
    Press(VK_BACK);
    EXPECT_EQ(t->Text(), QStringLiteral("Wor"));
    Press(r.EndKey);
    EXPECT_FALSE(t->IsEditing());
    EXPECT_EQ(t->LineEdit(), nullptr);
    EXPECT_TRUE(Doc.AllowKeyInput());
    EXPECT_EQ(t->Text(), r.Expected);
    if (r.EndKey != VK_ESCAPE) {
      EXPECT_GT(Doc.UndoCount(), undos + 1); // one command per change, in one group
      ASSERT_TRUE(Doc.Undo());
      EXPECT_EQ(t->Text(), QStringLiteral("Hello"));
      EXPECT_EQ(Doc.UndoCount(), undos);
    }
  }
  // Enter ends a single-line edit; both memo classes take it as a line break.
  TdtpTextBaseShape *memos[] = {Add<TdtpMemoShape>(QStringLiteral("ab"), 20, 60),
                                Add<TdtpPolygonMemo>(QStringLiteral("ab"), 20, 100)};
  for (TdtpTextBaseShape *m : memos) {
    SCOPED_TRACE(m->ClassName().toStdString());
    Doc.BeginShapeEdit(m);
    Press(VK_END);
    Press(VK_RETURN);
    Type(QStringLiteral("c"));
    EXPECT_TRUE(m->IsEditing());
    Press(VK_TAB);
    EXPECT_EQ(m->Text(), QStringLiteral("ab") + CrLf + QStringLiteral("c"));
    EXPECT_EQ(m->SpanCount(), 2);
  }
  Doc.BeginShapeEdit(t);
  Press(VK_RETURN);
  EXPECT_FALSE(t->IsEditing());
}

// Up and Down go to the position nearest in x on the neighbouring memo line; Left and Right
// step over the line break; End and Home stay in the line.
TEST_F(TextEditTest, CaretMovesAcrossMemoLines) {
  auto *m = Add<TdtpMemoShape>(QStringLiteral("WWWWWW") + CrLf + QStringLiteral("iiiiiiiiiiii"));
  Doc.BeginShapeEdit(m);
  TdtpLineEdit *e = m->LineEdit();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(m->CharPositions.size(), 21u);
  EXPECT_EQ(m->CharLines[6], 0);
  EXPECT_EQ(m->CharLines[7], -1); // between CR and LF
  EXPECT_EQ(m->CharLines[8], 1);
  EXPECT_GT(m->CharPositions[8].Y, m->CharPositions[0].Y);
  // The nearest in x, from the middle of the second line upwards and back.
  e->SetCaret(14);
  Press(VK_UP);
  const int up = e->Caret();
  ASSERT_GE(up, 0);
  ASSERT_LE(up, 6);
  for (int p = 0; p <= 6; ++p)
    EXPECT_LE(std::fabs(m->CharPositions[size_t(up)].X - m->CharPositions[14].X),
              std::fabs(m->CharPositions[size_t(p)].X - m->CharPositions[14].X));
  Press(VK_UP); // no line above: stays
  EXPECT_EQ(e->Caret(), up);
  Press(VK_DOWN);
  EXPECT_EQ(m->CharLines[size_t(e->Caret())], 1);
  Press(VK_HOME);
  EXPECT_EQ(e->Caret(), 8);
  Press(VK_LEFT);
  EXPECT_EQ(e->Caret(), 6);
  Press(VK_RIGHT);
  EXPECT_EQ(e->Caret(), 8);
  Press(VK_END);
  EXPECT_EQ(e->Caret(), 20);
  // Shift+Up selects back to the first line.
  Press(VK_UP, true);
  EXPECT_LT(e->SelStart(), 7);
  EXPECT_EQ(e->SelStart() + e->SelLength(), 20);
  Press(VK_TAB);
}

// Clicks set the caret through HitChar (clamped into the line hit), a drag selects, a double
// click selects everything, and a click outside ends the edit keeping it.
TEST_F(TextEditTest, MouseSetsTheCaretAndSelects) {
  auto *m = Add<TdtpMemoShape>(QStringLiteral("abcdef") + CrLf + QStringLiteral("ghijkl"));
  m->SetAlignment(2);
  Doc.BeginShapeEdit(m);
  const float h = m->GetLineHeight();
  // Left of a centred second line: its first position; right of the box: its end.
  EXPECT_EQ(m->HitChar(TPoint{At(*m, 0.1f, h * 1.5f).X, At(*m, 0.1f, h * 1.5f).Y}), 8);
  const TdtpMouseData right = At(*m, m->DocWidth() + 0.5f, h * 0.5f);
  EXPECT_EQ(m->HitChar(TPoint{right.X, right.Y}), 6);
  const TdtpMouseData below = At(*m, 1, h * 2 + 5);
  EXPECT_EQ(m->HitChar(TPoint{below.X, below.Y}), -1);
  // A click between the glyphs stays in the edit and places the caret.
  const float x3 = m->CharPositions[3].X;
  Click(At(*m, x3, h * 0.5f));
  ASSERT_TRUE(m->IsEditing());
  EXPECT_EQ(m->SelLength(), 0);
  EXPECT_NEAR(m->CharPositions[size_t(m->CaretIndex())].X, x3, 1.0);
  // Drag to the end of the first line: the first move after the start is ignored.
  const TdtpMouseData from = At(*m, x3, h * 0.5f);
  Doc.MouseDown(TdtpMouseButton::mbLeft, from);
  Doc.MouseMove(At(*m, m->CharPositions[4].X, h * 0.5f));
  Doc.MouseMove(At(*m, m->CharPositions[6].X, h * 0.5f));
  Doc.MouseUp(TdtpMouseButton::mbLeft, At(*m, m->CharPositions[6].X, h * 0.5f, false));
  EXPECT_EQ(m->SelStart() + m->SelLength(), 6);
  EXPECT_GT(m->SelLength(), 0);
  Doc.MouseDoubleClick(At(*m, x3, h * 0.5f));
  EXPECT_EQ(m->SelLength(), 14);
  // Painting the edit: a dotted frame 1 mm outside the box, the hatch of the selection.
  QImage image(600, 400, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter canvas(&image);
    m->PaintHandles(canvas);
  }
  ASSERT_NE(m->BorderPainter(), nullptr);
  ASSERT_EQ(m->BorderPainter()->CornerCount(), 4);
  EXPECT_FLOAT_EQ(m->BorderPainter()->GetCorners(2)->X, m->DocWidth() + 1);
  EXPECT_FLOAT_EQ(m->BorderPainter()->GetCorners(0)->Y, -1);
  EXPECT_GE(m->CurbLeft(), 2);
  const TFloatPoint corner = m->ShapeToScreen(TFloatPoint{-1, -1});
  int framePixels = 0;
  for (int x = int(corner.X); x < int(corner.X) + 20; ++x)
    framePixels += image.pixelColor(x, int(std::lround(corner.Y))) != QColor(Qt::white);
  EXPECT_GT(framePixels, 4);
  EXPECT_LT(framePixels, 16); // dotted
  Click(At(*m, m->DocWidth() + 20, h * 0.5f));
  EXPECT_FALSE(m->IsEditing());
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
}

// A text left empty is removed when it is deselected; one with text stays. A text that may
// not be edited ends its edit at once.
TEST_F(TextEditTest, EmptyTextGoesOnDeselection) {
  auto *keep = Add<TdtpTextShape>(QStringLiteral("stay"), 20, 20);
  auto *t = Add<TdtpTextShape>(QStringLiteral("x"), 20, 60);
  t->SetSelected(true);
  Doc.BeginShapeEdit(t);
  Press(VK_DELETE);
  Press(VK_TAB);
  EXPECT_EQ(t->Text(), QString());
  keep->SetSelected(true);
  keep->SetSelected(false);
  Doc.ClearSelection();
  Doc.ProcessPostedRemovals();
  ASSERT_EQ(Doc.GetShapeCount(), 1);
  EXPECT_EQ(Doc.Shapes(0), keep);

  // A placeholder child shows exactly while the text is empty.
  keep->AddPlaceHolder();
  ASSERT_NE(keep->GetShapes(0), nullptr);
  keep->SetText(QString());
  EXPECT_TRUE(keep->GetShapes(0)->Visible());
  keep->SetText(QStringLiteral("stay"));
  EXPECT_FALSE(keep->GetShapes(0)->Visible());

  keep->SetAllowEdit(false);
  Doc.BeginShapeEdit(keep);
  EXPECT_FALSE(keep->IsEditing());
  EXPECT_EQ(keep->LineEdit(), nullptr);
  EXPECT_EQ(keep->Text(), QStringLiteral("stay"));
}

// No session outlives its page or its document's focus, and none leaves an undo group open.
TEST_F(TextEditTest, SessionsEndWithTheirPageAndFocus) {
  auto *t = Add<TdtpTextShape>(QStringLiteral("one"));
  Doc.BeginShapeEdit(t);
  Type(QStringLiteral("two"));
  Doc.AddPage();
  Doc.SetCurrentPageIndex(1);
  EXPECT_FALSE(t->IsEditing());
  EXPECT_EQ(t->LineEdit(), nullptr);
  EXPECT_EQ(t->Text(), QStringLiteral("two"));
  // The group is closed: the next change is a step of its own.
  const int undos = Doc.UndoCount();
  t->SetText(QStringLiteral("three"));
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(t->Text(), QStringLiteral("two"));
  EXPECT_EQ(Doc.UndoCount(), undos);

  // Undo while typing ends the session and takes it back whole.
  Doc.SetCurrentPageIndex(0);
  Doc.BeginShapeEdit(t);
  Type(QStringLiteral("four"));
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FALSE(t->IsEditing());
  EXPECT_EQ(t->Text(), QStringLiteral("two"));

  // A document freed while a text is edited.
  {
    TdtpDocument doc;
    auto s = std::make_unique<TdtpMemoShape>();
    TdtpMemoShape *m = s.get();
    doc.AddShape(std::move(s));
    doc.BeginShapeEdit(m);
    ASSERT_TRUE(m->IsEditing());
  }
}

// Keys and composed input through the document control: typing, Shift+arrows, Ctrl+X and an
// input-method commit (a dead key and a letter composed into one character), and the end of
// the session when the control loses the focus.
TEST_F(TextEditTest, TypingThroughTheControl) {
  auto *t = Add<TdtpTextShape>(QStringLiteral("old"));
  QWidget window;
  TdtpDocumentControl *control = Doc.CreateControl(&window);
  control->resize(400, 300);
  QLineEdit *other = new QLineEdit(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const bool active = QTest::qWaitForWindowActive(&window);
  control->setFocus();
  Doc.BeginShapeEdit(t);
  EXPECT_TRUE(static_cast<QWidget *>(control)->inputMethodQuery(Qt::ImEnabled).toBool());
  QTest::keyClicks(control, QStringLiteral("Kafe"));
  EXPECT_EQ(t->Text(), QStringLiteral("Kafe"));
  QTest::keyClick(control, Qt::Key_Backspace);
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("\u00e9"));
  QApplication::sendEvent(control, &composed);
  EXPECT_EQ(t->Text(), QStringLiteral("Kaf\u00e9"));
  QTest::keyClick(control, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(control, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(control, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(t->Text(), QStringLiteral("Ka"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("f\u00e9"));
  if (!active) GTEST_SKIP() << "the window cannot be activated here";
  other->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(t->IsEditing());
  EXPECT_EQ(t->Text(), QStringLiteral("Ka"));
  EXPECT_FALSE(static_cast<QWidget *>(control)->inputMethodQuery(Qt::ImEnabled).toBool());
}
