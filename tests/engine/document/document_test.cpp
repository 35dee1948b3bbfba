// The document core: state, pages and their streams, brackets, events, undo through the
// document, selection and arrangement, timers on an injected clock.

#include "engine/document/docservices.h"
#include "engine/document/document.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/lineshape.h"
#include "platform/gfx/bitmap32.h"
#include "engine/pictures/resourcethread.h"
#include "platform/xml/nativexml.h"
#include "tests/engine/shapetestkit.h"

#include <QBuffer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <gtest/gtest.h>

namespace {

// Stands in for the shell and writes down what the document asks of it. Cursors keeps the requests
// in order, so a test can check the latest one with back() or compare the whole list to show that
// no further request was made.
class TFakeShell : public TdtpShellServices {
public:
  void SetScreenCursor(int Cursor) override { Cursors.push_back(Cursor); }
  void ProcessMessages() override { ++Pumps; }
  void SetStatusText(const QString &Text) override { Status = Text; }
  std::vector<int> Cursors;
  int Pumps = 0;
  QString Status;
};

// Each test gets a fresh document with a fake shell and a clock it sets by hand. Shell has to stay
// declared before Doc: members are built in order and destroyed in reverse, so the shell is there
// before the document takes its address and outlives it.
class DocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestShapeClasses();
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterPolygonShapeClasses();
    RegisterLineShapeClasses();
    // The document reads its time from Clock, so a test moves time by assigning to it and needs no
    // sleep.
    Doc.TickCount = [this] { return Clock; };
  }
  // A shape at (Left, Top) of size W x H on the current page, not recorded.
  TdtpShape *Add(float Left, float Top, float W = 10, float H = 10, const char *Name = "") {
    // The setters run while the shape is still outside the document, but AddShape itself leaves an
    // undo step; tests that count steps therefore call ClearUndo afterwards. The raw pointer is
    // taken before the move gives ownership away, and it is good only while the shape exists.
    auto s = std::make_unique<TTestPictureShape>();
    s->SetBounds(Left, Top, W, H);
    s->SetName(QString::fromLatin1(Name));
    TdtpShape *p = s.get();
    Doc.AddShape(std::move(s));
    return p;
  }
  // The shapes from back to front: index 0 is the rearmost and the last index the frontmost.
  std::vector<TdtpShape *> Order() const {
    std::vector<TdtpShape *> o;
    for (int i = 0; i < Doc.GetShapeCount(); ++i)
      o.push_back(Doc.Shapes(i));
    return o;
  }
  QByteArray Stream(const QString &Name) { return Doc.GetStorage()->ReadStream(Name); }
  // Runs Fn and returns the message of the Exception it throws, or an empty string if it throws
  // none. Comparing with QString() thus checks that a call went through. An exception of an
  // unrelated type is not caught here and fails the test.
  template <class TFn> static QString MessageOf(TFn &&Fn) {
    try {
      Fn();
    } catch (const Exception &e) {
      return e.Message();
    }
    return QString();
  }

  uint32_t Clock = 1000;
  TFakeShell Shell;
  TdtpDocument Doc{&Shell};
};

TEST_F(DocumentTest, NewDocument) {
  EXPECT_EQ(Doc.PageCount(), 1);
  EXPECT_EQ(Doc.CurrentPageIndex(), 0);
  EXPECT_FALSE(Doc.Modified());
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_EQ(Doc.PageWidth(), 210.0f);
  EXPECT_EQ(Doc.PageHeight(), 297.0f);
  EXPECT_FLOAT_EQ(Doc.RenderDPI(), 150.0f);
  // The same number of points as BuildSmartHitPoints(1.0f) returns in the SmartHitPoints test
  // below.
  EXPECT_EQ(Doc.SmartHitPointCount(), 21);
  EXPECT_EQ(TdtpDocument::Version(), QStringLiteral("2.92"));
  EXPECT_EQ(Doc.GetCurrentPage()->PageDocument(), &Doc);
  EXPECT_NE(Doc.GetCurrentPage()->OnResize, nullptr); // the current page is attached
}

TEST_F(DocumentTest, PageCountLimits) {
  // Counts from 0 to 25 are accepted. One step outside either end throws and leaves the existing
  // pages as they were.
  EXPECT_EQ(MessageOf([&] { Doc.SetPageCount(26); }), QStringLiteral("Invalid page count"));
  EXPECT_EQ(MessageOf([&] { Doc.SetPageCount(-1); }), QStringLiteral("Invalid page count"));
  EXPECT_EQ(Doc.PageCount(), 1);
  Doc.SetPageCount(25);
  EXPECT_EQ(Doc.PageCount(), 25);
  Doc.SetPageCount(0);
  EXPECT_EQ(Doc.PageCount(), 0);
  // With no pages left the index still reads 0, so only a null GetCurrentPage tells that there is
  // no current page.
  EXPECT_EQ(Doc.CurrentPageIndex(), 0);
  EXPECT_EQ(Doc.GetCurrentPage(), nullptr);
  // A page added now is attached although the index did not change.
  Doc.AddPage();
  EXPECT_NE(Doc.GetCurrentPage()->OnResize, nullptr);

  Doc.SetPageCount(2);
  // A position equal to the page count appends, anything beyond it throws: with two pages 2 is
  // accepted and 3 is not. The inserted page becomes the current one.
  EXPECT_EQ(MessageOf([&] { Doc.InsertPage(3); }), QStringLiteral("Cannot insert a page at that position"));
  Doc.InsertPage(2);
  EXPECT_EQ(Doc.PageCount(), 3);
  EXPECT_EQ(Doc.CurrentPageIndex(), 2);
}

TEST_F(DocumentTest, PageStreamsRenumbered) {
  Doc.SetPageCount(3);
  // Marker bytes go straight into the storage under the page numbers. Finding them later under
  // another number shows that the stored stream itself was moved, not written anew from the page
  // object.
  auto write = [&](const QString &Name, const char *Data) { Doc.GetStorage()->WriteStream(Name, QByteArray(Data)); };
  for (int n = 1; n <= 3; ++n) {
    write(TdtpDocument::PageStreamName(n), QStringLiteral("page%1").arg(n).toLatin1());
    write(TdtpDocument::ThumbStreamName(n), QStringLiteral("thumb%1").arg(n).toLatin1());
  }
  // Page indices count from 0 but stream names from 1. Deleting index 0 drops number 1, so page2
  // moves to 0001 and page3 to 0002, and number 3 has to disappear or a stale stream would stay
  // behind the last page.
  Doc.DeletePage(0);
  EXPECT_EQ(Stream(QStringLiteral("Page0001.xml")), QByteArray("page2"));
  EXPECT_EQ(Stream(QStringLiteral("Page0002.xml")), QByteArray("page3"));
  EXPECT_EQ(Stream(QStringLiteral("Thumb0002.bmp")), QByteArray("thumb3"));
  EXPECT_FALSE(Doc.GetStorage()->StreamExists(QStringLiteral("Page0003.xml")));
  EXPECT_FALSE(Doc.GetStorage()->StreamExists(QStringLiteral("Thumb0003.bmp")));

  // The new page takes number 2 and pushes page3 from 0002 to 0003. Number 2 must then be empty,
  // or the new page would appear to own the bytes of the page that stood there before.
  Doc.InsertPage(1);
  EXPECT_EQ(Stream(QStringLiteral("Page0001.xml")), QByteArray("page2"));
  EXPECT_FALSE(Doc.GetStorage()->StreamExists(QStringLiteral("Page0002.xml")));
  EXPECT_EQ(Stream(QStringLiteral("Page0003.xml")), QByteArray("page3"));
  EXPECT_EQ(Stream(QStringLiteral("Thumb0003.bmp")), QByteArray("thumb3"));
}

