/*
 * Builds a fixed-size message dialog by hand, runs it and keeps the application title used for
 * custom messages. CreateLocalizedMessageDialog measures the text first, derives the client size
 * from it and then places icon, text, line and buttons by the same measures, so a change to one
 * formula usually needs a change to its partner. The bit number of a button ties everything
 * together: it indexes ButtonInfos and, plus 4, the caption column of Texts.
 * LocalizedMessageDlgPos adjusts the position and runs the form, and LocalizedMessageDlg calls it
 * with the centred position.
 */
#include "platform/ui/messdlgs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {

// Four titles followed by eleven buttons. The titles stand in the order of TMsgDlgType and the
// captions in the order of the TMsgDlgBtn bits, so columns cannot be moved on their own.
constexpr int ColumnCount = 15;

// Titles of warning, error, information and confirmation, then Yes, No, OK, Cancel, Abort,
// Retry, Ignore, All, No to all, Yes to all and Help.
const char *const Texts[MessageLanguageCount][ColumnCount] = {
    {"Warning", "Error", "Information", "Confirm", "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All",
     "No to all", "Yes to all", "Help"},
    {"Предупреждение", "Ошибка", "Информация", "Подтверждение", "Да", "Нет", "OK", "Отмена", "Прервать", "Повторить",
     "Пропустить", "Все", "Нет для всех", "Да для всех", "Справка"},
    {"Aviso", "Erro", "Informação", "Confirmação", "Sim", "Não", "OK", "Cancelar", "Abortar", "Repetir", "Ignorar",
     "Todos", "Não a todos", "Sim a todos", "Ajuda"},
    {"Uyarı", "Hata", "Bilgi", "Onay", "Evet", "Hayır", "Tamam", "İptal", "Durdur", "Yeniden dene", "Yoksay", "Tümü",
     "Tümüne hayır", "Tümüne evet", "Yardım"},
    {"Warnung", "Fehler", "Information", "Bestätigung", "Ja", "Nein", "OK", "Abbrechen", "Abbruch", "Wiederholen",
     "Ignorieren", "Alle", "Alle nein", "Alle ja", "Hilfe"},
    {"Waarschuwing", "Fout", "Informatie", "Bevestigen", "Ja", "Nee", "OK", "Annuleren", "Afbreken", "Opnieuw",
     "Negeren", "Alles", "Nee op alles", "Ja op alles", "Help"},
    {"Avertissement", "Erreur", "Information", "Confirmation", "Oui", "Non", "OK", "Annuler", "Abandonner",
     "Réessayer", "Ignorer", "Tout", "Non à tout", "Oui à tout", "Aide"},
    {"Προειδοποίηση", "Σφάλμα", "Πληροφορίες", "Επιβεβαίωση", "Ναι", "Όχι", "OK", "Άκυρο", "Τερματισμός",
     "Επανάληψη", "Παράβλεψη", "Όλα", "Όχι σε όλα", "Ναι σε όλα", "Βοήθεια"},
    {"Advertencia", "Error", "Información", "Confirmación", "Sí", "No", "Aceptar", "Cancelar", "Abortar",
     "Reintentar", "Ignorar", "Todos", "No a todo", "Sí a todo", "Ayuda"},
    {"Ostrzeżenie", "Błąd", "Informacja", "Potwierdzenie", "Tak", "Nie", "OK", "Anuluj", "Przerwij", "Ponów",
     "Ignoruj", "Wszystko", "Nie dla wszystkich", "Tak dla wszystkich", "Pomoc"},
    {"Attenzione", "Errore", "Informazione", "Conferma", "Sì", "No", "OK", "Annulla", "Interrompi", "Riprova",
     "Ignora", "Tutti", "No a tutti", "Sì a tutti", "Aiuto"},
    {"Upozornění", "Chyba", "Informace", "Potvrzení", "Ano", "Ne", "OK", "Storno", "Přerušit", "Opakovat",
     "Ignorovat", "Vše", "Ne všem", "Ano všem", "Nápověda"},
    {"Предупреждение", "Грешка", "Информация", "Потвърждение", "Да", "Не", "OK", "Отказ", "Прекъсване", "Повторение",
     "Пропускане", "Всички", "Не за всички", "Да за всички", "Помощ"},
    {"Figyelmeztetés", "Hiba", "Információ", "Megerősítés", "Igen", "Nem", "OK", "Mégse", "Megszakítás", "Újra",
     "Kihagyás", "Mind", "Egyiket sem", "Mindet", "Súgó"},
    {"Попередження", "Помилка", "Інформація", "Підтвердження", "Так", "Ні", "OK", "Скасувати", "Перервати",
     "Повторити", "Пропустити", "Усі", "Ні для всіх", "Так для всіх", "Довідка"},
    {"警告", "錯誤", "資訊", "確認", "是", "否", "確定", "取消", "中止", "重試", "略過", "全部", "全部否", "全部是", "說明"},
    {"Varning", "Fel", "Information", "Bekräfta", "Ja", "Nej", "OK", "Avbryt", "Avsluta", "Försök igen", "Ignorera",
     "Alla", "Nej till alla", "Ja till alla", "Hjälp"},
    {"Advarsel", "Fejl", "Information", "Bekræft", "Ja", "Nej", "OK", "Annuller", "Afbryd", "Prøv igen", "Ignorer",
     "Alle", "Nej til alle", "Ja til alle", "Hjælp"},
    {"Avertisment", "Eroare", "Informație", "Confirmare", "Da", "Nu", "OK", "Anulare", "Abandon", "Reîncercare",
     "Ignorare", "Toate", "Nu la toate", "Da la toate", "Ajutor"},
    {"אזהרה", "שגיאה", "מידע", "אישור", "כן", "לא", "אישור", "ביטול", "הפסק", "נסה שוב", "התעלם", "הכל", "לא לכולם",
     "כן לכולם", "עזרה"},
    {"Upozorenje", "Pogreška", "Informacija", "Potvrda", "Da", "Ne", "U redu", "Odustani", "Prekini", "Ponovi",
     "Zanemari", "Sve", "Ne za sve", "Da za sve", "Pomoć"},
    {"Upozorenje", "Greška", "Informacija", "Potvrda", "Da", "Ne", "U redu", "Otkaži", "Prekini", "Ponovi",
     "Zanemari", "Sve", "Ne za sve", "Da za sve", "Pomoć"},
    {"Upozorenje", "Greška", "Informacija", "Potvrda", "Da", "Ne", "U redu", "Odustani", "Prekini", "Ponovi",
     "Zanemari", "Sve", "Ne za sve", "Da za sve", "Pomoć"},
    {"경고", "오류", "정보", "확인", "예", "아니요", "확인", "취소", "중단", "다시 시도", "무시", "모두", "모두 아니요",
     "모두 예", "도움말"},
    {"Advarsel", "Feil", "Informasjon", "Bekreft", "Ja", "Nei", "OK", "Avbryt", "Stopp", "Prøv igjen", "Ignorer",
     "Alle", "Nei til alle", "Ja til alle", "Hjelp"},
    {"هشدار", "خطا", "اطلاعات", "تأیید", "بله", "خیر", "تأیید", "لغو", "توقف", "تلاش مجدد", "نادیده گرفتن", "همه",
     "خیر برای همه", "بله برای همه", "راهنما"},
    {"تحذير", "خطأ", "معلومات", "تأكيد", "نعم", "لا", "موافق", "إلغاء", "إنهاء", "إعادة المحاولة", "تجاهل", "الكل",
     "لا للكل", "نعم للكل", "تعليمات"},
    {"Varoitus", "Virhe", "Tiedote", "Vahvistus", "Kyllä", "Ei", "OK", "Peruuta", "Keskeytä", "Yritä uudelleen",
     "Ohita", "Kaikki", "Ei kaikkiin", "Kyllä kaikkiin", "Ohje"},
    {"Upozornenie", "Chyba", "Informácia", "Potvrdenie", "Áno", "Nie", "OK", "Zrušiť", "Prerušiť", "Opakovať",
     "Ignorovať", "Všetko", "Nie všetkým", "Áno všetkým", "Pomocník"},
    {"Opozorilo", "Napaka", "Informacija", "Potrditev", "Da", "Ne", "V redu", "Prekliči", "Prekini", "Poskusi znova",
     "Prezri", "Vse", "Ne za vse", "Da za vse", "Pomoč"},
    {"Զգուշացում", "Սխալ", "Տեղեկություն", "Հաստատում", "Այո", "Ոչ", "Լավ", "Չեղարկել", "Ընդհատել", "Կրկնել",
     "Անտեսել", "Բոլորը", "Ոչ բոլորին", "Այո բոլորին", "Օգնություն"},
    {"Įspėjimas", "Klaida", "Informacija", "Patvirtinimas", "Taip", "Ne", "Gerai", "Atšaukti", "Nutraukti", "Kartoti",
     "Nepaisyti", "Visi", "Ne visiems", "Taip visiems", "Žinynas"},
    {"Cảnh báo", "Lỗi", "Thông tin", "Xác nhận", "Có", "Không", "OK", "Hủy", "Hủy bỏ", "Thử lại", "Bỏ qua", "Tất cả",
     "Không cho tất cả", "Có cho tất cả", "Trợ giúp"},
    {"คำเตือน", "ข้อผิดพลาด", "ข้อมูล", "ยืนยัน", "ใช่", "ไม่ใช่", "ตกลง", "ยกเลิก", "หยุด", "ลองใหม่", "ข้าม", "ทั้งหมด",
     "ไม่ทั้งหมด", "ใช่ทั้งหมด", "วิธีใช้"},
    {"Папярэджанне", "Памылка", "Інфармацыя", "Пацвярджэнне", "Так", "Не", "OK", "Скасаваць", "Перапыніць",
     "Паўтарыць", "Прапусціць", "Усе", "Не для ўсіх", "Так для ўсіх", "Даведка"},
};

