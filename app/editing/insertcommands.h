#pragma once
// TInsertCommands: the Insert menu's commands. Each makes a new shape, sets it up and hands it
// to the document editor, to be placed by the next click (BeginInsertShape) or drawn by a drag
// (BeginDrawShape); the backgrounds are inserted at once at the bottom of the page. Object
// files (".qbw") are saved from the focused shape and inserted again from here.

#include "platform/ui/messdlgs.h"
#include "platform/xml/packedxml.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TdtpDocument;
class TdtpPictureOpenDialog;
class TdtpEffectShape;
class TdtpShape;
struct TEditState;

// The values last used in the panels of each kind, given to new shapes; unset appliers leave
// the class defaults (the property panels fill them).
struct TShapeDefaults {
  std::function<void(TdtpShape &)> ApplyTextShapeDefaults, ApplyMemoShapeDefaults, ApplyPolygonShapeDefaults,
      ApplyCalendarListDefaults, ApplyCalendarGridDefaults;
};
// The appliers of the property panels' last-used values (panels/shapedefaults.h).
TShapeDefaults PanelShapeDefaults();

class TInsertHost {
public:
  virtual ~TInsertHost() = default;
  // A picture-open dialog with the program's picture settings.
  virtual std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() = 0;
  // The name an object is saved under (a save dialog in Folder); empty when cancelled.
  virtual QString ChooseObjectSaveName(const QString &Folder) = 0;
  // An object file to insert (the template browser in "style" mode, or a file dialog on
  // Folders); empty when cancelled.
  virtual QString ChooseObjectFile(const QStringList &Folders) = 0;
  virtual void UpdateActionStates() {}
  virtual void SetStatusText(const QString &Text) { (void)Text; }
  // A shape placed at once, as if the user had inserted it.
  virtual void ShapeInsertClosed(TdtpShape *Shape) { (void)Shape; }
  // The save progress (kind ptSaveFile): fraction of 10 steps; 1 ends it.
  virtual void SaveProgress(float Fraction, int Step) { (void)Fraction, (void)Step; }
  // The "FirstDay" setting: 1 Sunday .. 7 Saturday, else the locale's first weekday.
  virtual int FirstDay() { return 2; }
  // RenderDPI x 2 / ResampleDivisor: the resolution pictures load at.
  virtual float PictureLoadDpi() { return 300; }
  virtual QString Constant(const QString &Name) { (void)Name; return QString(); }
  // The multilingual message box; a TModalResult.
  virtual int Message(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    (void)Text, (void)Type, (void)Buttons;
    return mrNone;
  }
};

class TInsertCommands {
public:
  // ProgramFolder and SettingsFolder end with "/".
  TInsertCommands(TdtpDocument &Document, TInsertHost &Host, TEditState &State, const QString &ProgramFolder,
                  const QString &SettingsFolder);

  TShapeDefaults Defaults;
  // Default texts of new text and memo shapes.
  QString DefaultText = QStringLiteral("Text tekst Testo");
  QString DefaultMemoText = QStringLiteral("memo text Text tekst Testo");
  // Start folders of the picture dialogs; each follows the picture last chosen this run.
  QString ClipartsFolder, BackgroundsFolder;
  // The program's objects and the user's (where saved objects go).
  QString ProgramObjectsFolder, UserObjectsFolder;
  // The largest XML text an object file may hold.
  qint64 MaxObjectSize = MaxPackedXmlSize;
  // The shape command last run ("acShapeAddEllipse", ...); acShape repeats it.
  QString LastShapeAction;

  // Runs one insert command by action name; false for a name that is none.
  bool Execute(const QString &Action);
  // acShape: the last shape command, the rectangle when none ran.
  void acShapeExecute();
  void acShapeAddBitmapExecute();
  void acshapeaddbackgroundExecute(bool EditorRefreshing);
  void acAddColorBackgroundExecute(bool EditorRefreshing);
  // The new shape of a placed command, set up, before it is handed to the editor; nil for
  // the picture and background commands and unknown names.
  std::unique_ptr<TdtpShape> NewShape(const QString &Action, bool &Draw);

  void acSaveShapeToFileExecute();
  void AddMoreObjectClick();
  // Reads an object file (a preview's name maps to its ".qbw") and hands its shape to the
  // editor; a missing file does nothing. Raises a bad file's error after closing the undo
  // group and clearing ApplyingFile.
  void InsertObjectFromFile(const QString &FileName);
  // The target of a style or text-effect file: a shape index of the current page, or this
  // value for the focused shape.
  static constexpr int FocusedTarget = 1000;
  // Apply a style or text-effect file to the target effect shape as one undo step with
  // ApplyingFile set; nothing for a missing file, without a target, or for the focused shape
  // while nothing is selected. A bad file's error is raised after the flag is cleared.
  void ApplyStyleFile(const QString &FileName, int Target = FocusedTarget);
  void ApplyTextEffectFile(const QString &FileName, int Target = FocusedTarget);

private:
  TdtpDocument &FDocument;
  TInsertHost &FHost;
  TEditState &FState;
  // A chosen picture, loaded into a new photo; nil when the dialog was cancelled.
  QString ChoosePicture(QString &Folder);
  // Runs Load; a picture that cannot be read is said so in a box with OK, and false returns.
  bool LoadsPicture(const QString &File, const std::function<void()> &Load);
  TdtpEffectShape *StyleTarget(int Target) const;
  void ApplyLookFile(bool (*Apply)(TdtpEffectShape &, const QString &), const QString &FileName, int Target);
};

// Writes the object file of Shape: packed XML with the root "NowyShape", and beside it the
// 230 x 230 JPEG preview (same name, ".jpg"). Through temporary files renamed when complete.
void WriteObjectFile(TdtpShape &Shape, const QString &FileName);
// The picture background on the document's current page: a photo of File loaded at Dpi for
// the page, cropped to its centre, over the whole page, named "BackGr", selectable but not
// resizable, movable or rotatable, at index 0 in place of an earlier "BackGr" there. Nil
// without a current page.
TdtpShape *PlacePictureBackground(TdtpDocument &Document, const QString &File, float Dpi);
// The shape an object file holds: its class by "ClassName" (the base shape for a name not
// registered), read from the root. Raises a bad file's error.
std::unique_ptr<TdtpShape> ReadObjectFile(const QString &FileName, qint64 MaxSize = MaxPackedXmlSize);
// Name with its last four characters replaced by Extension (".qbw", ".jpg").
QString SwapExtension(const QString &Name, const QString &Extension);
