// Language files: the built-in language, files of a folder, constants that fall back to the
// built-in texts, captions and hints of a form restored when switching back.

#include "platform/lang/langmanager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The failed ASSERT returns from this helper alone, so SetUp carries on, though the test is marked
// as failed. The text goes out as raw bytes up to its terminating zero, and f's destructor closes
// the file, so it is complete on disk before the caller goes on.
void Write(const QString &Name, const char *Text) {
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Text);
}

// GoogleTest builds a fresh fixture for each test, so each one gets its own folder with newly
// written language files, and no change carries over to the next.
class LangManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static to outlast SetUp.
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, and SetUp runs before each test, so an
    // existing instance is reused. It is not deleted here.
    if (!QApplication::instance()) new QApplication(argc, argv);
    Write(Dir.filePath(QStringLiteral("builtin.lng")),
          "[Header]\nLangID=1033\nName=English\nLocale=en_US\n[Constants]\nwarning=0\nsave=Save?\nSaving=Saving\n");
    // QFile does not create missing folders, so this must come before the writes into lang. The
    // built-in file stays outside that folder, which keeps it out of the scan.
    QDir().mkpath(Dir.filePath(QStringLiteral("lang")));
    // The file has no "Saving", which lets a test see the fallback to the built-in text. Under
    // [Texts] the key is the English text itself, and the Page entry puts its values in another
    // order than the English.
    Write(Dir.filePath(QStringLiteral("lang/Polski.lng")),
          "[Header]\nLangID=1045\nName=Polski\nLocale=pl_PL\n[Constants]\nwarning=9\nsave=Zapisać?\n"
          "[frmTest]\nfrmTest.Caption=Okno\nlbTitle.Caption=Tytuł\nacGo.Hint=Idź\n"
          "[Texts]\nAdd=Dodaj\nSearch=Szukaj\nFind pictures=Szukaj zdjęć\nCalendar Settings=Ustawienia kalendarza\nFile not Found:=Nie znaleziono pliku:\n"
          "Cannot open file \"%1\"=Nie można otworzyć pliku „%1”\nPage %1 of %2 (%3)=(%3) strona %1 z %2\n"
          "Fit=Dopasuj\nNormal=Normalny\nScreen=Ekran\n");
    // This file has no header, and the expected count of two languages shows that the scan must
    // leave it out.
    Write(Dir.filePath(QStringLiteral("lang/broken.lng")), "no header at all\n");
  }
  QTemporaryDir Dir;
};

TEST_F(LangManagerTest, ListsTheFilesAfterTheBuiltInLanguage) {
  TLangManager lang(Dir.filePath(QStringLiteral("builtin.lng")));
  lang.ScanForLangFiles(Dir.filePath(QStringLiteral("lang")));
  // This one is an ASSERT because Languages(1) below needs a second entry.
  ASSERT_EQ(lang.LanguageCount(), 2);
  EXPECT_EQ(lang.Languages(0).Name, QStringLiteral("English"));
  EXPECT_EQ(lang.Languages(1).LangID, 1045);
  lang.SetLanguageID(1045);
  EXPECT_EQ(lang.LanguageIndex(), 1);
  EXPECT_EQ(lang.Locale().language(), QLocale::Polish);
  EXPECT_EQ(lang.Constant(QStringLiteral("save")), QStringLiteral("Zapisać?"));
  // Missing in the file: the built-in text.
  EXPECT_EQ(lang.Constant(QStringLiteral("Saving")), QStringLiteral("Saving"));
  // No file has this ID, so the choice must drop back to the built-in language at index 0 instead
  // of staying on index 1.
  lang.SetLanguageID(4242);
  EXPECT_EQ(lang.LanguageIndex(), 0);
  EXPECT_EQ(lang.Constant(QStringLiteral("save")), QStringLiteral("Save?"));
}