// Name becomes the button's object name and stays English whatever the caption language; Result is
// the code the dialog ends with.
struct TButtonInfo {
  const char *Name;
  int Result;
};
// Indexed by bit number, so the order must match TMsgDlgBtn: mbCancel is 1 << 3 and its entry is
// number 3.
constexpr TButtonInfo ButtonInfos[11] = {{"Yes", mrYes},         {"No", mrNo},       {"OK", mrOk},
                                         {"Cancel", mrCancel},   {"Abort", mrAbort}, {"Retry", mrRetry},
                                         {"Ignore", mrIgnore},   {"All", mrAll},     {"NoToAll", mrNoToAll},
                                         {"YesToAll", mrYesToAll}, {"Help", mrNone}};

// Keeps two ways of leaving apart: Esc ends with EscapeResult, while reject() ends with mrCancel
// even when the box has no Cancel button. A Yes/No box thus returns mrNo for Esc and mrCancel for
// the title bar.
class TMessageForm : public QDialog {
public:
  using QDialog::QDialog;
  // Set by CreateLocalizedMessageDialog once the buttons are known; mrCancel holds until then.
  int EscapeResult = mrCancel;

  // Closing by the title bar.
  void reject() override { done(mrCancel); }

protected:
  // Esc has to be taken before QDialog sees it, because QDialog would call reject() and lose
  // EscapeResult. Esc with a modifier and other keys go on to QDialog, which also handles Enter
  // for the default button.
  void keyPressEvent(QKeyEvent *Event) override {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
      done(EscapeResult);
      return;
    }
    QDialog::keyPressEvent(Event);
  }
};

