#include "platform/lang/langmanager.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

namespace {

const char *const BuiltinCaption = "orvBuiltinCaption";
const char *const BuiltinHint = "orvBuiltinHint";
// The texts a form's keys last gave: a text that differs from it and from the built-in one is
// the window's own (a value after its caption, a page number) and stays.
const char *const ShownCaption = "orvShownCaption";
const char *const ShownHint = "orvShownHint";

bool WroteItsOwn(const QObject *O, const char *Shown, const QString &Now, const char *Builtin) {
  const QVariant shown = O->property(Shown);
  return shown.isValid() && Now != shown.toString() && Now != O->property(Builtin).toString();
}

TLanguageInfo ReadHeader(const TMemIniFile &Ini, const QString &FileName) {
  TLanguageInfo info;
  info.LangID = Ini.ReadInteger(QStringLiteral("Header"), QStringLiteral("LangID"), 0);
  info.Name = Ini.ReadString(QStringLiteral("Header"), QStringLiteral("Name"), QString());
  info.Locale = QLocale(Ini.ReadString(QStringLiteral("Header"), QStringLiteral("Locale"), QStringLiteral("en_US")));
  info.FileName = FileName;
  return info;
}

// The tab widget that shows Page as one of its tabs, or nil.
QTabWidget *TabOwner(QWidget *Page, int &Index) {
  QWidget *stack = Page->parentWidget();
  auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
  Index = tabs ? tabs->indexOf(Page) : -1;
  return Index >= 0 ? tabs : nullptr;
}

bool GetCaption(QObject *O, QString &Text) {
  if (auto *a = qobject_cast<QAction *>(O)) return Text = a->text(), true;
  if (auto *m = qobject_cast<QMenu *>(O)) return Text = m->title(), true;
  if (auto *b = qobject_cast<QAbstractButton *>(O)) return Text = b->text(), true;
  if (auto *l = qobject_cast<QLabel *>(O)) return Text = l->text(), true;
  if (auto *g = qobject_cast<QGroupBox *>(O)) return Text = g->title(), true;
  if (auto *w = qobject_cast<QWidget *>(O)) {
    int i;
    if (QTabWidget *t = TabOwner(w, i)) return Text = t->tabText(i), true;
  }
  return false;
}

void SetCaption(QObject *O, const QString &Text) {
  if (auto *a = qobject_cast<QAction *>(O)) return a->setText(Text);
  if (auto *m = qobject_cast<QMenu *>(O)) return m->setTitle(Text);
  if (auto *b = qobject_cast<QAbstractButton *>(O)) return b->setText(Text);
  if (auto *l = qobject_cast<QLabel *>(O)) return l->setText(Text);
  if (auto *g = qobject_cast<QGroupBox *>(O)) return g->setTitle(Text);
  if (auto *w = qobject_cast<QWidget *>(O)) {
    int i;
    if (QTabWidget *t = TabOwner(w, i)) t->setTabText(i, Text);
  }
}

QString GetHint(QObject *O) {
  if (auto *a = qobject_cast<QAction *>(O)) return a->toolTip();
  if (auto *w = qobject_cast<QWidget *>(O)) return w->toolTip();
  return QString();
}

void SetHint(QObject *O, const QString &Text) {
  if (auto *a = qobject_cast<QAction *>(O)) return a->setToolTip(Text);
  if (auto *w = qobject_cast<QWidget *>(O)) w->setToolTip(Text);
}

} // namespace

TLangManager::TLangManager(const QString &BuiltinFile) : FBuiltin(std::make_unique<TMemIniFile>(BuiltinFile)) {
  TLanguageInfo builtin = ReadHeader(*FBuiltin, QString());
  if (builtin.LangID == 0) builtin.LangID = 1033;
  if (builtin.Name.isEmpty()) builtin.Name = QStringLiteral("English");
  FLanguages.push_back(builtin);
}

TLangManager::~TLangManager() = default;

