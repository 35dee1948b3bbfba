#pragma once
// TPanelServices: everything a property panel asks of the program around it. The main
// window implements it and hands it to RegisterStandardPanels; tests fake it. Panels keep a
// reference; the services outlive every panel made through the factory.

#include "engine/document/docservices.h"
#include "platform/gfx/types.h"

#include <QColor>
#include <QLocale>
#include <QString>

class QWidget;
class TdtpEffect;
class TPictureEditing;
class TEffectDialogHost;

// Millimetres per shown unit, decimals and spin step: (1, 2, 1.0) mm, (10, 2, 0.1) cm,
// (25.4, 3, 0.025) inches.
struct TDisplayUnit {
  double Factor = 1;
  int Decimals = 2;
  double Step = 1;
};

class TPanelServices {
public:
  virtual ~TPanelServices() = default;

  // Captions of the main window's actions, menus and tabs by objectName ("tsShape",
  // "acFileSave", "mniEdit1"); empty for an unknown name.
  virtual QString ActionCaption(const QString &Name) = 0;
  virtual QString TabCaption(const QString &Name) = 0;
  // The translated constant Name ("efects", "Enabled"); empty when the language has none.
  virtual QString TranslatedConstant(const QString &Name) = 0;
  // A fixed English text (an effect's name) in the current language; the text itself when
  // the language has none.
  virtual QString TranslatedText(const QString &English) = 0;
  // Translates Panel and its children (keyed by objectName) from the language section.
  virtual void TranslatePanel(QWidget *Panel, const QString &Section) = 0;
  // A folder setting of the options ("spframe", ...), ending with "/".
  virtual QString FolderSetting(const QString &Key) = 0;
  // Remembers Folder in that folder setting: the folder a picture was last loaded from
  // for a shape of that kind.
  virtual void SetFolderSetting(const QString &Key, const QString &Folder) = 0;
  // The program folder and the settings folder, each ending with "/".
  virtual QString ProgramFolder() = 0;
  virtual QString SettingsFolder() = 0;
  virtual TDisplayUnit DisplayUnit() = 0;
  // The skin's background colour (the thumbnail views blend into it).
  virtual QColor SkinBackgroundColor() = 0;
  // The number and date formats of the user-interface language (month names and the like).
  virtual QLocale UIFormatSettings() = 0;
  // The multilingual message box.
  virtual TdtpMessageService &Messages() = 0;
  // The main window's document progress handler: kind 7 ("Saving"), a fraction and the
  // step; fraction 1.0 hides the progress window.
  virtual void Progress(int Kind, float Fraction, int Step) = 0;
  // The main window's picture progress bar: a picture written back, steps 1 to 5; 0 ends it.
  virtual void PictureProgress(int Step) = 0;
  // The picture open dialog starting in Folder; the chosen file, empty on cancel.
  virtual QString OpenPicture(QWidget *Parent, const QString &Folder) = 0;
  // A file save dialog: start folder, default extension and filter; empty on cancel.
  virtual QString SaveFile(QWidget *Parent, const QString &Folder, const QString &Extension,
                           const QString &Filter) = 0;
  // The gradient builder on the gradient effect; true after OK (the effect's stops are then
  // rebuilt by the builder's segments).
  virtual bool EditGradient(QWidget *Parent, TdtpEffect &GradientEffect) = 0;
  // The template browser in the mode ("textury"); the chosen file, empty on cancel.
  virtual QString BrowseTemplates(QWidget *Parent, const QString &Mode) = 0;
  // The Effect tab's category handler and then its "Advanced" handler.
  virtual void CloseAdvancedView() = 0;
  // The colour-adjust dialog and the retouch window of the picture panel; nil without them.
  virtual TPictureEditing *PictureEditing() { return nullptr; }
  // What the effect dialogs (retouch window, histogram, gradient builder) ask of the
  // program; nil where there is none.
  virtual TEffectDialogHost *EffectDialogs() { return nullptr; }
};
