// Every shape panel, every effect editor and every page of the main window's edit column, in
// English and in Polish, at the window sizes a person uses: each control lies inside the column
// and inside every box around it, so none is cut off and every one can be reached (the column
// scrolls only vertically), and each caption, check box, button and choice of a box on the
// column's pages shows its whole text; so do the windows of the menus and those the panels and
// tabs open, where besides no two controls of one layout lie over each other.

#include "app/editing/editing.h"
#include "app/editing/pictures.h"
#include "app/window/panelhost.h"
#include "app/library/imagelibrary.h"
#include "calendar/loadsettings.h"
#include "engine/document/document.h"
#include "engine/photos/cropbitmap.h"
#include "library/imagebrowser.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/polygonshape.h"
#include "engine/shapes/shape.h"
#include "panels/framebase.h"
#include "panels/freffect.h"
#include "panels/frinlay.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/windowfit.h"
#include "tests/app/panelsteps.h"
#include "tests/app/windowtestkit.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <set>


namespace {

struct TFitCase {
  const char *Language;
  int Width, Height;
};

std::string CaseName(const testing::TestParamInfo<TFitCase> &Info) {
  return std::string(Info.param.Language) + "_" + std::to_string(Info.param.Width) + "x" +
         std::to_string(Info.param.Height);
}

// The text of a caption as it shows, without its mnemonic marks.
QString Shown(QString Text) { return Text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&'); }

int TextWidth(const QWidget *W, const QString &Text) {
  int widest = 0;
  for (const QString &line : Shown(Text).split(u'\n')) widest = std::max(widest, W->fontMetrics().horizontalAdvance(line));
  return widest;
}

// Every caption, check box, radio button, push button, group title, box of choices and short
// entry under Root that shows shows its whole text, and every tool bar all its commands: a label that does not wrap is as wide as its
// text, one that wraps is as high as its lines; a box of choices is as wide as its longest choice.
void ExpectTextsWhole(QWidget *Root) {
  QList<QWidget *> all = Root->findChildren<QWidget *>();
  all.push_back(Root);
  for (QWidget *c : all) {
    if (!c->isVisible() || c->width() <= 0) continue;
    const std::string what = c->objectName().toStdString() + " (" + c->metaObject()->className() + ")";
    if (auto *l = qobject_cast<QLabel *>(c)) {
      if (l->text().isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text())) continue;
      const int room = l->contentsRect().width() - 2 * l->margin();
      if (l->wordWrap())
        EXPECT_LE(l->heightForWidth(l->width()), l->height() + 1)
            << what << " is cut below: \"" << l->text().toStdString() << "\"";
      else
        EXPECT_LE(TextWidth(l, l->text()), room) << what << " is cut: \"" << l->text().toStdString() << "\"";
    } else if (qobject_cast<QCheckBox *>(c) || qobject_cast<QRadioButton *>(c)) {
      auto *b = static_cast<QAbstractButton *>(c);
      if (b->text().isEmpty()) continue;
      EXPECT_LE(b->sizeHint().width(), b->width()) << what << " is cut: \"" << b->text().toStdString() << "\"";
    } else if (auto *b = qobject_cast<QPushButton *>(c)) {
      if (b->text().isEmpty()) continue;
      EXPECT_LE(TextWidth(b, b->text()) + 8, b->width()) << what << " is cut: \"" << b->text().toStdString() << "\"";
    } else if (auto *t = qobject_cast<QToolButton *>(c)) {
      if (t->text().isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly || !t->icon().isNull()) continue;
      EXPECT_LE(TextWidth(t, t->text()) + 4, t->width()) << what << " is cut: \"" << t->text().toStdString() << "\"";
    } else if (auto *g = qobject_cast<QGroupBox *>(c)) {
      if (g->title().isEmpty()) continue;
      EXPECT_LE(TextWidth(g, g->title()) + 8, g->width()) << what << " is cut: \"" << g->title().toStdString() << "\"";
    } else if (auto *bar = qobject_cast<QToolBar *>(c)) {
      // Every command of a bar shows; none is put away behind its extension arrow.
      auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
      EXPECT_FALSE(more && more->isVisible()) << what << " hides commands behind its arrow";
    } else if (auto *edit = qobject_cast<QLineEdit *>(c)) {
      // A short value (a colour's hexadecimal code) shows whole; long texts may scroll.
      if (edit->text().isEmpty() || edit->maxLength() > 16 || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) ||
          qobject_cast<QComboBox *>(edit->parentWidget()))
        continue;
      const QMargins margins = edit->textMargins();
      const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
      EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), room)
          << what << " cuts its text \"" << edit->text().toStdString() << "\"";
    } else if (auto *box = qobject_cast<QComboBox *>(c)) {
      if (box->isEditable() || qobject_cast<QFontComboBox *>(box) || box->count() == 0) continue;
      QStyleOptionComboBox option;
      option.initFrom(box);
      const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
      int longest = 0;
      QString choice;
      // A file dialog's types show their names; their lists of masks may run on.
      const bool types = box->objectName() == QLatin1String("fileTypeCombo");
      for (int i = 0; i < box->count(); ++i) {
        const QString text = types ? box->itemText(i).section(QStringLiteral(" ("), 0, 0) : box->itemText(i);
        if (const int w = box->fontMetrics().horizontalAdvance(text); w > longest) {
          longest = w;
          choice = text;
        }
      }
      const int icon = box->itemIcon(box->currentIndex()).isNull() ? 0 : box->iconSize().width() + 4;
      EXPECT_LE(longest + icon, field.width()) << what << " cuts its choice \"" << choice.toStdString() << "\"";
    }
  }
}