void TLangManager::ScanForLangFiles(const QString &Folder) {
  FLanguages.resize(1);
  const QStringList files = QDir(Folder).entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString &name : files) {
    const QString path = QDir(Folder).filePath(name);
    TMemIniFile ini(path);
    TLanguageInfo info = ReadHeader(ini, path);
    if (info.LangID == 0) continue;
    if (info.Name.isEmpty()) info.Name = QFileInfo(name).completeBaseName();
    FLanguages.push_back(info);
  }
  if (FIndex >= LanguageCount()) SetLanguageIndex(0);
}

int TLangManager::IndexOfID(int LangID) const {
  // The files come first: language 0 is only the fallback for its ID.
  for (int i = 1; i < LanguageCount(); ++i)
    if (FLanguages[size_t(i)].LangID == LangID) return i;
  return FLanguages[0].LangID == LangID ? 0 : -1;
}

void TLangManager::SetLanguageID(int LangID) { SetLanguageIndex(std::max(0, IndexOfID(LangID))); }

namespace {
// Where a value stands in a text of the language file: %1 to %9.
const QRegularExpression &Placeholder() {
  static const QRegularExpression expression(QStringLiteral("%[1-9]"));
  return expression;
}
} // namespace

void TLangManager::SetLanguageIndex(int Index) {
  if (Index < 0 || Index >= LanguageCount()) Index = 0;
  FIndex = Index;
  FCurrent = Index == 0 ? nullptr : std::make_unique<TMemIniFile>(FLanguages[size_t(Index)].FileName);
  FTemplates.clear();
  FTemplateOrders.clear();
  if (!FCurrent) return;
  const QRegularExpression &Placeholder = ::Placeholder();
  const QString section = QStringLiteral("Texts");
  for (const QString &key : FCurrent->ReadSection(section)) {
    if (!key.contains(Placeholder)) continue;
    // Each %N takes what stands in its place; the rest of the key must stand as it is.
    QString pattern;
    qsizetype at = 0;
    for (auto it = Placeholder.globalMatch(key); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      pattern += QRegularExpression::escape(key.mid(at, m.capturedStart() - at)) + QStringLiteral("(.*?)");
      at = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(key.mid(at));
    QRegularExpression expression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::DotMatchesEverythingOption);
    QStringList order;
    for (auto it = Placeholder.globalMatch(key); it.hasNext();) order << it.next().captured();
    FTemplates.emplace_back(expression, FCurrent->ReadString(section, key, QString()));
    FTemplateOrders.push_back(order);
  }
}

QString TLangManager::Text(const QString &English) const {
  if (!FCurrent || English.isEmpty()) return English;
  const QString section = QStringLiteral("Texts");
  const qsizetype tab = English.indexOf(QLatin1Char('\t'));
  const QString head = tab < 0 ? English : English.left(tab);
  const QString key = head.trimmed();
  const QString rest = tab < 0 ? QString() : English.mid(tab);
  if (key.isEmpty()) return English;
  if (FCurrent->ValueExists(section, key)) return FCurrent->ReadString(section, key, head) + rest;
  // A message of several lines (a question, then the error behind it): each line on its own.
  if (head.contains(QLatin1Char('\n'))) {
    QStringList lines = head.split(QLatin1Char('\n'));
    for (QString &line : lines) line = Text(line);
    return lines.join(QLatin1Char('\n')) + rest;
  }
  // A fixed message with what it is about after its colon: "File not Found: a.xml".
  const qsizetype colon = head.indexOf(QLatin1String(": "));
  if (colon > 0 && FCurrent->ValueExists(section, head.left(colon + 1)))
    return FCurrent->ReadString(section, head.left(colon + 1), QString()) + head.mid(colon + 1) + rest;
  for (size_t i = 0; i < FTemplates.size(); ++i) {
    const QRegularExpressionMatch m = FTemplates[i].first.match(head);
    if (!m.hasMatch()) continue;
    // The values go where their numbers stand in the translation, in one pass, so that a
    // value holding "%2" stays as it is.
    const QStringList &order = FTemplateOrders[i];
    const QString &translation = FTemplates[i].second;
    QString out;
    qsizetype at = 0;
    for (auto it = Placeholder().globalMatch(translation); it.hasNext();) {
      const QRegularExpressionMatch p = it.next();
      out += translation.mid(at, p.capturedStart() - at);
      const qsizetype n = order.indexOf(p.captured());
      out += n < 0 ? p.captured() : m.captured(int(n) + 1);
      at = p.capturedEnd();
    }
    return out + translation.mid(at) + rest;
  }
  return English;
}