// A second thread holds the resource lock while the test thread changes the pages. The change may
// finish only after the lock is free, which the released flag proves.
TEST_F(DocumentTest, PageStreamsAreRenamedOnlyUnderTheResourceLock) {
  struct Row {
    const char *Name;
    std::function<void()> Change;
  };
  const Row rows[] = {{"insert", [&] { Doc.InsertPage(1); }},
                      {"delete", [&] { Doc.DeletePage(0); }},
                      {"extract", [&] { (void)Doc.ExtractPage(0); }},
                      {"move", [&] { Doc.MovePage(0, 2); }}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.Name);
    // Brings the count back to three after the previous row, since an insert leaves four pages and
    // a delete or an extraction two.
    Doc.SetPageCount(3);
    for (int n = 1; n <= 3; ++n)
      Doc.GetStorage()->WriteStream(TdtpDocument::PageStreamName(n), QByteArray("page"));
    // The resource thread's side holds the lock; the page change must wait for it.
    std::atomic<bool> released{false};
    // Signals that the holder really owns the lock. Without it the page change could start first,
    // take the free lock and fail the test for no reason.
    std::promise<void> held;
    std::thread holder([&] {
      LockResources();
      held.set_value();
      // Gives a change that ignores the lock ample time to finish while released is still false.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Set before the unlock: if it came after, the waiting thread could get the lock and read
      // false although it had waited properly.
      released = true;
      UnlockResources();
    });
    held.get_future().wait();
    row.Change();
    // This check must not end the test early, because destroying a thread that has not been joined
    // terminates the program.
    EXPECT_TRUE(released.load());
    holder.join();
  }
}

TEST_F(DocumentTest, CurrentPageAfterDelete) {
  Doc.SetPageCount(3);
  TdtpPage *p1 = Doc.Pages(1), *p2 = Doc.Pages(2);
  Doc.SetCurrentPageIndex(2);
  // Removing a page in front of the current one lowers the index from 2 to 1 while the same page
  // object stays current.
  Doc.DeletePage(0);
  EXPECT_EQ(Doc.CurrentPageIndex(), 1);
  EXPECT_EQ(Doc.GetCurrentPage(), p2);
  Doc.DeletePage(1); // the current last page
  EXPECT_EQ(Doc.GetCurrentPage(), p1);
  EXPECT_NE(p1->OnResize, nullptr);
}

// Deleting the current first page leaves the index at 0 but puts another page there. The steps of
// a page change must depend on the page, not on a changed index, or the new page would stay
// unattached and the focus would point into the deleted one.
TEST_F(DocumentTest, SameIndexDeleteRunsThePageChangeSteps) {
  Doc.SetPageCount(3);
  TdtpShape *s = Add(1, 1);
  Doc.SetFocusedShape(s);
  TdtpPage *next = Doc.Pages(1);
  std::vector<TdtpPage *> changed;
  Doc.OnPageChanged = [&](TdtpDocument *, TdtpPage *P) { changed.push_back(P); };
  int focusEvents = 0;
  Doc.OnFocusShape = [&](TdtpDocument *, TdtpShape *) { ++focusEvents; };
  Doc.DeletePage(0);
  EXPECT_EQ(Doc.CurrentPageIndex(), 0);
  EXPECT_EQ(Doc.GetCurrentPage(), next);
  EXPECT_NE(next->OnResize, nullptr);
  EXPECT_EQ(Doc.GetFocusedShape(), nullptr);
  EXPECT_EQ(changed.back(), next); // the new current page is reported last

  // The caller now owns the page. It has to come out without its resize handler and its document
  // link, while the page that takes its place is attached.
  std::unique_ptr<TdtpPage> out = Doc.ExtractPage(0);
  ASSERT_EQ(out.get(), next);
  EXPECT_EQ(out->OnResize, nullptr); // detached
  EXPECT_NE(Doc.GetCurrentPage()->OnResize, nullptr);
  EXPECT_EQ(out->Document(), nullptr);
}

TEST_F(DocumentTest, DeletingTheLastPagesReportsTheNewCount) {
  // With page 1 current nothing after the deleted pages is left to report them.
  Doc.SetPageCount(3);
  Doc.SetCurrentPageIndex(0);
  std::vector<int> counts;
  // The count is read inside the handler, so it must already be lowered when the event comes. The
  // exact list {2, 1} also demands one event for each deletion.
  Doc.OnPageChanged = [&](TdtpDocument *, TdtpPage *) { counts.push_back(Doc.PageCount()); };
  Doc.DeletePage(2);
  Doc.DeletePage(1);
  EXPECT_EQ(counts, (std::vector<int>{2, 1}));
}

TEST_F(DocumentTest, CopyAndMovePages) {
  Doc.SetPageCount(3);
  for (int i = 0; i < 3; ++i)
    Doc.Pages(i)->SetName(QStringLiteral("p%1").arg(i));
  auto names = [&] {
    QStringList n;
    for (int i = 0; i < Doc.PageCount(); ++i)
      n << Doc.Pages(i)->Name();
    return n.join(QLatin1Char(','));
  };
  Doc.CopyPage(0, 0);
  EXPECT_EQ(names(), QStringLiteral("p0,p0,p1,p2"));
  // The first argument is the source: index 3 of p0,p0,p1,p2 is p2, and its copy goes to the front
  // while the original stays last.
  Doc.CopyPage(3, 0);
  EXPECT_EQ(names(), QStringLiteral("p2,p0,p0,p1,p2"));
  Doc.SetPageCount(0);
  Doc.SetPageCount(3);
  for (int i = 0; i < 3; ++i)
    Doc.Pages(i)->SetName(QStringLiteral("p%1").arg(i));
  TdtpShape *s = nullptr;
  Doc.SetCurrentPageIndex(0);
  s = Add(1, 1);
  const int32_t id = s->ShapeID();
  // A target past the end means the last place, so with three pages 5 has the effect of 2.
  Doc.MovePage(0, 5);
  EXPECT_EQ(names(), QStringLiteral("p1,p2,p0"));
  EXPECT_EQ(Doc.FindShapeByID(id), s); // moved pages keep their shapes' IDs
  // A source that does not exist is ignored without an exception and leaves the order alone.
  Doc.MovePage(7, 0);                  // no such page
  EXPECT_EQ(names(), QStringLiteral("p1,p2,p0"));
}