// For mtCustom the value returned names no standard icon, so the caller asks only when hasIcon is
// true.
QStyle::StandardPixmap IconOf(TMsgDlgType Type) {
  switch (Type) {
  case TMsgDlgType::mtWarning: return QStyle::SP_MessageBoxWarning;
  case TMsgDlgType::mtError: return QStyle::SP_MessageBoxCritical;
  case TMsgDlgType::mtInformation: return QStyle::SP_MessageBoxInformation;
  case TMsgDlgType::mtConfirmation: return QStyle::SP_MessageBoxQuestion;
  case TMsgDlgType::mtCustom: break;
  }
  return QStyle::SP_CustomBase;
}

} // namespace

// The two indices fail differently: a bad language falls back to row 0, English, while a bad
// column gives a null string. Language 2 with column 4 gives "Sim".
QString MessageDialogText(int LanguageIndex, int Column) {
  if (LanguageIndex < 0 || LanguageIndex >= MessageLanguageCount) LanguageIndex = 0;
  if (Column < 0 || Column >= ColumnCount) return QString();
  return QString::fromUtf8(Texts[LanguageIndex][Column]);
}

std::unique_ptr<QDialog> CreateLocalizedMessageDialog(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                                      int LanguageIndex) {
  // The form owns the panel, and the panel owns the labels, line and buttons, so deleting the form
  // frees them together.
  auto form = std::make_unique<TMessageForm>();
  form->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  const QFontMetrics fm(form->font());
  // Dialog units: a quarter of the average letter width, an eighth of the font height.
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The string holds 52 letters. The lower bound of 1 keeps the horizontal measures from
  // collapsing to zero with a tiny font.
  const int avgWidth = std::max(1, fm.horizontalAdvance(letters) / 52);
  // Multiplying before dividing keeps the precision: with an average width of 7, hu(8) is 14 and
  // hu(90) is 157. With a font height of 16, vu(8) is 16 and vu(10) is 20.
  auto hu = [&](int n) { return n * avgWidth / 4; };
  auto vu = [&](int n) { return n * fm.height() / 8; };
  const int hMargin = hu(8), vMargin = vu(8), hSpacing = hu(10), vSpacing = vu(10);
  const int buttonWidth = hu(90), buttonHeight = 32, buttonSpacing = hu(4);

  const QScreen *screen = QGuiApplication::primaryScreen();
  // Without a screen a 1024 x 768 area stands in, so the measuring below still has a width to wrap
  // at.
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // The text wraps at half the available width. The zero height sets no limit, as the returned
  // rectangle grows with the number of lines.
  const QRect textRect = fm.boundingRect(QRect(0, 0, avail.width() / 2, 0), Qt::TextWordWrap, Msg);
  const bool hasIcon = DlgType != TMsgDlgType::mtCustom;
  int textWidth = textRect.width(), textHeight = textRect.height();
  int textAreaWidth = textWidth, textAreaHeight = textHeight;
  // The icon takes 32 pixels plus a gap to the left of the text, and a single line of text still
  // needs the icon's height.
  if (hasIcon) {
    textAreaWidth += hSpacing + 32;
    textAreaHeight = std::max(textAreaHeight, 32);
  }

  int count = 0;
  for (int bit = 0; bit < 11; ++bit)
    if (Buttons & (1 << bit)) ++count;
  // There is one gap fewer than there are buttons, and max keeps an empty set from giving a
  // negative width. With a button width of 157 and a gap of 7, two buttons take 321 pixels.
  const int buttonsWidth = count * buttonWidth + std::max(0, count - 1) * buttonSpacing;
  const int clientWidth = std::max(textAreaWidth, buttonsWidth) + 2 * hMargin;
  // The 32 is the button row. With vMargin 16, vSpacing 20 and a text area 32 high this gives 136;
  // the buttons then start at 98 and end at 130, leaving 6 pixels below them.
  const int clientHeight = textAreaHeight + 32 + 2 * vSpacing + 2 * vMargin;
  form->setFixedSize(clientWidth, clientHeight);
  form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  // The same fallback as in MessageDialogText, done once for the title and the captions.
  const int row = (LanguageIndex < 0 || LanguageIndex >= MessageLanguageCount) ? 0 : LanguageIndex;
  // The type's number doubles as the title column, which holds for 0 to 3 only. mtCustom is 4, the
  // column of "Yes", so it must take the application title instead.
  form->setWindowTitle(DlgType == TMsgDlgType::mtCustom ? ApplicationTitle()
                                                        : MessageDialogText(row, int(DlgType)));

  auto *panel = new QFrame(form.get());
  panel->setObjectName(QStringLiteral("Panel"));
  panel->setProperty("skinSection", QStringLiteral("WEBBUTTON"));
  panel->setGeometry(0, 0, clientWidth, clientHeight);
  int textLeft = hMargin;
  if (hasIcon) {
    auto *icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("Image"));
    icon->setPixmap(form->style()->standardIcon(IconOf(DlgType)).pixmap(32, 32));
    // The icon sits half a spacing higher than the text, whose top is at vMargin + vSpacing.
    icon->setGeometry(hMargin, vSpacing / 2 + vMargin, 32, 32);
    // Matches the width added to textAreaWidth above, so the text begins right of the icon and its
    // gap.
    textLeft += 32 + hSpacing;
  }
  auto *message = new QLabel(panel);
  message->setObjectName(QStringLiteral("Message"));
  // Left to itself a QLabel would detect markup and render it; the size above was measured on the
  // plain characters, tags included.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setText(Msg);
  message->setGeometry(textLeft, vMargin + vSpacing, textWidth + 2, textHeight);
  auto *bevel = new QFrame(panel);
  bevel->setObjectName(QStringLiteral("Bevel"));
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  // The line starts 10 pixels left of the panel and ends 10 pixels right of it. The panel clips
  // both ends, so it runs from edge to edge.
  bevel->setGeometry(-10, textAreaHeight + vMargin + 2 * vSpacing, clientWidth + 20, 2);

  // These are bit numbers, not masks: OK is preferred for Enter, then Yes, then Retry, and -1
  // means no default button. In a Yes/No box the default is 0 (Yes) and the cancel bit is 1 (No);
  // in a box with OK alone both are 2.
  const int defaultBit = (Buttons & mbOK) ? 2 : (Buttons & mbYes) ? 0 : (Buttons & mbRetry) ? 5 : -1;
  const int cancelBit = (Buttons & mbCancel) ? 3 : (Buttons & mbNo) ? 1 : (Buttons & mbOK) ? 2 : -1;
  form->EscapeResult = cancelBit >= 0 ? ButtonInfos[cancelBit].Result : mrCancel;
  // Centres the row of buttons; where the buttons are the widest part, this comes out as hMargin.
  int x = (clientWidth - buttonsWidth) / 2;
  const int y = textAreaHeight + vMargin + 2 * vSpacing + vSpacing / 2;
  // The handlers need a plain pointer, since the unique_ptr is handed to the caller. The form
  // itself stays at the same address.
  TMessageForm *f = form.get();
  for (int bit = 0; bit < 11; ++bit) {
    if (!(Buttons & (1 << bit))) continue;
    // Skips the four title columns: bit 3 reads column 7, "Cancel" in English.
    auto *b = new QPushButton(MessageDialogText(row, 4 + bit), panel);
    b->setObjectName(QString::fromLatin1(ButtonInfos[bit].Name));
    b->setGeometry(x, y, buttonWidth, buttonHeight);
    // Push buttons in a dialog are auto-default, which would let the default mark follow the
    // focus. Switched off, the mark stays on the button chosen below.
    b->setAutoDefault(false);
    if (bit == defaultBit) {
      b->setDefault(true);
      b->setFocus();
    }
    // There is no help viewer: the Help button closes nothing and answers nothing.
    const int result = ButtonInfos[bit].Result;
    // Both values are captured by copy because the click comes after this function has returned.
    // Naming f as the context drops the connection when the form is destroyed.
    if (bit != 10) QObject::connect(b, &QPushButton::clicked, f, [f, result] { f->done(result); });
    x += buttonWidth + buttonSpacing;
  }
  // Centres on the available area, without task bars. LocalizedMessageDlgPos reads this position
  // back as its starting point.
  form->move(avail.center() - QPoint(clientWidth / 2, clientHeight / 2));
  return form;
}