QString TLangManager::Constant(const QString &Name) const {
  const QString section = QStringLiteral("Constants");
  if (FCurrent && FCurrent->ValueExists(section, Name)) return FCurrent->ReadString(section, Name, QString());
  return FBuiltin->ReadString(section, Name, QString());
}

void TLangManager::TranslateForm(QObject *Form) const {
  const QString section = Form->objectName();
  // A window's title is translated only where a language names it: titles the program sets
  // itself (the main window's project name) stay as they are.
  if (auto *w = qobject_cast<QWidget *>(Form); w && w->isWindow()) {
    const QString key = section + QStringLiteral(".Caption");
    const bool current = FCurrent && FCurrent->ValueExists(section, key);
    const bool own = WroteItsOwn(w, ShownCaption, w->windowTitle(), BuiltinCaption);
    if (!own && (current || FBuiltin->ValueExists(section, key))) {
      if (!w->property(BuiltinCaption).isValid()) w->setProperty(BuiltinCaption, w->windowTitle());
      w->setWindowTitle((current ? *FCurrent : *FBuiltin).ReadString(section, key, QString()));
      w->setProperty(ShownCaption, w->windowTitle());
    } else if (!own && w->property(BuiltinCaption).isValid()) {
      w->setWindowTitle(w->property(BuiltinCaption).toString());
      w->setProperty(ShownCaption, w->windowTitle());
    }
  }
  if (auto *w = qobject_cast<QWidget *>(Form); w && w->isWindow()) TranslateText(w, TextTitle);
  QList<QObject *> objects = Form->findChildren<QObject *>();
  objects.prepend(Form);
  for (QObject *o : objects) {
    const QString name = o->objectName();
    // Editable lists hold what a person typed or chose (fonts, years): never translated, unless
    // the program marks one as a fixed set of choices (FixedChoices) that it reads by index.
    if (auto *box = qobject_cast<QComboBox *>(o); box && (!box->isEditable() || box->property(FixedChoices).toBool()))
      TranslateItems(box);
    QString text;
    const bool captioned = GetCaption(o, text);
    if (name.isEmpty()) {
      if (captioned) {
        TranslateText(o, TextCaption);
        TranslateText(o, TextToolTip);
      }
      continue;
    }
    if (captioned) {
      const QString key = name + QStringLiteral(".Caption");
      const bool current = FCurrent && FCurrent->ValueExists(section, key);
      if (!current && !FBuiltin->ValueExists(section, key) && !o->property(BuiltinCaption).isValid()) {
        TranslateText(o, TextCaption);
      } else if (!WroteItsOwn(o, ShownCaption, text, BuiltinCaption)) {
        if (!o->property(BuiltinCaption).isValid()) o->setProperty(BuiltinCaption, text);
        QString value = o->property(BuiltinCaption).toString();
        if (current) value = FCurrent->ReadString(section, key, value);
        else if (FBuiltin->ValueExists(section, key)) value = FBuiltin->ReadString(section, key, value);
        else value = Text(value);
        if (value != text) SetCaption(o, value);
        o->setProperty(ShownCaption, value);
      }
    }
    const QString key = name + QStringLiteral(".Hint");
    const bool currentHint = FCurrent && FCurrent->ValueExists(section, key);
    if (!currentHint && !FBuiltin->ValueExists(section, key) && !o->property(BuiltinHint).isValid()) {
      TranslateText(o, TextToolTip);
      continue;
    }
    if (WroteItsOwn(o, ShownHint, GetHint(o), BuiltinHint)) continue;
    if (!o->property(BuiltinHint).isValid()) o->setProperty(BuiltinHint, GetHint(o));
    QString hint = o->property(BuiltinHint).toString();
    if (currentHint) hint = FCurrent->ReadString(section, key, hint);
    else if (FBuiltin->ValueExists(section, key)) hint = FBuiltin->ReadString(section, key, hint);
    if (hint != GetHint(o)) SetHint(o, hint);
    o->setProperty(ShownHint, hint);
  }
}