// A control for a message: its name, class and caption.
std::string Named(const QWidget *W) {
  std::string named = W->objectName().toStdString() + " (" + W->metaObject()->className() + ")";
  if (auto *l = qobject_cast<const QLabel *>(W)) named += " \"" + l->text().toStdString() + "\"";
  return named;
}

// The widgets a layout places, through its inner layouts, that show.
void PlacedWidgets(QLayout *Layout, QList<QWidget *> &Placed) {
  for (int i = 0; i < Layout->count(); ++i) {
    QLayoutItem *item = Layout->itemAt(i);
    if (QWidget *w = item->widget(); w && w->isVisible() && !w->size().isEmpty()) Placed << w;
    else if (QLayout *inner = item->layout()) PlacedWidgets(inner, Placed);
  }
}

// No two controls one layout places under Root lie over each other, as they do where the layout
// gets less room than its controls need.
void ExpectNoOverlaps(QWidget *Root) {
  QList<QWidget *> all = Root->findChildren<QWidget *>();
  all.push_back(Root);
  for (QWidget *holder : all) {
    if (!holder->isVisible() || !holder->layout()) continue;
    QList<QWidget *> placed;
    PlacedWidgets(holder->layout(), placed);
    for (qsizetype a = 0; a < placed.size(); ++a)
      for (qsizetype b = a + 1; b < placed.size(); ++b)
        EXPECT_FALSE(placed[a]->geometry().intersects(placed[b]->geometry()))
            << Named(placed[a]) << " and " << Named(placed[b]) << " lie over each other in " << Named(holder);
  }
}

// No scroll box of controls under Root scrolls sideways (a picture's view may).
void ExpectNoSidewaysScrolling(QWidget *Root) {
  for (QScrollArea *box : Root->findChildren<QScrollArea *>())
    if (box->isVisible() && box->widget() && box->widget()->layout()) {
      EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0)
          << box->objectName().toStdString() << " scrolls sideways: its content needs "
          << box->widget()->minimumSizeHint().width() << " px in " << box->viewport()->width();
    }
}

