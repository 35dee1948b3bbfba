// Every shape panel and every effect editor in the main window's edit column, in English and in
// Polish, at the window sizes a person uses: each control it shows lies inside the column and
// inside every box around it, so none is cut off and every one can be reached (the column
// scrolls only vertically).

#include "app/editing/editing.h"
#include "app/editing/pictures.h"
#include "app/window/panelhost.h"
#include "engine/document/document.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/polygonshape.h"
#include "engine/shapes/shape.h"
#include "panels/framebase.h"
#include "panels/freffect.h"
#include "panels/frinlay.h"
#include "tests/app/panelsteps.h"
#include "tests/app/windowtestkit.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

struct TFitCase {
  const char *Language;
  int Width, Height;
};

std::string CaseName(const testing::TestParamInfo<TFitCase> &Info) {
  return std::string(Info.param.Language) + "_" + std::to_string(Info.param.Width) + "x" +
         std::to_string(Info.param.Height);
}

class PanelFit : public testing::TestWithParam<TFitCase> {
protected:
  void SetUp() override {
    TfrmMain &w = *T.Window;
    auto *languages = w.findChild<QComboBox *>(QStringLiteral("cbLanguage"));
    ASSERT_NE(languages, nullptr);
    if (QLatin1String(GetParam().Language) != QLatin1String("English")) {
      const int index = languages->findText(QString::fromLatin1(GetParam().Language));
      ASSERT_GE(index, 0);
      languages->setCurrentIndex(index);
      ASSERT_EQ(w.Lang().LanguageName(), QString::fromLatin1(GetParam().Language));
    }
    w.resize(GetParam().Width, GetParam().Height);
    w.show();
    QApplication::processEvents();
  }

  // A control that shows lies inside each widget around it up to Root's scroll box, and inside
  // that box's view across (it has no horizontal scroll bar) and, where the box cannot scroll
  // down, also downwards.
  static void ExpectReachable(QWidget *Root, QScrollArea *Box, int &Controls) {
    for (QWidget *c : Root->findChildren<QWidget *>()) {
      if (!c->isVisibleTo(Root) || c->width() <= 0) continue;
      // An empty holder of a panel's own rows is no control.
      if (c->metaObject() == &QWidget::staticMetaObject && c->findChildren<QWidget *>().isEmpty()) continue;
      // Inner scroll boxes' parts are checked against their own box.
      bool inner = false;
      for (QWidget *p = c->parentWidget(); p && p != Box->widget(); p = p->parentWidget())
        if (auto *s = qobject_cast<QScrollArea *>(p); s && s != Box && p != c) inner = true;
      if (inner || qobject_cast<QScrollBar *>(c)) continue;
      ++Controls;
      const std::string what = c->objectName().toStdString() + " (" + c->metaObject()->className() + ")";
      EXPECT_GT(c->height(), 0) << what;
      for (QWidget *p = c->parentWidget(); p && p != Box->widget(); p = p->parentWidget()) {
        const QRect r(c->mapTo(p, QPoint(0, 0)), c->size());
        EXPECT_TRUE(p->rect().contains(r)) << what << " sticks out of " << p->objectName().toStdString() << " ("
                                           << p->metaObject()->className() << "): " << r.right() << "," << r.bottom()
                                           << " in " << p->width() << " x " << p->height();
      }
      const QRect r(c->mapTo(Box->widget(), QPoint(0, 0)), c->size());
      EXPECT_GE(r.left(), 0) << what;
      EXPECT_LE(r.right(), Box->viewport()->width() - 1)
          << what << " ends at " << r.right() << " in a column of " << Box->viewport()->width();
      if (Box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        EXPECT_LE(r.bottom(), Box->viewport()->height() - 1)
            << what << " ends at " << r.bottom() << " below a box of " << Box->viewport()->height();
      }
    }
  }

  // The edit column's right edge in the window.
  int ColumnRight() const {
    const QWidget *left = T.Window->findChild<QWidget *>(QStringLiteral("pnlLeft"));
    return left->mapTo(T.Window.get(), QPoint(left->width(), 0)).x();
  }
  void ExpectInColumn(const QWidget *View) const {
    EXPECT_GT(View->width(), 200);
    EXPECT_LE(View->mapTo(T.Window.get(), QPoint(View->width(), 0)).x(), ColumnRight());
  }

  TTestWindow T;
};

TEST_P(PanelFit, EveryShapePanelFitsTheEditColumn) {
  TfrmMain &w = *T.Window;
  TdtpDocument &doc = w.Document();
  for (const char *name : PanelShapeClasses) {
    SCOPED_TRACE(name);
    TfrBase *panel = ShowPanelOf(w, name);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    ExpectInColumn(panel->sPanel1->viewport());
    int controls = 0;
    ExpectReachable(panel->Content, panel->sPanel1, controls);
    EXPECT_GT(controls, 3);
    doc.DeleteSelection();
  }
}

TEST_P(PanelFit, EveryEffectEditorFitsTheEditColumn) {
  TfrmMain &w = *T.Window;
  TdtpDocument &doc = w.Document();
  QStringList names;
  std::vector<TEffectClass> classes;
  GetEffectClassNames(&names, &classes);
  ASSERT_GT(classes.size(), 15u);
  for (const TEffectClass &effect : classes) {
    const QString name = effect->Name();
    SCOPED_TRACE(name.toStdString());
    ASSERT_NE(FocusNewShape(w, std::make_unique<TdtpRectangleShape>()), nullptr);
    w.Pictures().SelectEffect(name);
    QApplication::processEvents();
    auto *panel = dynamic_cast<TfrEffect *>(w.Editing().PanelHost().EffectPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible()) << "the Effect tab shows";
    ExpectInColumn(panel->sPanel1->viewport());
    int controls = 0;
    ExpectReachable(panel->Content, panel->sPanel1, controls);
    TfrInlay *inlay = panel->Inlay();
    ASSERT_NE(inlay, nullptr);
    ASSERT_TRUE(inlay->isVisible());
    ExpectInColumn(inlay->sPanel1->viewport());
    int own = 0;
    ExpectReachable(inlay->Content, inlay->sPanel1, own);
    // The editor's own box is tall enough to show a control or two at a time.
    EXPECT_GE(inlay->sPanel1->viewport()->height(), 60);
    doc.DeleteSelection();
  }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, PanelFit,
                         testing::Values(TFitCase{"English", 1024, 700}, TFitCase{"English", 1366, 768},
                                         TFitCase{"English", 1600, 1000}, TFitCase{"Polski", 1024, 700},
                                         TFitCase{"Polski", 1366, 768}, TFitCase{"Polski", 1600, 1000}),
                         CaseName);

} // namespace
