// The shipped language files hold every constant the program's sources ask for: a missing
// constant shows as a blank caption or message. Every other language also translates the English
// captions the sources make in code: an untranslated one shows in English. Each guide names the
// captions of its own language.

#include "platform/core/inifile.h"
#include "tests/captions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QLibraryInfo>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

const QString Source = QStringLiteral(ORV_SOURCE_DIR);

// Every key passed as a literal to a constant lookup (Constant, TranslatedConstant, Translate)
// in the program's sources.
QSet<QString> AskedConstants() {
  static const QRegularExpression call(QStringLiteral(
      R"re(\b(?:Constant|TranslatedConstant|Translate)\(\s*(?:QStringLiteral|QLatin1String|QString::fromLatin1|u)?\(?\s*"([^"]+)")re"));
  QSet<QString> keys;
  for (const char *folder : {"app", "calendar", "effects", "engine", "library", "output", "panels", "platform"}) {
    QDirIterator it(Source + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(f.readAll());
      for (auto m = call.globalMatch(text); m.hasNext();) keys.insert(m.next().captured(1));
    }
  }
  return keys;
}

QStringList ShippedFiles() {
  QStringList files;
  for (const QString &name : QDir(Source + QStringLiteral("/resources/lang")).entryList({QStringLiteral("*.lng")}, QDir::Files))
    files << Source + QStringLiteral("/resources/lang/") + name;
  return files;
}

TEST(LanguageFiles, HoldEveryConstantTheProgramAsksFor) {
  const QSet<QString> asked = AskedConstants();
  // The scan finds the lookups (a broken pattern would find none and pass).
  for (const char *known : {"strStrona", "dlgoutline", "Enabled", "efects", "symInsert", "strTabPhotos"})
    EXPECT_TRUE(asked.contains(QString::fromLatin1(known))) << known;
  // Addresses and credits a language may leave empty; every other constant is a text.
  const QSet<QString> mayBeEmpty{QStringLiteral("update"), QStringLiteral("template"), QStringLiteral("officialsite"),
                                 QStringLiteral("strTranslatedBy")};
  const QStringList files = ShippedFiles();
  ASSERT_GE(files.size(), 2);
  for (const QString &file : files) {
    const TMemIniFile ini(file);
    QStringList missing, empty;
    for (const QString &key : asked) {
      if (!ini.ValueExists(QStringLiteral("Constants"), key))
        missing << key;
      else if (!mayBeEmpty.contains(key) && ini.ReadString(QStringLiteral("Constants"), key, QString()).trimmed().isEmpty())
        empty << key;
    }
    missing.sort();
    empty.sort();
    EXPECT_TRUE(missing.isEmpty()) << file.toStdString() << " lacks: " << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(empty.isEmpty()) << file.toStdString() << " has empty: " << empty.join(QStringLiteral(", ")).toStdString();
  }
}

TEST(LanguageFiles, TranslateEveryBuiltInConstantAndCaption) {
  const TMemIniFile english(Source + QStringLiteral("/resources/lang/English.lng"));
  for (const QString &file : ShippedFiles()) {
    const TMemIniFile ini(file);
    QStringList missing;
    for (const QString &section : english.ReadSections()) {
      if (section == QLatin1String("Header")) continue;
      for (const QString &key : english.ReadSection(section))
        if (!ini.ValueExists(section, key)) missing << section + QLatin1Char('/') + key;
    }
    EXPECT_TRUE(missing.isEmpty()) << file.toStdString() << " lacks: " << missing.join(QStringLiteral(", ")).toStdString();
  }
}

// The text of a C++ string literal's body.
QString Unescaped(const QString &Body) {
  QString out;
  for (qsizetype i = 0; i < Body.size(); ++i) {
    if (Body[i] != QLatin1Char('\\') || i + 1 >= Body.size()) {
      out += Body[i];
      continue;
    }
    const QChar c = Body[++i];
    out += c == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : c == QLatin1Char('t') ? QChar(QLatin1Char('\t')) : c;
  }
  return out;
}

// The arguments of the call whose opening parenthesis ends just before At, up to its closing one.
QString CallArguments(const QString &Text, qsizetype At) {
  int depth = 1;
  qsizetype j = At;
  for (; j < Text.size() && depth > 0; ++j) {
    const QChar c = Text[j];
    if (c == QLatin1Char('"')) {
      for (++j; j < Text.size() && Text[j] != QLatin1Char('"'); ++j)
        if (Text[j] == QLatin1Char('\\')) ++j;
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      --depth;
    }
  }
  return Text.mid(At, j - At - 1);
}

// A literal that is no caption (an object, class or file name, a format) or reads the same in
// every language (letters and units, formats, the program's name).
bool NoCaption(const QString &Text) {
  static const QRegularExpression name(QStringLiteral(
      R"(^(?:[a-z][a-z0-9]*[A-Z0-9_]\w*|T[a-z]+[A-Z]\w*|[A-Z][A-Za-z]*\d+|[a-z]+|[\w.]+\.\w+|[hmsz:.]+|<.*)$)"));
  static const QSet<QString> neutral{QStringLiteral("Orvatia"), QStringLiteral("Orvatia 2016"), QStringLiteral("mm"),
                                     QStringLiteral("cm"),      QStringLiteral("Hex"),
                                     // The help command's mark of a help in English.
                                     QStringLiteral(" (english)")};
  if (neutral.contains(Text)) return true;
  QString letters = Text;
  letters.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
  // "R", "X", "B :", "CMYK", "300 DPI"
  if (letters.size() <= 2 || letters == letters.toUpper()) return true;
  // A lowercase word is taken for a name, except the unit "inch".
  if (Text == QLatin1String("inch")) return false;
  return name.match(Text).hasMatch();
}

// Every English caption made in code: tr() and QT_TR_NOOP() texts, and the literals given to
// the calls that set or make a caption (setText, addItems, new QLabel, a panel's NamedControl,
// the helpers that make a labelled button or field, ...), with the file that makes it.
QMap<QString, QString> CodeCaptions() {
  static const QRegularExpression call(QStringLiteral(
      R"(\b(?:tr|QT_TR_NOOP|setText|setTitle|setWindowTitle|setToolTip|addItems?|setTabText|addTab|insertItem|)"
      R"(setItemText|addAction|addMenu|setPlaceholderText|Q(?:Label|CheckBox|PushButton|RadioButton|GroupBox|)"
      R"(ToolButton|Action|Menu)|NamedControl<\w+>|Make\w*|\w*Button|\w*Label|\w*Switch|label|radioGroup)\()"));
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  static const QRegularExpression comment(QStringLiteral(R"(//[^\n]*)"));
  // A constant's name, or the fallback given with it, is no caption of its own.
  static const QRegularExpression constant(
      QStringLiteral(R"(\b(?:Constant|TranslatedConstant|Translate|Text)\([^;]*?\))"));
  static const QRegularExpression twoLetters(QStringLiteral("[A-Za-z]{2}"));
  QMap<QString, QString> captions;
  for (const char *folder : {"app", "calendar", "effects", "library", "output", "panels", "platform/ui", "platform/lang"}) {
    QDirIterator it(Source + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) continue;
      QString text = QString::fromUtf8(f.readAll());
      text.remove(comment);
      for (auto m = call.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch c = m.next();
        QString arguments = CallArguments(text, c.capturedEnd());
        if (!c.captured().startsWith(QLatin1String("tr")) && !c.captured().startsWith(QLatin1String("QT_TR_NOOP")))
          arguments.remove(constant);
        for (auto l = literal.globalMatch(arguments); l.hasNext();) {
          const QString t = Unescaped(l.next().captured(1));
          if (!t.contains(twoLetters) || NoCaption(t)) continue;
          captions.insert(t, QDir(Source).relativeFilePath(file));
        }
      }
    }
  }
  return captions;
}

// Whether the language file shows Text translated: by its [Texts] (line by line, a fixed
// message by its part up to the colon), by the form key that holds the text in English, or
// because a form key there already holds it as it is.
bool Translates(const TMemIniFile &Language, const TMemIniFile &English, const QString &Text) {
  const QString texts = QStringLiteral("Texts");
  const QString key = Text.trimmed();
  if (Language.ValueExists(texts, key)) return true;
  if (Text.contains(QLatin1Char('\n'))) {
    for (const QString &line : Text.split(QLatin1Char('\n')))
      if (!line.trimmed().isEmpty() && !Translates(Language, English, line)) return false;
    return true;
  }
  const qsizetype colon = key.indexOf(QLatin1String(": "));
  if (colon > 0 && Language.ValueExists(texts, key.left(colon + 1))) return true;
  for (const QString &section : English.ReadSections()) {
    if (section == QLatin1String("Header") || section == QLatin1String("Constants")) continue;
    for (const QString &name : English.ReadSection(section))
      if (English.ReadString(section, name, QString()) == Text && Language.ValueExists(section, name)) return true;
  }
  for (const QString &section : Language.ReadSections()) {
    if (section == QLatin1String("Header") || section == QLatin1String("Constants") || section == texts) continue;
    for (const QString &name : Language.ReadSection(section))
      if (Language.ReadString(section, name, QString()) == Text) return true;
  }
  return false;
}

TEST(LanguageFiles, TranslateEveryCaptionMadeInCode) {
  const QMap<QString, QString> captions = CodeCaptions();
  // The scan finds captions of each kind: tr(), a marked array, a setter, a made control, a list.
  for (const char *known : {"Left", "Red Eye", "Alpha", "Current Size :", "Using [CTRL] + mouse drag", "Superhigh (slow)",
                            "Save to Web", "Holidays and Events"})
    EXPECT_TRUE(captions.contains(QString::fromLatin1(known))) << known;
  EXPECT_FALSE(captions.contains(QStringLiteral("sBitBtn1"))) << "an object name";
  const TMemIniFile english(Source + QStringLiteral("/resources/lang/English.lng"));
  for (const QString &file : ShippedFiles()) {
    const TMemIniFile ini(file);
    if (ini.ReadString(QStringLiteral("Header"), QStringLiteral("LangID"), QString()) == QLatin1String("1033")) continue;
    QStringList missing;
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
      if (!Translates(ini, english, it.key())) missing << QStringLiteral("\"%1\" (%2)").arg(it.key(), it.value());
    EXPECT_TRUE(missing.isEmpty()) << file.toStdString() << " lacks " << missing.size() << ": "
                                   << missing.join(QStringLiteral(", ")).toStdString();
  }
}

using captions::Readable;

// The captions a guide marks ("ui" spans, bold): each part of a menu path on its own.
QStringList GuideCaptions(const QString &File) {
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString html = QString::fromUtf8(f.readAll());
  static const QRegularExpression marked(
      QStringLiteral(R"(<span class="ui">(.*?)</span>|<b>(.*?)</b>|<strong>(.*?)</strong>)"),
      QRegularExpression::DotMatchesEverythingOption);
  QStringList captions;
  for (auto m = marked.globalMatch(html); m.hasNext();) {
    const QRegularExpressionMatch c = m.next();
    QString text = c.captured(1) + c.captured(2) + c.captured(3);
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const QString &part : text.split(QChar(0x2192))) captions << Readable(part);
  }
  return captions;
}

TEST(LanguageFiles, EachGuideNamesTheCaptionsOfItsLanguage) {
  const QString lang = Source + QStringLiteral("/resources/lang/");
  // Names that read the same in every language: the Effect tab's categories are folder names.
  // A single letter (the "T" of the text button) is no caption.
  QSet<QString> names{QStringLiteral("objects")};
  for (const QString &folder : QDir(Source + QStringLiteral("/resources/styles")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    names.insert(folder);
  // Qt's own file dialog, which the guides tell to type a path into.
  const char *const qtTexts[][2] = {{"QFileDialog", "File &name:"}};
  struct TGuide {
    const char *File, *Language, *Qt;
  };
  for (const TGuide &guide : {TGuide{"index.html", "English.lng", "en"}, TGuide{"pl/index.html", "Polski.lng", "pl"}}) {
    SCOPED_TRACE(guide.File);
    QSet<QString> texts = names;
    texts.unite(captions::FileTexts(TMemIniFile(lang + QLatin1String(guide.Language))).Texts);
    QTranslator qt;
    const bool translated = qt.load(QStringLiteral("qtbase_") + QLatin1String(guide.Qt), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    for (const auto &[context, text] : qtTexts) {
      const QString shown = translated ? qt.translate(context, text) : QString();
      texts.insert(Readable(shown.isEmpty() ? QString::fromLatin1(text) : shown));
    }
    // English is also every caption made in code, and every English text another language's
    // [Texts] translates.
    if (QLatin1String(guide.Language) == QLatin1String("English.lng")) {
      for (const QString &caption : CodeCaptions().keys()) texts.insert(Readable(caption));
      for (const QString &file : ShippedFiles())
        for (const QString &key : TMemIniFile(file).ReadSection(QStringLiteral("Texts"))) texts.insert(Readable(key));
    }
    const QStringList captions = GuideCaptions(Source + QStringLiteral("/resources/help/") + QLatin1String(guide.File));
    ASSERT_GT(captions.size(), 20) << "the guide's captions are found";
    QStringList foreign;
    for (const QString &caption : captions)
      if (std::count_if(caption.begin(), caption.end(), [](QChar c) { return c.isLetter(); }) > 1 && !texts.contains(caption))
        foreign << caption;
    foreign.removeDuplicates();
    EXPECT_TRUE(foreign.isEmpty()) << "named but not captions of the language: " << foreign.join(QStringLiteral(" | ")).toStdString();
  }
}

} // namespace