TEST_F(LangManagerTest, TranslatesAFormAndRestoresItsBuiltInTexts) {
  TLangManager lang(Dir.filePath(QStringLiteral("builtin.lng")));
  lang.ScanForLangFiles(Dir.filePath(QStringLiteral("lang")));
  QWidget form, other;
  form.setObjectName(QStringLiteral("frmTest"));
  form.setWindowTitle(QStringLiteral("Window"));
  // A title no language names is the program's own (a project name): never touched.
  other.setObjectName(QStringLiteral("frmOther"));
  other.setWindowTitle(QStringLiteral("Project 1"));
  auto *title = new QLabel(QStringLiteral("Title"), &form);
  title->setObjectName(QStringLiteral("lbTitle"));
  auto *go = new QAction(QStringLiteral("Go"), &form);
  go->setObjectName(QStringLiteral("acGo"));
  go->setToolTip(QStringLiteral("Go on"));
  lang.SetLanguageID(1045);
  lang.TranslateForm(&form);
  lang.TranslateForm(&other);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Okno"));
  EXPECT_EQ(other.windowTitle(), QStringLiteral("Project 1"));
  EXPECT_EQ(title->text(), QStringLiteral("Tytuł"));
  EXPECT_EQ(go->toolTip(), QStringLiteral("Idź"));
  // The file holds only a Hint for acGo, and "Go" is no key in [Texts], so the caption stays
  // English while the tool tip changes.
  EXPECT_EQ(go->text(), QStringLiteral("Go"));
  // What the window writes after the translation (a value after its caption) stays; a text
  // reset to the built-in caption is translated again.
  title->setText(title->text() + QStringLiteral(" 1240 x 1754"));
  go->setToolTip(QStringLiteral("Idź (3)"));
  form.setWindowTitle(QStringLiteral("Okno 2"));
  lang.TranslateForm(&form);
  EXPECT_EQ(title->text(), QStringLiteral("Tytuł 1240 x 1754"));
  EXPECT_EQ(go->toolTip(), QStringLiteral("Idź (3)"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Okno 2"));
  title->setText(QStringLiteral("Title"));
  go->setToolTip(QStringLiteral("Go on"));
  form.setWindowTitle(QStringLiteral("Window"));
  lang.TranslateForm(&form);
  EXPECT_EQ(title->text(), QStringLiteral("Tytuł"));
  EXPECT_EQ(go->toolTip(), QStringLiteral("Idź"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Okno"));
  lang.SetLanguageIndex(0);
  lang.TranslateForm(&form);
  // The title changes between two translations, so switching back must not bring the earlier
  // "Project 1" back.
  other.setWindowTitle(QStringLiteral("Project 2"));
  lang.TranslateForm(&other);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Window"));
  EXPECT_EQ(other.windowTitle(), QStringLiteral("Project 2"));
  EXPECT_EQ(title->text(), QStringLiteral("Title"));
  EXPECT_EQ(go->toolTip(), QStringLiteral("Go on"));
}

TEST_F(LangManagerTest, TranslatesTextsWithoutNamesByTheirEnglish) {
  TLangManager lang(Dir.filePath(QStringLiteral("builtin.lng")));
  lang.ScanForLangFiles(Dir.filePath(QStringLiteral("lang")));
  QWidget form;
  // This form has no object name and so no section of its own in the file; its title can only be
  // found through [Texts].
  form.setWindowTitle(QStringLiteral("Calendar Settings"));
  auto *add = new QLabel(QStringLiteral("Add"), &form);
  auto *named = new QLabel(QStringLiteral("Search"), &form);
  named->setObjectName(QStringLiteral("lbSearch"));
  named->setToolTip(QStringLiteral("Find pictures"));
  // "12" is no key in [Texts] and must come through unchanged.
  auto *value = new QLabel(QStringLiteral("12"), &form);
  // Only the part before the tab is a key; the shortcut after it has to survive the translation
  // and the way back.
  auto *menu = new QAction(QStringLiteral("Add\tCtrl+A"), &form);
  EXPECT_EQ(lang.Text(QStringLiteral("Add")), QStringLiteral("Add")) << "English has no texts of its own";
  lang.SetLanguageID(1045);
  EXPECT_EQ(lang.Text(QStringLiteral("Add")), QStringLiteral("Dodaj"));
  EXPECT_EQ(lang.Text(QStringLiteral("Unknown")), QStringLiteral("Unknown"));
  // The key is "File not Found:" with its colon, and the path after it is carried over as it is.
  EXPECT_EQ(lang.Text(QStringLiteral("File not Found: /a/b.xml")), QStringLiteral("Nie znaleziono pliku: /a/b.xml"));
  EXPECT_EQ(lang.Text(QStringLiteral("Search: x")), QStringLiteral("Search: x")) << "only a key with its colon";
  // Messages with values: the values go to their places in the translation, as they are.
  EXPECT_EQ(lang.Text(QStringLiteral("Cannot open file \"/a/b c.ovp\"")), QStringLiteral("Nie można otworzyć pliku „/a/b c.ovp”"));
  // Here %1 is 2, %2 is 12 and %3 is "%1 x.ovp". Filling in %3 first and then searching the result
  // for %1 would give "(2 x.ovp)", so a value must not be scanned for placeholders.
  EXPECT_EQ(lang.Text(QStringLiteral("Page 2 of 12 (%1 x.ovp)")), QStringLiteral("(%1 x.ovp) strona 2 z 12"));
  // The key has quotes around %1 and this text has none, so the pattern must not match.
  EXPECT_EQ(lang.Text(QStringLiteral("Cannot open file a.ovp")), QStringLiteral("Cannot open file a.ovp")) << "the fixed words must stand";
  EXPECT_EQ(lang.Text(QStringLiteral("Add\nCannot open file \"a.ovp\"")), QStringLiteral("Dodaj\nNie można otworzyć pliku „a.ovp”"))
      << "each line of a message";
  lang.TranslateForm(&form);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Ustawienia kalendarza"));
  EXPECT_EQ(add->text(), QStringLiteral("Dodaj"));
  EXPECT_EQ(named->text(), QStringLiteral("Szukaj"));
  EXPECT_EQ(named->toolTip(), QStringLiteral("Szukaj zdjęć"));
  EXPECT_EQ(value->text(), QStringLiteral("12"));
  EXPECT_EQ(menu->text(), QStringLiteral("Dodaj\tCtrl+A"));
  // A text the program sets later is its English text from then on.
  add->setText(QStringLiteral("Search"));
  lang.TranslateForm(&form);
  EXPECT_EQ(add->text(), QStringLiteral("Szukaj"));
  lang.SetLanguageIndex(0);
  lang.TranslateForm(&form);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Calendar Settings"));
  // The text to restore is "Search", set after the first translation, and not the "Add" the label
  // was made with.
  EXPECT_EQ(add->text(), QStringLiteral("Search"));
  EXPECT_EQ(named->text(), QStringLiteral("Search"));
  EXPECT_EQ(named->toolTip(), QStringLiteral("Find pictures"));
  EXPECT_EQ(menu->text(), QStringLiteral("Add\tCtrl+A"));
}

// Lists of fixed English items are translated, those holding a name are data; an editable
// list only where marked a fixed set of choices, its edit text with it.
TEST_F(LangManagerTest, TranslatesTheItemsOfFixedLists) {
  TLangManager lang(Dir.filePath(QStringLiteral("builtin.lng")));
  lang.ScanForLangFiles(Dir.filePath(QStringLiteral("lang")));
  QWidget form;
  // The form owns each box as its parent, so the returned pointers hold until the form goes out of
  // scope.
  auto box = [&form](std::initializer_list<const char *> Items, bool Editable, bool Fixed) {
    auto *b = new QComboBox(&form);
    b->setEditable(Editable);
    if (Fixed) b->setProperty(FixedChoices, true);
    for (const char *t : Items) b->addItem(QString::fromUtf8(t));
    if (Editable) {
      // With no item selected, the edit text stands on its own, so a translated "Normal" there
      // can't come from the current item.
      b->setCurrentIndex(-1);
      b->setEditText(QStringLiteral("Normal"));
    }
    return b;
  };
  QComboBox *zoom = box({"Fit", "25%", "100%"}, false, false);
  // "Fit" has a translation, but "Holiday.jpg" beside it makes the whole list data, so both items
  // stay. In the zoom list, "25%" has no translation either and yet does not hold "Fit" back.
  QComboBox *names = box({"Fit", "Holiday.jpg"}, false, false);
  QComboBox *blend = box({"Normal", "Screen"}, true, true);
  // This box differs from blend only in lacking the FixedChoices mark, so the mark alone decides
  // the different results below.
  QComboBox *typed = box({"Normal", "Screen"}, true, false);
  // Joins the items and the shown text into one string, such as "Fit|25%|100%/Fit", so that one
  // comparison covers both. A box that isn't editable shows its first item, which became current
  // when it was added.
  const auto items = [](QComboBox *B) {
    QStringList l;
    for (int i = 0; i < B->count(); ++i) l << B->itemText(i);
    return l.join(u'|') + u'/' + B->currentText();
  };
  lang.SetLanguageID(1045);
  lang.TranslateForm(&form);
  EXPECT_EQ(items(zoom), QStringLiteral("Dopasuj|25%|100%/Dopasuj"));
  EXPECT_EQ(items(names), QStringLiteral("Fit|Holiday.jpg/Fit"));
  EXPECT_EQ(items(blend), QStringLiteral("Normalny|Ekran/Normalny"));
  EXPECT_EQ(items(typed), QStringLiteral("Normal|Screen/Normal"));
  lang.SetLanguageIndex(0);
  lang.TranslateForm(&form);
  EXPECT_EQ(items(zoom), QStringLiteral("Fit|25%|100%/Fit"));
  EXPECT_EQ(items(blend), QStringLiteral("Normal|Screen/Normal"));
}

} // namespace