void TLangManager::TranslateItems(QComboBox *Box) const {
  // As TranslateText, for the items of a list the program fills with fixed English texts:
  // a list holding any other item (a name from a file) is data and left alone. Items without a
  // letter ("25%") read alike in every language and stay as they are.
  QStringList now;
  for (int i = 0; i < Box->count(); ++i) now << Box->itemText(i);
  const auto wordless = [](const QString &T) { return std::none_of(T.begin(), T.end(), [](QChar C) { return C.isLetter(); }); };
  const QVariant kept = Box->property("orvTextItems");
  if (!kept.isValid() || now != Box->property("orvTextItemsShown").toStringList()) {
    if (!FCurrent || now.isEmpty()) return;
    for (const QString &t : now)
      if (!wordless(t) && !FCurrent->ValueExists(QStringLiteral("Texts"), t.trimmed())) return;
    Box->setProperty("orvTextItems", now);
  }
  const QStringList english = Box->property("orvTextItems").toStringList();
  const QStringList before = Box->property("orvTextItemsShown").toStringList();
  QStringList shown;
  for (const QString &t : english) shown << (wordless(t) ? t : Text(t));
  Box->setProperty("orvTextItemsShown", shown);
  // A fixed choice's edit text with no item chosen ("Normal") names one of the items.
  QString edit;
  if (Box->isEditable() && Box->currentIndex() < 0) {
    const QString text = Box->currentText();
    qsizetype at = english.indexOf(text);
    if (at < 0) at = before.indexOf(text);
    if (at >= 0) edit = shown[at];
  }
  for (int i = 0; i < Box->count() && i < shown.size(); ++i)
    if (Box->itemText(i) != shown[i]) Box->setItemText(i, shown[i]);
  if (!edit.isEmpty()) Box->setEditText(edit);
}

void TLangManager::TranslateText(QObject *O, TTextKind Kind) const {
  // The English text is kept beside the control together with the text set from it; a text
  // the program set since then is its new English text.
  const char *english = Kind == TextCaption ? "orvTextCaption" : Kind == TextTitle ? "orvTextTitle" : "orvTextTip";
  const char *shown = Kind == TextCaption ? "orvTextCaptionShown" : Kind == TextTitle ? "orvTextTitleShown" : "orvTextTipShown";
  auto *w = qobject_cast<QWidget *>(O);
  QString now;
  if (Kind == TextCaption) {
    if (!GetCaption(O, now)) return;
  } else if (Kind == TextTitle) {
    if (!w) return;
    now = w->windowTitle();
  } else {
    now = GetHint(O);
  }
  const QVariant kept = O->property(english);
  if (!kept.isValid() || now != O->property(shown).toString()) {
    if (now.isEmpty() || (!kept.isValid() && Text(now) == now)) return;
    O->setProperty(english, now);
  }
  const QString value = Text(O->property(english).toString());
  O->setProperty(shown, value);
  if (value == now) return;
  if (Kind == TextCaption)
    SetCaption(O, value);
  else if (Kind == TextTitle)
    w->setWindowTitle(value);
  else
    SetHint(O, value);
}

QString FormatTemplate(const QString &Template, std::initializer_list<QVariant> Args) {
  QString out;
  auto arg = Args.begin();
  for (qsizetype i = 0; i < Template.size(); ++i) {
    const QChar c = Template[i];
    if (c != QLatin1Char('%') || i + 1 >= Template.size()) {
      out += c;
      continue;
    }
    if (Template[i + 1] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    while (j < Template.size() && (Template[j].isDigit() || Template[j] == QLatin1Char('.') ||
                                   Template[j] == QLatin1Char('-') || Template[j] == QLatin1Char('+')))
      ++j;
    if (j < Template.size() && (Template[j] == QLatin1Char('s') || Template[j] == QLatin1Char('d') ||
                                Template[j] == QLatin1Char('u'))) {
      if (arg != Args.end()) out += (arg++)->toString();
      i = j;
      continue;
    }
    out += c;
  }
  return out;
}