// Every number box of Root that shows takes its upper limit for a number typed past it, once
// the box is left.
void ExpectLimitsTaken(QWidget *Root) {
  for (QAbstractSpinBox *box : Root->findChildren<QAbstractSpinBox *>()) {
    if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
    double top = 0;
    std::function<double()> value;
    if (auto *i = qobject_cast<QSpinBox *>(box)) {
      top = i->maximum();
      value = [i] { return double(i->value()); };
    } else if (auto *d = qobject_cast<QDoubleSpinBox *>(box)) {
      top = d->maximum();
      value = [d] { return d->value(); };
    } else {
      continue;
    }
    if (top >= 1e6) continue;
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(qint64(top) * 10 + 99));
    // Leaving the box takes the number; Enter would press the window's default button.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_DOUBLE_EQ(value(), top) << box->objectName().toStdString() << " refuses a number past its limit "
                                   << top << ": it shows " << box->text().toStdString();
  }
}

class PanelFit : public testing::TestWithParam<TFitCase> {
protected:
  void SetUp() override { ShowInCase(*T.Window); }

  // The window in the case's language and size, shown.
  void ShowInCase(TfrmMain &w) const {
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

  // A window as it shows: it fits the main window's size and shows each control and text whole,
  // none over another.
  static void ExpectWindowWhole(QWidget *Top) {
    SCOPED_TRACE(Top->objectName().toStdString() + " (" + Top->metaObject()->className() + ") \"" +
                 Top->windowTitle().toStdString() + "\"");
    EXPECT_LE(Top->frameGeometry().width(), GetParam().Width) << "wider than the window";
    EXPECT_LE(Top->frameGeometry().height(), GetParam().Height) << "higher than the window";
    EXPECT_GE(Top->frameGeometry().width(), TitleBarWidth(*Top)) << "cuts its title";
    ExpectNoSidewaysScrolling(Top);
    ExpectTextsWhole(Top);
    ExpectNoOverlaps(Top);
    ExpectLimitsTaken(Top);
  }

  // The window Open shows (a dialog it runs, or one it leaves open), checked by
  // ExpectWindowWhole once it has shown for a moment; then Inside opens the windows of its own
  // buttons, and the window is ended (a dialog's reject). Whether a window showed.
  static bool CheckWindowOf(const std::function<void()> &Open, const std::function<void(QWidget &)> &Inside = {}) {
    QSet<QWidget *> before;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->isVisible()) before.insert(top);
    bool checked = false;
    QPointer<QWidget> sighted;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget *shown = nullptr;
      for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !before.contains(top) && !qobject_cast<QMenu *>(top) && !top->inherits("QTipLabel") &&
            top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)
          shown = top;
      if (!shown) return;
      // Checked once it has shown for a moment.
      if (sighted != shown) {
        sighted = shown;
        return;
      }
      watch.stop();
      checked = true;
      ExpectWindowWhole(shown);
      if (Inside) Inside(*shown);
      if (auto *d = qobject_cast<QDialog *>(shown)) d->reject();
      else shown->close();
    });
    watch.start(40);
    Open();
    QElapsedTimer clock;
    clock.start();
    while (!checked && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    watch.stop();
    QApplication::processEvents();
    return checked;
  }

  // Control brought to sight: each page around it made the current one.
  static void BringToSight(QWidget *Control) {
    for (QWidget *c = Control; c && c->parentWidget(); c = c->parentWidget())
      if (auto *pages = qobject_cast<QStackedWidget *>(c->parentWidget())) {
        if (auto *tabs = qobject_cast<QTabWidget *>(pages->parentWidget())) tabs->setCurrentWidget(c);
        else pages->setCurrentWidget(c);
      }
    QApplication::processEvents();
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
    TfrEffect *panel = ShowEffectPanelOf(w, name);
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

TEST_P(PanelFit, EveryPageOfTheEditColumnFitsIt) {
  TfrmMain &w = *T.Window;
  auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("pcEdit"));
  auto *user = w.findChild<QTabWidget *>(QStringLiteral("pcUser"));
  ASSERT_TRUE(tabs && user);
  // A shape focused, so that the Shape and Effect tabs show their panels.
  ASSERT_NE(FocusNewShape(w, std::make_unique<TdtpRectangleShape>()), nullptr);
  int pages = 0;
  for (int t = 0; t < tabs->count(); ++t) {
    const int inner = tabs->widget(t) == user->parentWidget() ? user->count() : 1;
    for (int u = 0; u < inner; ++u) {
      tabs->setCurrentIndex(t);
      if (inner > 1) user->setCurrentIndex(u);
      QApplication::processEvents();
      QWidget *page = inner > 1 ? user->currentWidget() : tabs->currentWidget();
      SCOPED_TRACE(page->objectName().toStdString());
      ++pages;
      ExpectNoSidewaysScrolling(page);
      ExpectTextsWhole(page);
      for (QWidget *c : page->findChildren<QWidget *>()) {
        if (!c->isVisible() || c->width() <= 0 || qobject_cast<QScrollBar *>(c)) continue;
        // A control inside an inner scroll box is checked against that box.
        QWidget *box = nullptr;
        for (QWidget *p = c->parentWidget(); p && p != page; p = p->parentWidget())
          if (auto *s = qobject_cast<QScrollArea *>(p); s && s->widget() && s->widget()->isAncestorOf(c)) box = s->viewport();
        QWidget *within = box ? box : page;
        const QRect r(c->mapTo(within, QPoint(0, 0)), c->size());
        EXPECT_GE(r.left(), 0) << c->objectName().toStdString();
        EXPECT_LE(r.right(), within->width() - 1)
            << c->objectName().toStdString() << " (" << c->metaObject()->className() << ") ends at " << r.right()
            << " in " << within->width();
      }
    }
  }
  EXPECT_GE(pages, 6);
}

