#pragma once
// TfrmCreator: the design wizard. It builds a project from a template in four steps (template,
// photos, background, create): the template shows in a preview document of its own, its
// "Photo" placeholders take the chosen photos in a random order that moves every photo, and
// Create opens the template in the main window as a new project and carries the photos and
// the background over.

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TdtpCropBitmap;
class TdtpDocument;
class TdtpShape;
class TWizard;
struct TColor;

// The edge colour of a preview shape's handles: a text's outline colour when it is outlined,
// else its font colour; a polygon's outline colour when it is outlined, else its fill
// colour; the page colour for any other shape and for a shape holding a gradient effect.
TColor CreatorHandleEdgeColor(const TdtpShape &Shape, TColor PageColor);

// What the wizard asks of the shell; tests hand in a fake.
class TCreatorHost {
public:
  virtual ~TCreatorHost() = default;
  // The template browser in that mode ("creator"); the chosen file or an empty text.
  virtual QString BrowseTemplates(const QString &Mode) = 0;
  // The shell's project reader into Document; raises when the file cannot be read.
  virtual void ReadProject(TdtpDocument &Document, const QString &File) = 0;
  // The picture open dialog with multiple selection, and the folder dialog.
  virtual QStringList ChoosePhotos(const QString &Folder) = 0;
  virtual QString ChooseFolder(const QString &Caption, const QString &Folder) = 0;
  // The picture files of a folder, in name order.
  virtual QStringList FolderPictures(const QString &Folder) = 0;
  // The "spphoto" folder; the "spback" folder, else the program's "backgrounds/".
  virtual QString PhotoFolder() = 0;
  virtual QString BackgroundsFolder() = 0;
  // Opens the template in the main window with LoadMode "nowy".
  virtual void OpenTemplate(const QString &File) = 0;
  virtual TdtpDocument &MainDocument() = 0;
  // The "Storage External" check box and ResampleDivisor.
  virtual bool StorageExternal() = 0;
  virtual int ResampleDivisor() = 0;
  // The picture background of the main window's insert command on Document's current page:
  // a "BackGr" photo over the page at index 0, replacing an earlier one.
  virtual void PlaceBackground(TdtpDocument &Document, const QString &File, float Dpi) = 0;
  // The progress window with a text and a gauge.
  virtual void ShowProgress(const QString &Text, int Maximum) = 0;
  virtual void SetProgress(int Position) = 0;
  virtual void HideProgress() = 0;
  // An information message box (OK) in the language of the constant "warning".
  virtual void ShowInformation(const QString &Text) = 0;
  virtual QString Translate(const QString &Constant) = 0;
  virtual QString ActionHint(const QString &Action) = 0;
  virtual void SetMainWindowEnabled(bool On) = 0;
};

class TfrmCreator : public QDialog {
public:
  // The resolution value that photo resources record as 150 dpi.
  static constexpr float PreviewPhotoDpi = 90321;
  // Random(k): an integer 0 <= j < k; the default draws from a generator started from the clock.
  using TRandom = std::function<int(int Bound)>;

  explicit TfrmCreator(TCreatorHost &Host, QWidget *Parent = nullptr);
  ~TfrmCreator() override;

  void SetRandom(TRandom Random) { FRandom = std::move(Random); }
  TWizard &Wizard() { return *Wizard1; }
  TdtpDocument &Preview() { return *FPreview; }
  const QString &TemplateName() const { return FTemplateName; }
  QListWidget *PhotoList() const { return sListBox1; }
  QListWidget *Backgrounds() const { return ImageEnMView1; }
  // The photo given to each "Photo" of the preview's page by the last shuffle (empty: none).
  const std::vector<QString> &AssignedPhotos() const { return FAssigned; }
  const std::vector<int> &Order() const { return FOrder; }
  std::optional<int> ChosenBackground() const { return FBackground; }

  // The shapes named "Photo" of a document's current page, in page order.
  static std::vector<TdtpCropBitmap *> PagePhotos(TdtpDocument &Document);

  void FormShow();
  // Reads a template into the preview; raises "load file error !!!".
  void LoadTemplate(const QString &FileName);
  // The template button: the browser, then the template prepared and the next step.
  void sBitBtn4Click();
  // Appends photos to the list and shuffles.
  void AddPhotos(const QStringList &Files);
  void sAddFiles1Click();
  void sAddFolder1Click();
  void sRemoveFiles1Click();
  void sRemoveAll1Click();
  void sRefresh1Click();
  void FillBackgrounds();
  void ImageEnMView1ImageSelect(int Index);
  void sBitBtn7Click();

protected:
  void showEvent(QShowEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;

private:
  TCreatorHost &FHost;
  std::unique_ptr<TdtpDocument> FPreview;
  TWizard *Wizard1;
  TRandom FRandom;
  QString FTemplateName;
  std::optional<int> FBackground;
  std::vector<int> FOrder;
  std::vector<QString> FAssigned;
  QStackedWidget *sPageControl1;
  QListWidget *sListBox1, *ImageEnMView1;
  QLabel *lblCaption, *ImageEnView1;
  QPushButton *sBitBtn1, *sBitBtn2, *sBitBtn3, *sBitBtn4, *sBitBtn8;

  void PrepareTemplate();
  void UpdateCaption();
  void ShowPhoto(int Row);
  void ClearPreview();
};
