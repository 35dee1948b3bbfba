// The start services of the crop bitmap: a plain file dialog and the shell's start values.

#include "engine/photos/cropservices.h"

#include <QApplication>
#include <QFileDialog>

namespace {

class TPlainPictureOpenDialog : public TdtpPictureOpenDialog {
public:
  void SetInitialDir(const QString &Folder) override { FFolder = Folder; }
  bool Execute() override {
    // Qt returns an empty text when the user cancels, which becomes false below; a repeated
    // Execute replaces the earlier path.
    FFileName = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), FFolder);
    return !FFileName.isEmpty();
  }
  QString GetFileName() const override { return FFileName; }

private:
  QString FFolder, FFileName;
};

class TStartCropServices : public TdtpCropServices {
public:
  std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() override {
    return std::make_unique<TPlainPictureOpenDialog>();
  }
  // The empty folders pass through StartFolder to the dialog, which then opens in its own default
  // place.
  QString PhotoFolder() const override { return QString(); }
  QString ClipartFolder() const override { return QString(); }
  QString FramesFolder() const override { return QString(); }
  QString BackgroundsFolder() const override { return QString(); }
  QString LastPhotoFolder() const override { return FLastPhotoFolder; }
  void SetLastPhotoFolder(const QString &Folder) override { FLastPhotoFolder = Folder; }
  // The "High" item of the resample choice.
  int PictureQualityDivisor() const override { return 2; }
  bool StorageExternal() const override { return false; }
  QString Translate(const QString &Name) const override {
    if (Name == QLatin1String("dlgok")) return QStringLiteral("OK");
    if (Name == QLatin1String("strselcrop")) return QStringLiteral("Select Crop Area");
    // A name not known here comes back unchanged, so it shows up as the caption itself.
    return Name;
  }
  QString LoadFromFileCaption() const override { return QStringLiteral("Replace Image"); }

private:
  QString FLastPhotoFolder;
};

TStartCropServices &StartServices() {
  // Built at the first call and kept to the end of the program, so the last photo folder outlives
  // a single dialog and no start order between files matters.
  static TStartCropServices services;
  return services;
}

TdtpCropServices *Current = nullptr;

} // namespace

// The choice is made at each call, so SetCropServices takes effect at the next one; a reference
// obtained earlier stays with the previous services.
TdtpCropServices &CropServices() { return Current ? *Current : StartServices(); }

void SetCropServices(TdtpCropServices *Services) { Current = Services; }