// Calendar Settings (File menu) and the picture panel's Load image... as they open: each control
// and choice shows whole, and the picture dialog starts in the user's pictures, not in the
// folder the program was started from.
class TShowingDialogs : public TMainDialogs {
public:
  bool ShowCalendarSettings(TfrmLoadSettings &Dialog) override {
    QDialog &d = Dialog;
    d.show();
    QApplication::processEvents();
    SCOPED_TRACE("Calendar Settings");
    ++Shown;
    ExpectTextsWhole(&d);
    d.hide();
    return false;
  }
  int Shown = 0;
};

TEST_P(PanelFit, CalendarSettingsAndLoadImageShowTheirControlsWhole) {
  auto dialogs = std::make_unique<TShowingDialogs>();
  TShowingDialogs *shown = dialogs.get();
  TTestWindow own(std::move(dialogs));
  TfrmMain &w = *own.Window;
  ShowInCase(w);
  w.findChild<QAction *>(QStringLiteral("acProjectSettings"))->trigger();
  EXPECT_EQ(shown->Shown, 1);

  ASSERT_NE(FocusNewShape(w, std::make_unique<TdtpCropBitmap>()), nullptr);
  auto *panel = dynamic_cast<QWidget *>(w.Editing().PanelHost().ShapePanel());
  ASSERT_NE(panel, nullptr);
  auto *load = panel->findChild<QPushButton *>(QStringLiteral("sBitBtn1"));
  ASSERT_TRUE(load && load->isVisible());
  int checked = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QFileDialog *dialog = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QFileDialog *>(top); d && d->isVisible()) dialog = d;
    if (!dialog) return;
    watch.stop();
    ++checked;
    SCOPED_TRACE("Load image");
    ExpectTextsWhole(dialog);
    EXPECT_NE(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(w.Library().Browser().DefaultRoot(btPhotos)).canonicalPath());
    dialog->reject();
  });
  watch.start(100);
  load->click();
  EXPECT_EQ(checked, 1);
}