int LocalizedMessageDlgPos(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpContext, int X,
                           int Y, int LanguageIndex) {
  std::unique_ptr<QDialog> form = CreateLocalizedMessageDialog(Msg, DlgType, Buttons, LanguageIndex);
  Q_UNUSED(HelpContext);
  QPoint p = form->pos();
  // Each axis is decided alone: a negative value keeps the centred coordinate, so X = 100 with Y =
  // -1 puts the left edge at 100 and leaves the box centred vertically.
  if (X >= 0) p.setX(X);
  if (Y >= 0) p.setY(Y);
  form->move(p);
  // Blocks until done() is called and returns its code; the form is destroyed on leaving.
  return form->exec();
}

int LocalizedMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpContext,
                        int LanguageIndex) {
  // -1 on both axes keeps the centred position.
  return LocalizedMessageDlgPos(Msg, DlgType, Buttons, HelpContext, -1, -1, LanguageIndex);
}

namespace {
// The key shared by the setter and the getter below; both must use the same one.
constexpr char TitleProperty[] = "orvApplicationTitle";
}

// Does nothing before the application object exists, so a title set too early is lost.
void SetApplicationTitle(const QString &Title) {
  if (QCoreApplication *app = QCoreApplication::instance()) app->setProperty(TitleProperty, Title);
}

QString ApplicationTitle() {
  const QCoreApplication *app = QCoreApplication::instance();
  // A title that was never set reads as an empty string too, because a missing property converts
  // to one.
  return app ? app->property(TitleProperty).toString() : QString();
}
