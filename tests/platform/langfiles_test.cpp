// The shipped language files hold every constant the program's sources ask for: a missing
// constant shows as a blank caption or message.

#include "platform/core/inifile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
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

} // namespace
