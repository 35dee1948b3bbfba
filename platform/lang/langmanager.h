#pragma once
// TLangManager: the user-interface languages. Language 0 is the built-in English, read from
// the program's own copy of "English.lng"; further languages are the ".lng" files of a folder.
// A language file is a UTF-8 ini file: section [Header] with LangID, Name and Locale, section
// [Constants] with the translated constants, and one section per form (named by the form's
// objectName) with "objectName.Caption" and "objectName.Hint" keys for its controls. A key that
// a language lacks keeps the built-in text.

#include "platform/core/inifile.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <vector>

class QComboBox;
class QObject;
class QWidget;

// Set true on an editable list that is a fixed set of choices the program reads by index: its
// items (and its edit text, when it names one) are translated as those of a plain list are.
inline constexpr char FixedChoices[] = "orvFixedChoices";

struct TLanguageInfo {
  int LangID = 0;
  QString Name;
  QLocale Locale;
  QString FileName;
};

class TLangManager {
public:
  // The built-in language from BuiltinFile (the program's resource copy by default).
  explicit TLangManager(const QString &BuiltinFile = QStringLiteral(":/lang/English.lng"));
  ~TLangManager();

  // Adds the ".lng" files of Folder (not its subfolders) in file-name order after language 0;
  // files that have no LangID are skipped. Forgets earlier scans.
  void ScanForLangFiles(const QString &Folder);
  int LanguageCount() const { return int(FLanguages.size()); }
  // Index 0 .. LanguageCount() - 1.
  const TLanguageInfo &Languages(int Index) const { return FLanguages.at(size_t(Index)); }
  int IndexOfID(int LangID) const;

  int LanguageIndex() const { return FIndex; }
  int LanguageID() const { return FLanguages[size_t(FIndex)].LangID; }
  QString LanguageName() const { return FLanguages[size_t(FIndex)].Name; }
  QLocale Locale() const { return FLanguages[size_t(FIndex)].Locale; }
  // An ID without a language selects language 0.
  void SetLanguageID(int LangID);
  void SetLanguageIndex(int Index);

  // The constant in the current language, else the built-in text, else empty.
  QString Constant(const QString &Name) const;
  // A built-in English text (a caption the program sets itself, a fixed message) in the current
  // language: the language's [Texts] section is keyed by the English text; else the text itself.
  // A menu's "\tShortcut" is kept, and so is what follows the colon of a fixed message
  // ("File not Found: a.xml") when the language names the text up to the colon. A message that
  // carries values ("Cannot open file \"a.ovp\"") is found by a key with %1, %2... in their
  // places, and the values go into the same places of the translation.
  QString Text(const QString &English) const;
  // Sets the captions and hints of Form's children (and of Form) from the form's section.
  // The texts found before the first call are the built-in ones. A caption the section does
  // not name (and that of an unnamed control) is looked up by its text in [Texts]. A text the
  // window wrote since the last call (a value beside its caption) stays as the window wrote it.
  void TranslateForm(QObject *Form) const;

private:
  enum TTextKind { TextCaption, TextTitle, TextToolTip };
  // Translates one text of O through [Texts] (see Text), and back when the language changes.
  void TranslateText(QObject *O, TTextKind Kind) const;
  void TranslateItems(QComboBox *Box) const;

  std::vector<TLanguageInfo> FLanguages;
  std::unique_ptr<TMemIniFile> FBuiltin;
  std::unique_ptr<TMemIniFile> FCurrent; // nil for language 0
  // The keys of the current language's [Texts] with values in them, as patterns, and their
  // translations.
  std::vector<std::pair<QRegularExpression, QString>> FTemplates;
  std::vector<QStringList> FTemplateOrders; // the placeholders of each key, in their order
  int FIndex = 0;
};

// A translated template with C-style conversions filled in order: each "%s" or "%d" (flags,
// width and precision are accepted and ignored) takes the next argument's text, "%%" gives "%".
// A conversion without an argument gives nothing; arguments never act as templates.
QString FormatTemplate(const QString &Template, std::initializer_list<QVariant> Args);
