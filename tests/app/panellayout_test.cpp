// Every shape panel placed in the main window's edit column at the program's first window
// size: each control it shows has a size and lies inside the column, none cut off on the right.

#include "app/editing/editing.h"
#include "app/window/panelhost.h"
#include "engine/document/document.h"
#include "engine/shapes/shape.h"
#include "panels/framebase.h"
#include "tests/app/panelsteps.h"
#include "tests/app/windowtestkit.h"
#include "tests/captions.h"
#include "platform/lang/langmanager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(PanelLayout, EveryShapePanelFitsTheEditColumn) {
  TTestWindow t;
  TfrmMain &w = *t.Window;
  w.resize(1200, 800);
  ForEachShapePanel(w, [&](const char *, TfrBase &Panel) {
    TfrBase *panel = &Panel;
    ASSERT_TRUE(panel->isVisible());
    const QWidget *view = panel->sPanel1->viewport();
    ASSERT_GT(view->width(), 300);
    ASSERT_LE(view->mapTo(&w, QPoint(view->width(), 0)).x(), w.findChild<QWidget *>(QStringLiteral("pnlLeft"))->geometry().right() + 1);
    int controls = 0;
    for (QWidget *c : panel->Content->findChildren<QWidget *>()) {
      if (!c->isVisibleTo(panel->Content)) continue;
      // An empty holder of a panel's own rows is no control.
      if (c->metaObject() == &QWidget::staticMetaObject && c->findChildren<QWidget *>().isEmpty()) continue;
      ++controls;
      const QRect r(c->mapTo(view, QPoint(0, 0)), c->size());
      EXPECT_GT(r.width(), 0) << c->objectName().toStdString() << " " << c->metaObject()->className();
      EXPECT_GT(r.height(), 0) << c->objectName().toStdString() << " " << c->metaObject()->className();
      EXPECT_GE(r.left(), 0) << c->objectName().toStdString();
      EXPECT_LE(r.right(), view->width() - 1)
          << c->objectName().toStdString() << " " << c->metaObject()->className() << " ends at " << r.right()
          << " in a column of " << view->width();
    }
    EXPECT_GT(controls, 3);
  });
}

// Every panel names what it edits: a panel asking for an action that does not exist reads "".
// A metafile (a clip-art drawing) is inserted by "Add Image", and its panel says so.
TEST(PanelLayout, EveryShapePanelHasATitle) {
  TTestWindow t;
  TfrmMain &w = *t.Window;
  ForEachShapePanel(w, [&](const char *Name, TfrBase &Panel) {
    EXPECT_FALSE(Panel.lblTitle->text().trimmed().isEmpty());
    if (QLatin1String(Name) == QLatin1String("TdtpExposedMetafile")) {
      EXPECT_EQ(Panel.lblTitle->text(), w.Action(QStringLiteral("acShapeAddBitmap"))->text());
    }
  });
}

// In Polish every caption of every shape panel is a text of the Polish language file: a caption
// the file does not give shows in English.
TEST(PanelLayout, EveryShapePanelSpeaksPolish) {
  TTestWindow t;
  TfrmMain &w = *t.Window;
  auto *languages = w.findChild<QComboBox *>(QStringLiteral("cbLanguage"));
  ASSERT_NE(languages, nullptr);
  languages->setCurrentIndex(languages->findText(QStringLiteral("Polski")));
  ASSERT_EQ(w.Lang().LanguageName(), QStringLiteral("Polski"));
  const captions::TLanguageTexts polish = captions::FileTexts(TMemIniFile(w.Lang().Languages(w.Lang().LanguageIndex()).FileName));
  ForEachShapePanel(w, [&](const char *, TfrBase &Panel) {
    EXPECT_GT(captions::Shown(&Panel).size(), 3) << "the panel's captions are found";
    const QStringList missing = captions::NotGiven(polish, &Panel);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(" | ")).toStdString();
  });
}

} // namespace