// Every window the menus open, as it shows: it fits the main window's size and shows each
// control and text whole. Each is closed as it came (Esc's reject for a dialog).
TEST_P(PanelFit, EveryWindowOfTheMenusShowsItsControlsWhole) {
  std::set<QString> seen;
  std::set<QWidget *> shown;
  // Made before the window, so that it also closes what the window's end shows.
  QTimer watch;
  TTestWindow own;
  TfrmMain &w = *own.Window;
  ShowInCase(w);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMainWindow *>(top) || !top->isVisible() || qobject_cast<QMenu *>(top) || top->inherits("QTipLabel"))
        continue;
      // Checked once it has shown for a moment.
      if (shown.insert(top).second) continue;
      shown.erase(top);
      const QString name = top->objectName() + u'/' + QString::fromLatin1(top->metaObject()->className());
      if (seen.insert(name).second) ExpectWindowWhole(top);
      if (auto *d = qobject_cast<QDialog *>(top)) d->reject();
      else top->close();
    }
  });
  watch.start(40);
  const auto settle = [&] {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      bool open = false;
      for (QWidget *top : QApplication::topLevelWidgets())
        if (!qobject_cast<QMainWindow *>(top) && top->isVisible() && !qobject_cast<QMenu *>(top)) open = true;
      if (!open && clock.elapsed() > 150) break;
    }
  };
  // Not the ones that end the program or hand over to a web browser.
  const std::set<QString> skipped = {QStringLiteral("acExit"), QStringLiteral("Exit1"), QStringLiteral("acHelpContents"),
                                     QStringLiteral("mniMoreTemplates"), QStringLiteral("mniCheckUpdate")};
  std::vector<QAction *> commands;
  std::function<void(QMenu *)> collect = [&](QMenu *Menu) {
    for (QAction *a : Menu->actions())
      if (a->menu()) collect(a->menu());
      else if (!a->isSeparator() && !skipped.count(a->objectName())) commands.push_back(a);
  };
  for (QAction *top : w.menuBar()->actions())
    if (top->menu()) collect(top->menu());
  ASSERT_GT(commands.size(), 40u);
  for (QAction *a : commands) {
    // A photo focused before each, so that the commands on pictures open their windows.
    if (!w.Document().GetFocusedShape()) FocusNewShape(w, std::make_unique<TdtpCropBitmap>());
    if (!a->isEnabled()) continue;
    SCOPED_TRACE(a->objectName().toStdString() + " " + a->text().toStdString());
    a->trigger();
    settle();
  }
  EXPECT_GE(seen.size(), 10u);
}

