#pragma once
// What the effect dialogs need of the program around them: translations, the multilingual
// message box, the program folder, the picture-open dialog and the colour dialog. The shell
// implements it and hands it to each dialog; tests fake it.

#include "platform/gfx/types.h"

#include <QString>

class QWidget;

class TEffectDialogHost {
public:
  virtual ~TEffectDialogHost() = default;

  // Translates the texts of Form and its children (keyed by objectName) from the language
  // section Section.
  virtual void TranslateForm(QWidget *Form, const QString &Section) = 0;
  // The translated constant Name; empty when the language has none.
  virtual QString TranslatedConstant(const QString &Name) = 0;
  // The information box of the multilingual message box with the button OK, in the language
  // that the translated constant LanguageName gives; Text, a translated text or one of the
  // program's English texts, shows in the interface's language.
  virtual void ShowInformation(QWidget *Parent, const QString &Text, const QString &LanguageName) = 0;
  // The program folder, ending with "/".
  virtual QString ProgramFolder() = 0;
  // The picture open dialog in Folder; the chosen file, empty on cancel.
  virtual QString OpenPicture(QWidget *Parent, const QString &Folder, int LanguageNumber) = 0;
  // The colour dialog on Initial; false on cancel. The default asks the program's colour
  // dialog (TsColorDialogEx); the colour chosen is opaque.
  virtual bool ChooseColor(QWidget *Parent, TColor32 Initial, TColor32 &Chosen);
};