TEST_F(DocumentTest, BracketMessages) {
  struct Row {
    std::function<void()> Close;
    const char *Message;
  } rows[] = {
      {[&] { Doc.EndUpdate(); }, "EndUpdate called more often than BeginUpdate"},
      {[&] { Doc.EndUndo(); }, "EndUndo called more often than BeginUndo"},
      {[&] { Doc.EndPrinting(); }, "EndPrinting called more often than BeginPrinting"},
  };
  // Each closing call comes without its opening one, so it must throw its own message instead of
  // taking a counter below zero.
  for (const Row &r : rows)
    EXPECT_EQ(MessageOf(r.Close), QString::fromLatin1(r.Message));
  EXPECT_EQ(MessageOf([&] { Doc.ResumeUndo(); }), QStringLiteral("ResumeUndo called more often than SuspendUndo"));
  // The stray calls changed nothing: brackets balance and recording stays on.
  EXPECT_EQ(Doc.UpdateCount(), 0);
  EXPECT_FALSE(Doc.IsPrinting());
  EXPECT_TRUE(Doc.UndoEnabled());
  Doc.BeginUpdate();
  EXPECT_NO_THROW(Doc.EndUpdate());
  Doc.BeginPrinting();
  EXPECT_NO_THROW(Doc.EndPrinting());
  EXPECT_FALSE(Doc.IsPrinting());
  // One bounds change is still one undo step.
  TdtpShape *s = Add(0, 0, 10, 10);
  Doc.ClearUndo();
  s->SetBounds(1, 2, 3, 4);
  s->SetBounds(5, 6, 7, 8);
  // Only the second change is taken back. SetBounds takes width and height while the rectangle
  // holds edges, so (1, 2, 3, 4) reads as left 1, top 2, right 1+3=4, bottom 2+4=6.
  Doc.Undo();
  EXPECT_EQ(s->GetDocRect(), (TFloatRect{1, 2, 4, 6}));
}

TEST_F(DocumentTest, BusyGuards) {
  Doc.BeginBusy();
  EXPECT_EQ(Shell.Cursors.back(), crHourGlass);
  const QString busy = QStringLiteral("Threading error (working already)");
  // These calls must refuse while the document is busy even though nothing is selected here, so
  // the busy check has to come before any test for something to do.
  std::function<void()> guarded[] = {
      [&] { Doc.Undo(); },
      [&] { Doc.Redo(); },
      [&] { Doc.AlignLeft(); },
      [&] { Doc.AlignVertCenter(); },
      [&] { Doc.SendBackward(); },
      [&] { Doc.BringForward(); },
      [&] { Doc.DeleteSelection(); },
  };
  for (auto &f : guarded)
    EXPECT_EQ(MessageOf(f), busy);
  Doc.EndBusy();
  EXPECT_EQ(Shell.Cursors.back(), crDefault);
  EXPECT_EQ(MessageOf([&] { Doc.AlignLeft(); }), QString());
  // The shell's own tool cursors stay.
  Shell.Cursors.clear();
  Doc.SetCursor(1003);
  Doc.BeginBusy();
  Doc.EndBusy();
  // The list holds just the 1003 set by SetCursor: the busy bracket neither showed the hourglass
  // nor put back the default over a tool cursor.
  EXPECT_EQ(Shell.Cursors, std::vector<int>{1003});
}

TEST_F(DocumentTest, PaintingTakesBackTheStartCursorOfAPageLoad) {
  TBitmap32 buffer;
  Doc.SetCursor(1003);
  // The start cursor shown while a page loads gives way to the document's own at the next
  // paint, with or without a page; other screen cursors stay.
  struct Row {
    int Screen;
    QRect Clip;
    bool Page;
    int After;
  };
  const Row rows[] = {{crAppStart, QRect(0, 0, 20, 20), true, 1003},
                      {crAppStart, QRect(0, 0, 20, 20), false, 1003},
                      {crAppStart, QRect(), true, crAppStart}, // nothing to paint
                      {crHourGlass, QRect(0, 0, 20, 20), true, crHourGlass}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Screen << " page " << r.Page);
    // Index 5 names no page of this one-page document, which gives the case without a page.
    Doc.SetCurrentPageIndex(r.Page ? 0 : 5);
    // Changes only what the screen shows. The document's own cursor remains 1003, and that is the
    // one a paint returns to.
    Doc.SetScreenCursor(r.Screen);
    Doc.PaintDocument(buffer, r.Clip);
    EXPECT_EQ(Shell.Cursors.back(), r.After);
  }
}