// Every window a panel or a tab of the edit column opens with its own buttons, as it shows: it
// fits the main window's size and shows each control and text whole; so do the windows that
// only those windows open.
TEST_P(PanelFit, EveryWindowOfThePanelsShowsItsControlsWhole) {
  TfrmMain &w = *T.Window;
  const QString picture = T.Dir.filePath(QStringLiteral("picture.png"));
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(picture));
  const auto click = [](QAbstractButton *Button) {
    return [Button] {
      ASSERT_NE(Button, nullptr);
      ASSERT_TRUE(Button->isVisible() && Button->isEnabled()) << Button->objectName().toStdString();
      Button->click();
    };
  };
  const auto button = [](QWidget *Root, const char *Name) {
    auto *b = Root->findChild<QAbstractButton *>(QString::fromLatin1(Name));
    EXPECT_NE(b, nullptr) << Name;
    return b;
  };
  int windows = 0;
  const auto check = [&](const char *What, const std::function<void()> &Open, const std::function<void(QWidget &)> &Inside = {}) {
    SCOPED_TRACE(What);
    EXPECT_TRUE(CheckWindowOf(Open, Inside)) << What << " shows no window";
    ++windows;
  };

  // The picture panel: crop, colour adjust, the retouch window on each of its tools (and the
  // brush it loads), the key colour's colour dialog.
  auto photo = std::make_unique<TdtpCropBitmap>();
  photo->SetName(QStringLiteral("Photo"));
  photo->Image()->LoadFromFile(picture, 210, 297, 150);
  ASSERT_NE(FocusNewShape(w, std::move(photo)), nullptr);
  auto *pictures = dynamic_cast<QWidget *>(w.Editing().PanelHost().ShapePanel());
  ASSERT_NE(pictures, nullptr);
  check("Crop", click(button(pictures, "stnij1")));
  check("Color Adjust", click(button(pictures, "sBitBtn2")));
  for (const char *tool : {"tbtn_1", "tbtn_2", "tbtn_3", "tbtn_4", "tbtn_5"})
    check(tool, click(button(pictures, tool)), [&](QWidget &Retouch) {
      if (QLatin1String(tool) == QLatin1String("tbtn_1")) {
        button(&Retouch, "tbtn_8")->click();
        check("Paint color", click(button(&Retouch, "ColorPaint")));
      }
      if (QLatin1String(tool) == QLatin1String("tbtn_3")) check("Load brush", click(button(&Retouch, "LoadFile")));
    });
  auto *hex = pictures->findChild<TsColorPanel *>(QStringLiteral("sColorPanel1"));
  ASSERT_TRUE(hex && hex->sEditHex);
  check("Transparent color", [hex] { QTest::mouseDClick(hex->sEditHex, Qt::LeftButton, Qt::NoModifier, hex->sEditHex->rect().center()); });
  w.Document().DeleteSelection();

  // A shape panel's colour button.
  TfrBase *rectangle = ShowPanelOf(w, "TdtpRectangleShape");
  ASSERT_NE(rectangle, nullptr);
  auto *fill = rectangle->findChild<QWidget *>(QStringLiteral("sColorPanel2"));
  ASSERT_NE(fill, nullptr);
  check("Fill color", click(button(fill, "colorselect")));
  w.Document().DeleteSelection();

  // The outline text's symbols.
  TfrBase *text = ShowPanelOf(w, "TdtpPolygonText");
  ASSERT_NE(text, nullptr);
  check("Symbols", click(button(text, "symbolbutton")));
  w.Document().DeleteSelection();

  // The Effect tab: a style saved, the gradient built and saved, a texture loaded and browsed.
  TfrEffect *effect = ShowEffectPanelOf(w, QStringLiteral("TdtpGradientEffect"));
  ASSERT_NE(effect, nullptr);
  check("Save effect", click(button(effect, "styles")));
  ASSERT_NE(effect->Inlay(), nullptr);
  // Custom stops start in the builder; then it edits them.
  check("Custom gradient", click(button(effect->Inlay(), "rbCustom1")));
  check("Edit gradient", click(button(effect->Inlay(), "sBitBtn1")));
  check("Save gradient", click(button(effect->Inlay(), "sBitBtn2")));
  w.Document().DeleteSelection();
  effect = ShowEffectPanelOf(w, QStringLiteral("TdtpTextureEffect"));
  ASSERT_TRUE(effect && effect->Inlay());
  check("Load texture", click(button(effect->Inlay(), "btnChange")));
  check("Browse textures", click(button(effect->Inlay(), "sBitBtn1")));
  w.Document().DeleteSelection();

  // The month grid's editor, as a double click on it opens it.
  const TShapeClassInfo &grid = ShapeRegistryLookup(QStringLiteral("TdtpCalendarShape"));
  TdtpShape *calendar = FocusNewShape(w, grid.Create());
  ASSERT_NE(calendar, nullptr);
  check("Calendar Editor", [&] { w.Document().BeginShapeEdit(calendar); });
  w.Document().DeleteSelection();

  // The image library's folder.
  auto *folder = w.Library().Browser().findChild<QAbstractButton *>(QStringLiteral("sselfolder1"));
  ASSERT_NE(folder, nullptr);
  BringToSight(folder);
  check("Library folder", click(folder));

  // The settings tab's paper formats; Calendar Settings' holidays and name days.
  auto *settings = w.findChild<QWidget *>(QStringLiteral("tsProjectSettings"));
  ASSERT_NE(settings, nullptr);
  auto *formats = settings->findChild<QAbstractButton *>(QStringLiteral("sBitBtn2"));
  ASSERT_NE(formats, nullptr);
  BringToSight(formats);
  check("Paper formats", click(formats));
  check("Calendar Settings", [&] { w.findChild<QAction *>(QStringLiteral("acProjectSettings"))->trigger(); },
        [&](QWidget &Settings) { check("Holidays", click(button(&Settings, "sBitBtn3"))); });
  EXPECT_GE(windows, 23);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, PanelFit,
                         testing::Values(TFitCase{"English", 1024, 700}, TFitCase{"English", 1366, 768},
                                         TFitCase{"English", 1600, 1000}, TFitCase{"Polski", 1024, 700},
                                         TFitCase{"Polski", 1366, 768}, TFitCase{"Polski", 1600, 1000}),
                         CaseName);

} // namespace
