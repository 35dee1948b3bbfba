#pragma once
// What the crop bitmap and its dialog ask of the application shell and the image library:
// the picture-open dialog and the shell's folders and settings. The shell implements these
// and hands them in with SetCropServices; without them a plain file dialog chooses the
// picture and the settings take their start values.

#include <QString>
#include <memory>

// The picture-open dialog of the image library, one use each.
class TdtpPictureOpenDialog {
public:
  virtual ~TdtpPictureOpenDialog() = default;
  // The folder the dialog opens in; an empty text keeps the dialog's own default.
  virtual void SetInitialDir(const QString &Folder) = 0;
  // Modal; true when the user confirmed a file.
  virtual bool Execute() = 0;
  // The chosen file's full path.
  virtual QString GetFileName() const = 0;
};

class TdtpCropServices {
public:
  virtual ~TdtpCropServices() = default;
  // A new picture-open dialog with the program's usual picture-dialog settings.
  virtual std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() = 0;
  // The picture folders ("spphoto", "spclip", "spframe", "spback"), each ending with "/".
  virtual QString PhotoFolder() const = 0;
  virtual QString ClipartFolder() const = 0;
  virtual QString FramesFolder() const = 0;
  virtual QString BackgroundsFolder() const = 0;
  // The folder of the last photo chosen for a shape named "Photo" while the program runs;
  // empty at start.
  virtual QString LastPhotoFolder() const = 0;
  virtual void SetLastPhotoFolder(const QString &Folder) = 0;
  // 4, 3, 2 or 1: chosen pictures load at RenderDPI x 2 / divisor.
  virtual int PictureQualityDivisor() const = 0;
  // The "Storage External" check box: new crop bitmaps keep their picture as an external file.
  virtual bool StorageExternal() const = 0;
  // The translated constant of that name ("dlgok", "strselcrop").
  virtual QString Translate(const QString &Name) const = 0;
  // The caption of the main window's load-from-file action.
  virtual QString LoadFromFileCaption() const = 0;
};

// The services in force; never nil (start values and a plain file dialog until the shell
// hands in its own). Not owned; the shell keeps its services alive while it runs and hands
// in nil before it frees them.
TdtpCropServices &CropServices();
void SetCropServices(TdtpCropServices *Services);
