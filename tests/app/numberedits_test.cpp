// Every number edit of every shape panel and effect editor in the main window's edit column: a
// number typed far past its limits, then Enter, takes the limit and shows it.

#include "app/editing/editing.h"
#include "app/editing/pictures.h"
#include "app/window/panelhost.h"
#include "engine/document/document.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/polygonshape.h"
#include "panels/decimalspinedit.h"
#include "panels/framebase.h"
#include "panels/freffect.h"
#include "panels/frinlay.h"
#include "tests/app/panelsteps.h"
#include "tests/app/windowtestkit.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString TypeAndEnter(TsDecimalSpinEdit *Edit, const QString &Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClicks(Edit, Text);
  QTest::keyClick(Edit, Qt::Key_Return);
  QApplication::processEvents();
  return Edit->text();
}

// The edits of Root that take a number; Refill shows the targets' values again. Returns the
// number of edits tried. Starting from the value it shows, an edit given a number far past each
// of its limits shows what the shape took, and takes something else than it had at least once
// (an edit that refuses keeps its value both ways). An edit whose shape keeps its own value
// whatever is typed (a text's width follows its text) has no limits to take.
int ExpectLimitsTaken(QWidget *Root, const std::function<void()> &Refill) {
  int tried = 0;
  for (TsDecimalSpinEdit *edit : Root->findChildren<TsDecimalSpinEdit *>()) {
    if (!edit->isVisibleTo(Root) || !edit->isEnabled() || edit->isReadOnly()) continue;
    const std::string name = edit->objectName().toStdString();
    const QString start = edit->text();
    const QString high = TypeAndEnter(edit, QStringLiteral("999999"));
    Refill();
    EXPECT_EQ(edit->text().toStdString(), high.toStdString()) << name << ": the edit shows the value the shape took";
    const QString low = TypeAndEnter(edit, QStringLiteral("-999999"));
    Refill();
    EXPECT_EQ(edit->text().toStdString(), low.toStdString()) << name << ": the edit shows the value the shape took";
    if (high != start || low != start) {
      ++tried;
      continue;
    }
    const double within = edit->value() + edit->singleStep();
    const QString moved = TypeAndEnter(edit, QString::number(within));
    Refill();
    if (moved == start) continue;
    ++tried;
    ADD_FAILURE() << name << ": " << start.toStdString() << " stays past both limits, " << moved.toStdString()
                  << " is taken within them";
  }
  return tried;
}

TEST(NumberEdits, ANumberPastItsLimitTakesTheLimitInEveryPanel) {
  TTestWindow T;
  TfrmMain &w = *T.Window;
  w.resize(1366, 768);
  TdtpDocument &doc = w.Document();
  int tried = 0;
  ForEachShapePanel(w, [&](const char *, TfrBase &Panel) {
    // The panel is bound again, which refills it from the shape.
    tried += ExpectLimitsTaken(Panel.Content, [&] {
      w.RefreshCaptionAndState();
      QApplication::processEvents();
    });
  });
  QStringList names;
  std::vector<TEffectClass> classes;
  GetEffectClassNames(&names, &classes);
  for (const TEffectClass &effect : classes) {
    const QString name = effect->Name();
    SCOPED_TRACE(name.toStdString());
    TfrEffect *panel = ShowEffectPanelOf(w, name);
    ASSERT_NE(panel, nullptr);
    TfrInlay *inlay = panel->Inlay();
    ASSERT_NE(inlay, nullptr);
    TdtpEffect *shown = inlay->Effect();
    tried += ExpectLimitsTaken(inlay->Content, [&] { inlay->SetEffect(shown); });
    doc.DeleteSelection();
  }
  EXPECT_GT(tried, 40);
}

} // namespace