// Events raised inside an update bracket are held back and merged at its end, whereas those raised
// under a silent update are dropped for good.
TEST_F(DocumentTest, DeferredAndSilentEvents) {
  std::vector<TdtpShape *> shapes;
  for (int i = 0; i < 10; ++i)
    shapes.push_back(Add(float(i), 0));
  int selection = 0, changes = 0;
  std::vector<std::string> order;
  Doc.OnSelectionChanged = [&](TdtpDocument *) { ++selection, order.push_back("selection"); };
  Doc.OnShapeChanged = [&](TdtpDocument *, TdtpShape *S) {
    ++changes;
    order.push_back(S ? "shape" : "shape(nil)");
  };
  Doc.OnFocusShape = [&](TdtpDocument *, TdtpShape *) { order.push_back("focus"); };
  Doc.BeginUpdate();
  for (TdtpShape *s : shapes)
    s->SetSelected(true);
  shapes[0]->SetTag(5);
  Doc.SetFocusedShape(shapes[1]);
  EXPECT_EQ(selection, 0);
  Doc.EndUpdate();
  EXPECT_EQ(selection, 1);
  // Ten selections, a tag and a focus change come out as one event of each kind, in this order.
  // The shape event carries null because it stands for several shapes, so a handler has to accept
  // null.
  EXPECT_EQ(order, (std::vector<std::string>{"shape(nil)", "selection", "focus"}));

  Doc.SetSilentUpdate(true);
  Doc.BeginUpdate();
  Doc.ClearSelection();
  Doc.EndUpdate();
  shapes[0]->SetTag(6);
  // Both counters still have the values from before the silent part: neither the closed bracket
  // nor the later SetTag, made outside any bracket, got through.
  EXPECT_EQ(selection, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(DocumentTest, UndoThroughTheDocument) {
  TdtpShape *s = Add(0, 0, 10, 10);
  Doc.ClearUndo();
  s->SetBounds(1, 2, 3, 4);
  // UndoCount counts commands, not steps. SetBounds changes four values here and records four
  // commands, and the single Undo below takes them all back.
  EXPECT_EQ(Doc.UndoCount(), 4);
  Doc.Undo();
  EXPECT_EQ(s->GetDocRect(), (TFloatRect{0, 0, 10, 10}));
  Doc.Redo();
  EXPECT_EQ(s->GetDocRect(), (TFloatRect{1, 2, 4, 6}));
  EXPECT_EQ(Doc.UpdateCount(), 0);

  // Deleting a page records one command of its own, none for the shapes that go with it.
  Doc.AddPage();
  Doc.SetCurrentPageIndex(1);
  Add(5, 5);
  Add(6, 6);
  const int before = Doc.UndoCount();
  Doc.DeletePage(1);
  EXPECT_EQ(Doc.UndoCount(), before + 1);
  // A suspension left open by the deletion would silently stop all later recording.
  EXPECT_EQ(Doc.UndoStack().SuspendCount(), 0);
}

TEST_F(DocumentTest, PageOperationsUndoAndRedoAsOneStepEach) {
  auto names = [&] {
    QStringList n;
    for (int i = 0; i < Doc.PageCount(); ++i) n << Doc.Pages(i)->Name();
    return n.join(QLatin1Char(','));
  };
  const struct {
    const char *Name;
    std::function<void()> Run;
    const char *After;
  } cases[] = {
      {"add", [&] { Doc.Pages(Doc.AddPage())->SetName(QStringLiteral("new")); }, "p0,p1,p2,new"},
      {"insert", [&] { Doc.InsertPage(1); Doc.Pages(1)->SetName(QStringLiteral("new")); }, "p0,new,p1,p2"},
      {"delete", [&] { Doc.DeletePage(1); }, "p0,p2"},
      {"delete the last", [&] { Doc.DeletePage(2); }, "p0,p1"},
      {"move forward", [&] { Doc.MovePage(0, 2); }, "p1,p2,p0"},
      {"move back", [&] { Doc.MovePage(2, 0); }, "p2,p0,p1"},
      {"copy", [&] { Doc.CopyPage(2, 0); }, "p2,p0,p1,p2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Going through zero pages throws away the pages of the previous case, so each case starts
    // from three new ones.
    Doc.SetPageCount(0);
    Doc.SetPageCount(3);
    for (int i = 0; i < 3; ++i) Doc.Pages(i)->SetName(QStringLiteral("p%1").arg(i));
    Doc.SetCurrentPageIndex(1);
    Doc.ClearUndo();
    // The bracket joins the page operation with the renaming of the new page. Without it one Undo
    // might take back only the name.
    Doc.BeginUndo();
    c.Run();
    Doc.EndUndo();
    EXPECT_EQ(names(), QString::fromLatin1(c.After));
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(names(), QStringLiteral("p0,p1,p2"));
    // Nothing is left after a single Undo, so the whole bracket was one step.
    EXPECT_EQ(Doc.UndoCount(), 0);
    ASSERT_TRUE(Doc.Redo());
    EXPECT_EQ(names(), QString::fromLatin1(c.After));
    // A second undo shows that the redo left a complete step behind, and not merely the right page
    // order.
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(names(), QStringLiteral("p0,p1,p2"));
    EXPECT_NE(Doc.GetCurrentPage(), nullptr);
  }
}

TEST_F(DocumentTest, ARecordedChildStateComesBackOnUndo) {
  auto *shape = static_cast<TTestPictureShape *>(Add(5, 5, 20, 10, "photo"));
  shape->SetPicture(QByteArray("old"));
  const int32_t id = shape->ShapeID();
  Doc.ClearUndo();
  Doc.BeginUndo();
  // Stores the whole child through its page before the changes, so that fields whose setters
  // record nothing can still be taken back.
  Doc.GetCurrentPage()->RecordChildState(shape);
  // Changes that record nothing of their own.
  shape->Level = 7;
  shape->SetPicture(QByteArray("new"));
  Doc.EndUndo();
  ASSERT_TRUE(Doc.Undo());
  // The shape is looked up afresh after the undo and again after the redo, because the restored
  // state may live in a new object and the earlier pointer may no longer be valid. The ID ties the
  // two together.
  auto *back = dynamic_cast<TTestPictureShape *>(Doc.Shapes(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Doc.GetShapeCount(), 1);
  EXPECT_EQ(back->ShapeID(), id);
  EXPECT_EQ(back->Level, 0);
  EXPECT_EQ(back->Picture(), QByteArray("old"));
  ASSERT_TRUE(Doc.Redo());
  auto *again = dynamic_cast<TTestPictureShape *>(Doc.Shapes(0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Doc.GetShapeCount(), 1);
  EXPECT_EQ(again->Level, 7);
  EXPECT_EQ(again->Picture(), QByteArray("new"));
}

TEST_F(DocumentTest, AnUndoneDeleteBringsThePageBackWithItsPicturesAndShapeIDs) {
  Doc.SetPageCount(2);
  Doc.SetCurrentPageIndex(1);
  Doc.Pages(1)->SetName(QStringLiteral("second"));
  auto *photo = static_cast<TTestPictureShape *>(Add(5, 5, 20, 10, "photo"));
  photo->SetPicture(QByteArray("pixels"));
  const int32_t id = photo->ShapeID();
  Doc.ClearUndo();
  // A recorded step on the shape just before its page goes. It can be undone later only if the
  // returned page brings the shape back under the same ID.
  photo->SetLevel(3);
  Doc.DeletePage(1);
  EXPECT_EQ(Doc.PageCount(), 1);

  ASSERT_TRUE(Doc.Undo());
  ASSERT_EQ(Doc.PageCount(), 2);
  TdtpPage *back = Doc.Pages(1);
  EXPECT_EQ(back->Name(), QStringLiteral("second"));
  ASSERT_EQ(back->GetShapeCount(), 1);
  auto *again = dynamic_cast<TTestPictureShape *>(back->GetShapes(0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ShapeID(), id);
  EXPECT_EQ(again->Picture(), QByteArray("pixels"));
  EXPECT_EQ(again->Level, 3);
  // The step before the delete finds its shape again.
  ASSERT_TRUE(Doc.Undo());
  EXPECT_EQ(again->Level, 0);
  // Redo deletes the page once more and leaves no shape records behind.
  ASSERT_TRUE(Doc.Redo());
  // The first Redo repeats the level change and the second the page deletion. RedoCount must then
  // be 0; records for the single shapes would show up as further steps.
  ASSERT_TRUE(Doc.Redo());
  EXPECT_EQ(Doc.PageCount(), 1);
  EXPECT_EQ(Doc.RedoCount(), 0);
  ASSERT_TRUE(Doc.Undo());
  ASSERT_EQ(Doc.PageCount(), 2);
  // Exactly one shape: a second round of undo must not add the photo twice.
  EXPECT_EQ(Doc.Pages(1)->GetShapeCount(), 1);
}

// A change whose setters record nothing, after the whole shape was recorded, undoes and
// redoes as one step with the other commands of that step.
TEST_F(DocumentTest, WholeShapeStateUndoesUnrecordedChanges) {
  auto *s = static_cast<TTestPictureShape *>(Add(0, 0, 10, 10, "A"));
  s->SetSelected(true);
  Doc.ClearUndo();
  Doc.BeginUndo();
  // Has to come before the changes, since it captures the shape as it is at this moment. The later
  // SetBounds belongs to the same step and is undone with it.
  s->RecordState(QStringLiteral("Shape"));
  s->Level = 7; // unrecorded
  s->SetBounds(1, 2, 3, 4);
  Doc.EndUndo();
  Doc.Undo();
  EXPECT_EQ(s->Level, 0);
  EXPECT_EQ(s->GetDocRect(), (TFloatRect{0, 0, 10, 10}));
  EXPECT_EQ(s->GetName(), QStringLiteral("A"));
  EXPECT_TRUE(s->Selected());
  EXPECT_EQ(Doc.Shapes(0), s); // restored in place, not replaced
  Doc.Redo();
  EXPECT_EQ(s->Level, 7);
  EXPECT_EQ(s->GetDocRect(), (TFloatRect{1, 2, 4, 6}));
  Doc.Undo();
  EXPECT_EQ(s->Level, 0);
  EXPECT_EQ(Doc.UndoCount(), 0);
}

// The name record undoes and redoes a rename of a page or a shape, each one step.
TEST_F(DocumentTest, NameStateUndoesARenameOfAPageOrAShape) {
  TdtpShape *shape = Add(0, 0, 10, 10, "A");
  // A page is a shape too, so the same loop can rename both.
  TdtpShape *page = Doc.GetCurrentPage();
  page->SetName(QStringLiteral("P"));
  Doc.ClearUndo();
  for (TdtpShape *s : {page, shape}) {
    const QString old = s->GetName();
    s->RecordState(QStringLiteral("Name"));
    s->SetName(QStringLiteral("new"));
    // One command in all, so SetName added none beside the name record.
    ASSERT_EQ(Doc.UndoCount(), 1) << old.toStdString();
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(s->GetName(), old);
    ASSERT_TRUE(Doc.Redo());
    EXPECT_EQ(s->GetName(), QStringLiteral("new"));
    ASSERT_TRUE(Doc.Undo());
    EXPECT_EQ(s->GetName(), old);
    Doc.ClearUndo();
  }
}

// The whole record of an effect shape brings its effects back once, as new objects, and a
// suspended change inside the step records nothing on undo and redo alike.
TEST_F(DocumentTest, WholeShapeStateOfAnEffectShapeKeepsItsEffects) {
  auto made = std::make_unique<TdtpLineShape>();
  TdtpLineShape *line = made.get();
  Doc.AddShape(std::move(made));
  line->AddEffect(std::make_unique<TdtpEffect>());
  Doc.ClearUndo();
  auto change = [&](float Width, TdtpArrowStyle Style) {
    Doc.BeginUndo();
    line->RecordState(QStringLiteral("Shape"));
    line->SetLineWidth(Width);
    line->Arrows(1)->SetStyle(Style);
    // A suspended change inside the step records nothing, on undo and redo alike.
    line->SuspendUndo();
    // Although this change records nothing, the whole-shape record of the step carries the value
    // along. Alpha goes from 255 to 254 and then to 253, so undoing the second step gives 254 and
    // undoing the first 255.
    line->SetMasterAlpha(line->MasterAlpha() - 1);
    line->ResumeUndo();
    Doc.EndUndo();
  };
  change(4, TdtpArrowStyle::Diamond);
  change(6, TdtpArrowStyle::Oval);
  // Two steps, two commands: the width and arrow setters add none of their own next to the
  // whole-shape record.
  EXPECT_EQ(Doc.UndoCount(), 2);

  Doc.Undo();
  EXPECT_EQ(line->LineWidth(), 4);
  EXPECT_EQ(line->Arrows(1)->Style(), TdtpArrowStyle::Diamond);
  EXPECT_EQ(line->MasterAlpha(), 254);
  // Restoring must replace the effects, not add to them, and the restored effect has to point at
  // this line again.
  ASSERT_EQ(line->EffectCount(), 1);
  EXPECT_EQ(line->Effects(0)->Shape(), line);
  Doc.Undo();
  EXPECT_EQ(line->LineWidth(), 1);
  EXPECT_EQ(line->Arrows(1)->Style(), TdtpArrowStyle::NoArrow);
  EXPECT_EQ(line->MasterAlpha(), 255);
  EXPECT_EQ(Doc.RedoCount(), 2);
  Doc.Redo();
  Doc.Redo();
  EXPECT_EQ(line->LineWidth(), 6);
  EXPECT_EQ(line->Arrows(1)->Style(), TdtpArrowStyle::Oval);
  EXPECT_EQ(line->MasterAlpha(), 253);
  EXPECT_EQ(line->EffectCount(), 1);
  EXPECT_EQ(Doc.UndoCount(), 2);
  EXPECT_EQ(Doc.UpdateCount(), 0);
}

TEST_F(DocumentTest, ZOrderExchangeIsUndoable) {
  TdtpShape *a = Add(0, 0, 10, 10, "A");
  TdtpShape *b = Add(5, 5, 10, 10, "B");
  a->SetSelected(true);
  Doc.BringForward();
  EXPECT_EQ(Order(), (std::vector<TdtpShape *>{b, a}));
  Doc.Undo();
  EXPECT_EQ(Order(), (std::vector<TdtpShape *>{a, b}));
  Doc.Undo(); // the addition of B
  ASSERT_EQ(Doc.GetShapeCount(), 1);
  EXPECT_EQ(Doc.Shapes(0), a);
  Doc.Redo();
  // The two redos bring back first the addition of B and then the exchange. B is checked by name,
  // as the redone addition need not give back the object that b pointed to; A was not removed and
  // keeps its pointer.
  Doc.Redo();
  ASSERT_EQ(Doc.GetShapeCount(), 2);
  EXPECT_EQ(Doc.Shapes(0)->Name(), QStringLiteral("B"));
  EXPECT_EQ(Doc.Shapes(1), a);
}

TEST_F(DocumentTest, SendBackwardAndBringForward) {
  TdtpShape *u = Add(0, 0), *s1 = Add(1, 1), *s2 = Add(2, 2);
  s1->SetSelected(true);
  s2->SetSelected(true);
  // The selected shapes move as a block past the unselected one and keep their order among
  // themselves.
  Doc.SendBackward();
  EXPECT_EQ(Order(), (std::vector<TdtpShape *>{s1, s2, u}));
  const int steps = Doc.UndoCount();
  Doc.BringForward();
  EXPECT_EQ(Order(), (std::vector<TdtpShape *>{u, s1, s2}));
  // Two exchanges are needed: s1,s2,u becomes s1,u,s2 and then u,s1,s2. The second command is
  // marked as continuing the first, so one Undo reverts both.
  EXPECT_EQ(Doc.UndoCount(), steps + 2);
  EXPECT_TRUE(Doc.Undos(steps + 1)->ContinuesGroup); // one step
  Doc.BringForward();                                // the frontmost stays
  EXPECT_EQ(Order(), (std::vector<TdtpShape *>{u, s1, s2}));
  // This takes back the earlier move, which shows that the call with nothing left to move recorded
  // no step.
  Doc.Undo();
  EXPECT_EQ(Order(), (std::vector<TdtpShape *>{s1, s2, u}));
}

TEST_F(DocumentTest, Alignment) {
  struct Row {
    const char *Case;
    void (TdtpDocument::*Align)();
    TFloatPoint A, B; // expected positions of the two shapes
  } rows[] = {
      {"left", &TdtpDocument::AlignLeft, {10, 20}, {10, 60}},
      {"top", &TdtpDocument::AlignTop, {10, 20}, {50, 20}},
      {"right", &TdtpDocument::AlignRight, {60, 20}, {50, 60}},
      {"bottom", &TdtpDocument::AlignBottom, {10, 80}, {50, 60}},
      {"horizontal centre", &TdtpDocument::AlignHorzCenter, {35, 20}, {30, 60}},
      {"vertical centre", &TdtpDocument::AlignVertCenter, {10, 50}, {50, 40}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Case);
    Doc.SetPageCount(0);
    Doc.SetPageCount(1);
    // The shapes span 10 to 20 and 50 to 70 across, 20 to 30 and 60 to 90 down. The right edge is
    // therefore 70, giving lefts 60 and 50, and the bottom 90, giving tops 80 and 60. The centres
    // are 40 across, giving lefts 35 and 30, and 55 down, giving tops 50 and 40.
    TdtpShape *a = Add(10, 20, 10, 10), *b = Add(50, 60, 20, 30);
    a->SetSelected(true);
    b->SetSelected(true);
    Doc.ClearUndo();
    (Doc.*r.Align)();
    EXPECT_EQ((TFloatPoint{a->DocLeft(), a->DocTop()}), r.A);
    EXPECT_EQ((TFloatPoint{b->DocLeft(), b->DocTop()}), r.B);
    EXPECT_EQ(b->DocWidth(), 20.0f);
    Doc.Undo(); // one step
    EXPECT_EQ((TFloatPoint{a->DocLeft(), a->DocTop()}), (TFloatPoint{10, 20}));
    EXPECT_EQ((TFloatPoint{b->DocLeft(), b->DocTop()}), (TFloatPoint{50, 60}));
  }
  // One shape beyond the page's right edge: AlignLeft brings its left edge to the page width.
  Doc.SetPageCount(0);
  Doc.SetPageCount(1);
  TdtpShape *far = Add(250, 10);
  far->SetSelected(true);
  Doc.AlignLeft();
  EXPECT_EQ(far->DocLeft(), 210.0f);
  // Rotated shapes align by their bounding boxes.
  TdtpShape *turned = Add(50, 50, 20, 10);
  turned->SetDocAngle(90);
  far->SetPosition(30, 10);
  far->SetSelected(true);
  turned->SetSelected(true);
  // Worked out before the call, because AlignLeft moves the shapes it is measured from.
  const float left = std::min(30.0f, turned->GetBoundingLeft());
  Doc.AlignLeft();
  EXPECT_FLOAT_EQ(turned->GetBoundingLeft(), left);
  EXPECT_FLOAT_EQ(far->GetBoundingLeft(), left);
  EXPECT_FLOAT_EQ(turned->DocWidth(), 20.0f);
}

TEST_F(DocumentTest, SelectionQueriesAndChanges) {
  TdtpShape *a = Add(0, 0), *b = Add(1, 1), *c = Add(2, 2);
  b->SetVisible(false);
  c->SetAllowSelect(false);
  Doc.SelectAll();
  // SelectAll takes the hidden and the unselectable shape as well, and leaves their flags
  // unchanged. An index past the end gives null.
  EXPECT_EQ(Doc.GetSelectionCount(), 3);
  EXPECT_EQ(Doc.Selection(2), c);
  EXPECT_EQ(Doc.Selection(3), nullptr);
  EXPECT_FALSE(c->AllowSelect());
  c->SetAllowMove(false);
  // One shape that may not move holds back the whole selection. An empty selection counts as
  // movable, so this answer does not tell whether there is anything to move.
  EXPECT_FALSE(Doc.AllowMoveSelection());
  Doc.ClearSelection();
  EXPECT_FALSE(Doc.HasSelection());
  EXPECT_TRUE(Doc.AllowMoveSelection());
  Doc.ToggleSelection(a);
  EXPECT_TRUE(a->Selected());
  EXPECT_EQ(Doc.GetFocusedShape(), a);
  Doc.ToggleSelection(a);
  EXPECT_FALSE(a->Selected());
  // The focused shape counts only while it is on the current page.
  Doc.AddPage();
  Doc.SetCurrentPageIndex(1);
  EXPECT_EQ(Doc.GetFocusedShape(), nullptr);
  EXPECT_EQ(Doc.GetSelectionCount(), 0);
}

TEST_F(DocumentTest, HitTestsAndRubberBand) {
  // 5.9055118 pixels per mm at 100 %.
  TdtpShape *back = Add(10, 10, 20, 20), *front = Add(20, 20, 20, 20);
  TdtpShape *hidden = Add(60, 60, 10, 10), *fixed = Add(80, 80, 10, 10);
  hidden->SetVisible(false);
  fixed->SetAllowSelect(false);
  // Turns page millimetres into pixels at 150 dots per inch: 150 / 25.4 is 5.9055118, so 25 mm is
  // 147.6 and is cut to 147.
  auto px = [](float X, float Y) { return TPoint{int(X * 5.9055118f), int(Y * 5.9055118f)}; };
  struct Row {
    const char *Case;
    TPoint P;
    TdtpShape *Selectable, *Any;
  } rows[] = {
      {"overlap: frontmost", px(25, 25), front, front}, {"back only", px(12, 12), back, back},
      {"hidden", px(65, 65), nullptr, hidden},          {"not selectable", px(85, 85), nullptr, fixed},
      {"nothing", px(150, 150), nullptr, nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Case);
    // Starts from a value that is not expected in any row, so the check of 1 for a hit and 0 for a
    // miss also proves that the call wrote it.
    uint8_t kind = 9;
    EXPECT_EQ(Doc.FindSelectableShapeAt(r.P, kind), r.Selectable);
    EXPECT_EQ(kind, r.Selectable ? 1 : 0);
    EXPECT_EQ(Doc.HitTest(r.P, kind), r.Any);
  }
  uint8_t kind = 0;
  EXPECT_EQ(Doc.FindShapeAt(px(65, 65), kind), hidden);
  Doc.SetReadOnly(true);
  // A read-only document reports no hit even over a visible shape, and kind is reset to 0.
  EXPECT_EQ(Doc.HitTest(px(25, 25), kind), nullptr);
  EXPECT_EQ(kind, 0);
  Doc.SetReadOnly(false);

  // The band touches the back shape only; hidden and unselectable shapes keep their flags.
  hidden->SetAllowSelect(true);
  Doc.SelectAll();
  hidden->SetVisible(false);
  ASSERT_TRUE(fixed->Selected());
  // The band ends at 15, so it reaches the back shape, which starts at 10, but not the front one
  // at 20, which loses its selection. The fixed shape lies outside too, yet stays selected because
  // the band passes over unselectable shapes.
  Doc.SelectInRubberBand(TFloatRect{0, 0, 15, 15});
  EXPECT_TRUE(back->Selected());
  EXPECT_FALSE(front->Selected());
  EXPECT_TRUE(fixed->Selected());
  EXPECT_EQ(Doc.GetFocusedShape(), back);
}

TEST_F(DocumentTest, GroupAndUngroup) {
  // Writes the page as text from back to front, with the children of a group in brackets, so that
  // order and nesting are compared together.
  auto names = [&] {
    QStringList n;
    for (int i = 0; i < Doc.GetShapeCount(); ++i) {
      TdtpShape *s = Doc.Shapes(i);
      if (s->GetShapeCount() == 0) {
        n << s->Name();
        continue;
      }
      QStringList inner;
      for (int k = 0; k < s->GetShapeCount(); ++k)
        inner << s->GetShapes(k)->Name();
      n << QStringLiteral("[%1]").arg(inner.join(QLatin1Char(' ')));
    }
    return n.join(QLatin1Char(','));
  };
  Add(0, 0, 10, 10, "s0");
  TdtpShape *s1 = Add(10, 10, 10, 10, "s1");
  Add(20, 20, 10, 10, "s2");
  TdtpShape *s3 = Add(30, 40, 10, 10, "s3");
  Doc.ClearUndo();
  s1->SetSelected(true);
  s3->SetSelected(true);
  Doc.GroupSelection();
  EXPECT_EQ(names(), QStringLiteral("s0,[s1 s3],s2"));
  TdtpShape *group = Doc.Shapes(1);
  EXPECT_EQ(Doc.GetFocusedShape(), group);
  EXPECT_TRUE(group->Selected());
  // The group spans its members: 10 to 20 in both directions for s1, 30 to 40 across and 40 to 50
  // down for s3.
  EXPECT_EQ(group->GetDocRect(), (TFloatRect{10, 10, 40, 50}));
  EXPECT_EQ(Doc.GetSelectionCount(), 1);

  Doc.UngroupSelection();
  // The members take the group's place in the order, so s3 now lies behind s2. Ungrouping alone
  // does not restore the order before grouping; undoing the grouping does.
  EXPECT_EQ(names(), QStringLiteral("s0,s1,s3,s2"));
  EXPECT_EQ(Doc.Shapes(2)->GetDocRect(), (TFloatRect{30, 40, 40, 50})); // kept its place
  EXPECT_EQ(Doc.GetSelectionCount(), 2);

  Doc.Undo(); // the ungrouping, one step
  EXPECT_EQ(names(), QStringLiteral("s0,[s1 s3],s2"));
  Doc.Undo(); // the grouping, one step
  EXPECT_EQ(names(), QStringLiteral("s0,s1,s2,s3"));
  EXPECT_EQ(Doc.UndoCount(), 0);
  Doc.ClearSelection();
  Doc.GroupSelection(); // nothing without a selection
  EXPECT_EQ(Doc.GetShapeCount(), 4);
}

TEST_F(DocumentTest, DeleteSelectionFrontmostFirst) {
  TdtpShape *a = Add(0, 0, 10, 10, "a");
  TdtpShape *keep = Add(1, 1, 10, 10, "keep");
  Add(2, 2, 10, 10, "c");
  Doc.SelectAll();
  // The shape is still selected, so DeleteSelection has to skip it and not stop at it.
  keep->SetAllowDelete(false);
  std::vector<QString> destroyed;
  Doc.OnShapeDestroy = [&](TdtpDocument *, TdtpShape *S) { destroyed.push_back(S->Name()); };
  Doc.SetFocusedShape(a);
  Doc.DeleteSelection();
  // Deletion runs from the highest index down, so removing a shape does not shift those still to
  // be handled.
  EXPECT_EQ(destroyed, (std::vector<QString>{QStringLiteral("c"), QStringLiteral("a")}));
  EXPECT_EQ(Order(), std::vector<TdtpShape *>{keep});
  EXPECT_EQ(Doc.GetFocusedShape(), nullptr);
}

TEST_F(DocumentTest, ReferencesClearedWithAncestors) {
  // Silent mode suppresses events, but the document must still drop its references, or they would
  // point at destroyed shapes.
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    TdtpShape *group = Add(0, 0);
    auto child = std::make_unique<TTestPictureShape>();
    TdtpShape *inner = child.get();
    group->AddShape(std::move(child));
    // Hot and edit refer to a child and the focus to the group itself, so deleting the group has
    // to clear references to its descendants as well as to it.
    Doc.SetHotShape(inner);
    Doc.SetEditShape(inner);
    Doc.SetFocusedShape(group);
    Doc.SetSilentUpdate(silent);
    Doc.DeleteShape(group->GetIndex());
    Doc.SetSilentUpdate(false);
    EXPECT_EQ(Doc.HotShape(), nullptr);
    EXPECT_EQ(Doc.EditShape(), nullptr);
    EXPECT_EQ(Doc.GetFocusedShape(), nullptr);
  }
}

TEST_F(DocumentTest, PostedRemovalByID) {
  TdtpShape *a = Add(0, 0), *b = Add(1, 1);
  const int32_t idA = a->ShapeID(), idB = b->ShapeID();
  // Removals wait as IDs, not pointers, so a shape that goes in the meantime does no harm. The
  // entry for a finds nothing, b is still removed, and the queue ends empty.
  Doc.PostRemoveShape(idA);
  Doc.PostRemoveShape(idB);
  Doc.DeleteShape(0); // A goes before the removal runs
  Doc.ProcessPostedRemovals();
  EXPECT_EQ(Doc.GetShapeCount(), 0);
  EXPECT_EQ(Doc.PostedRemovalCount(), 0);
  TdtpShape *c = Add(2, 2);
  // With automatic deletion off, a posted request leaves the shape on the page.
  Doc.SetAutoDeleteShape(false);
  Doc.PostRemoveShape(c->ShapeID());
  Doc.ProcessPostedRemovals();
  EXPECT_EQ(Doc.GetShapeCount(), 1);
}

TEST_F(DocumentTest, CompareVersion) {
  struct Row {
    // The document's own version is 2.92. Pages are rewritten for an older creator, while an equal
    // or newer one leaves them alone. Text that is not a number, or no text, counts as old.
    const char *Created;
    bool Rewrite;
  } rows[] = {{"2.92", false}, {"2.91", true}, {"3.00", false}, {"1.5", true}, {"abc", true}, {"", true}};
  for (const Row &r : rows) {
    Doc.SetCreatedWithVersion(QString::fromLatin1(r.Created));
    Doc.CompareVersion();
    EXPECT_EQ(Doc.RewriteAllPages(), r.Rewrite) << r.Created;
  }
}

TEST_F(DocumentTest, ModifiedFlag) {
  TdtpShape *s = Add(0, 0);
  EXPECT_TRUE(Doc.Modified());
  Doc.SetModified(false);
  // Clearing the document's flag clears that of the page too.
  EXPECT_FALSE(Doc.GetCurrentPage()->Modified());
  Clock = 5000;
  s->SetTag(1);
  EXPECT_TRUE(Doc.Modified());
  EXPECT_EQ(Doc.LastChangeTick(), 5000u);
  int docChanges = 0;
  Doc.OnDocumentChanged = [&](TdtpDocument *) { ++docChanges; };
  Doc.SetModified(false);
  // A setting of the document, not of a shape, also marks it modified and raises one document
  // event.
  Doc.SetShowMargins(false);
  EXPECT_EQ(docChanges, 1);
  EXPECT_TRUE(Doc.Modified());
}

// A thumbnail is renewed once the page has been quiet for 2000 ticks. The change at 1000 is one
// tick short at 2999. The tick at 3500 during a drag restarts the wait, so 5400 is too early and
// 5500 is just enough.
TEST_F(DocumentTest, AutomaticThumbnailUpdate) {
  Doc.AddPage();
  Doc.SetAutoPageUpdate(true);
  Clock = 1000;
  Doc.GetCurrentPage()->SetTag(3); // a change at 1000
  ASSERT_TRUE(Doc.GetCurrentPage()->ThumbnailOutOfDate());
  std::vector<TdtpPage *> changed;
  Doc.OnPageChanged = [&](TdtpDocument *, TdtpPage *P) { changed.push_back(P); };
  Clock = 2999;
  Doc.AnimationTick();
  EXPECT_TRUE(Doc.GetCurrentPage()->ThumbnailOutOfDate());
  // A drag keeps pushing the quiet time back.
  Doc.SetInteracting(true);
  Clock = 3500;
  Doc.AnimationTick();
  Doc.SetInteracting(false);
  Clock = 5400;
  Doc.AnimationTick();
  EXPECT_TRUE(changed.empty());
  Clock = 5500;
  Doc.AnimationTick();
  EXPECT_FALSE(Doc.GetCurrentPage()->ThumbnailOutOfDate());
  ASSERT_NE(Doc.GetCurrentPage()->Thumbnail(), nullptr);
  EXPECT_EQ(Doc.GetCurrentPage()->Thumbnail()->size(), QSize(80, 60));
  EXPECT_EQ(changed, std::vector<TdtpPage *>{Doc.GetCurrentPage()});
  EXPECT_GE(Shell.Pumps, 1);
  // A tick started while one runs returns at once.
  int animations = 0;
  Doc.OnAnimate = [&](TdtpDocument *) {
    ++animations;
    // Calls the tick from inside its own handler. Without a guard against re-entry this would
    // recurse without end; with it the handler runs once.
    Doc.AnimationTick();
  };
  Doc.AnimationTick();
  EXPECT_EQ(animations, 1);
}

TEST_F(DocumentTest, SmartHitPoints) {
  // The centre comes first, then the points on the axes from distance 4 inwards to 1, then the
  // four diagonal ones. The comparison covers the order as well as the points.
  const std::vector<TPoint> defaults{{0, 0},  {4, 0},  {-4, 0}, {0, 4},  {0, -4}, {3, 0},  {-3, 0},
                                     {0, 3},  {0, -3}, {2, 0},  {-2, 0}, {0, 2},  {0, -2}, {1, 0},
                                     {-1, 0}, {0, 1},  {0, -1}, {3, 3},  {-3, 3}, {3, -3}, {-3, -3}};
  EXPECT_EQ(BuildSmartHitPoints(1.0f), defaults);
  Doc.SetHitSensitivity(0.2f);
  // A lower sensitivity gives fewer points, with the diagonal ones now at the end from 9 to 12.
  // Asking for index 13 gives (0, 0) instead of failing.
  ASSERT_EQ(Doc.SmartHitPointCount(), 13);
  EXPECT_EQ(Doc.GetSmartHitPoints(9), (TPoint{1, 1}));
  EXPECT_EQ(Doc.GetSmartHitPoints(12), (TPoint{-1, -1}));
  EXPECT_EQ(Doc.GetSmartHitPoints(13), (TPoint{0, 0}));
}

TEST_F(DocumentTest, ProgressPassesItsValuesOn) {
  std::tuple<TdtpProgressType, int, int, float> got{};
  Doc.OnProgress = [&](TdtpDocument *, TdtpProgressType T, int C, int N, float F) { got = {T, C, N, F}; };
  Doc.DoProgress(TdtpProgressType::ptSave, 3, 7, 0.5f);
  EXPECT_EQ(got, std::make_tuple(TdtpProgressType::ptSave, 3, 7, 0.5f));
  EXPECT_EQ(Doc.LastProgressCount(), 3);
  EXPECT_EQ(Doc.LastProgressTotal(), 7);
}

TEST_F(DocumentTest, ClearAndRemoveAllPages) {
  Add(0, 0);
  Doc.GetStorage()->WriteStream(QStringLiteral("Page0001.xml"), QByteArray("x"));
  Doc.SetDefaultPageWidth(100);
  EXPECT_EQ(Doc.PageWidth(), 100.0f); // default pages follow
  Doc.Clear();
  EXPECT_EQ(Doc.PageCount(), 0);
  // Clear sets the index to -1, unlike SetPageCount(0), which leaves it at 0.
  EXPECT_EQ(Doc.CurrentPageIndex(), -1);
  EXPECT_TRUE(Doc.Modified());
  EXPECT_TRUE(Doc.StoreCache());
  // The default width returns from the 100 set above to 210. The undo steps and the stored page
  // stream must go as well, so that nothing of the old document turns up in the next one.
  EXPECT_EQ(Doc.DefaultPageWidth(), 210.0f);
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_FALSE(Doc.GetStorage()->StreamExists(QStringLiteral("Page0001.xml")));
}

} // namespace
