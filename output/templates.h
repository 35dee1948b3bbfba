#pragma once
// TfrmTemplates: the template browser. It lets the user pick one file of a folder tree by its
// picture: a project to open ("loadnew"), a template for the design wizard ("creator",
// "creatornew"), a new project from a picture ("nowy"), a texture ("textury") or a saved object
// ("style"). Projects show in a thumbnail grid with their "thumb" pictures; the other modes
// show picture tiles. The caller sets the mode, runs the browser modally and reads the result.

#include "platform/ui/messdlgs.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QColor;
class QFileSystemModel;
class QLabel;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class TAnimatedPicture;
class tbi_thumb;

// The program-wide state of the browser: its results, cleared when a browser is made, and the
// sub-folder remembered per mode family by name for the program run.
struct TTemplateState {
  QString ProjectResult, TextureResult, ObjectResult;
  std::array<QString, 4> Remembered;
};

// What the browser asks of the shell; tests hand in a fake.
class TTemplatesHost {
public:
  virtual ~TTemplatesHost() = default;
  // Both end with "/".
  virtual QString ProgramFolder() = 0;
  virtual QString ProjectsFolder() = 0;
  virtual QString NoImageFile() = 0;
  virtual QString Translate(const QString &Constant) = 0;
  // The main window's "Templates" menu caption.
  virtual QString TemplatesCaption() = 0;
  // The multilingual message box in the language of the constant "warning"; a TModalResult.
  virtual int MessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
  // "Load from file...": a project file, or an empty text.
  virtual QString ChooseProjectFile(QWidget *Parent, const QString &Folder) = 0;
  // The skin's background and text colours as the welcome dialog took them last.
  virtual QColor SkinBackgroundColor() = 0;
  virtual QColor SkinTextColor() = 0;
  // The address the link label leads to (the translated constant "template"; empty for none),
  // and the web browser on an address TemplatesLink let through.
  virtual QString TemplatesUrl() = 0;
  virtual void OpenUrl(const QString &Url) = 0;
};

class TfrmTemplates : public QDialog {
public:
  // Clears the results of State (FormCreate); exec() shows the browser.
  TfrmTemplates(TTemplatesHost &Host, TTemplateState &State, const QString &Mode, QWidget *Parent = nullptr);
  ~TfrmTemplates() override;

  // "loadnew", "creator" and "creatornew" list projects in the grid.
  static bool IsGridMode(const QString &Mode);
  // The address the link label may open: an http or https address with a host and no user
  // name, fully encoded; empty for anything else.
  static QString TemplatesLink(const QString &Url);
  // The result the mode gives (ProjectResult, TextureResult or ObjectResult), empty unless
  // that file exists.
  static QString Result(const TTemplateState &State, const QString &Mode);

  const QString &Mode() const { return FMode; }
  // The mode's root folder and the folder now listed, each with "/".
  QString RootFolder() const;
  const QString &CurrentFolder() const { return FCurrentFolder; }
  QListView *FolderList() const { return lsf; }
  QListWidget *Grid() const { return ImageEnMView1; }
  QScrollArea *TileBox() const { return ScrollBox1; }
  QLabel *LinkLabel() const { return sWebLabel1; }
  TAnimatedPicture *Animation() const { return Animate1; }
  const std::vector<tbi_thumb *> &Tiles() const { return FTiles; }
  // Selects a sub-folder of the root by name (empty: none) and lists it; false when there is
  // no such folder in the list (yet).
  bool SelectFolder(const QString &Name);

  void FormShow();
  void FillThumbnails();
  // A tile clicked; a grid thumbnail chosen with the left button.
  void ChooseItem(int Index);
  void GridChoose(int Row);
  void Deletefile1Click();
  void lsb1Click();
  void str1Change(int Zoom);
  void stbthumb1Change(int Position);

protected:
  void showEvent(QShowEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

private:
  TTemplatesHost &FHost;
  TTemplateState &FState;
  QString FMode;
  QString FCurrentFolder;
  int FZoom = 1;
  bool FShown = false;
  QFileSystemModel *FFolders;
  QListView *lsf;
  QLabel *sWebLabel1;
  TAnimatedPicture *Animate1;
  QLabel *LabelDir;
  QListWidget *ImageEnMView1;
  QScrollArea *ScrollBox1;
  QWidget *FTileHost;
  QSlider *stbthumb1, *str1;
  QPushButton *lsb1;
  QMenu *popclick;
  std::vector<tbi_thumb *> FTiles;
  std::vector<QLabel *> FCaptions;

  int Family() const;
  QString SelectedFolderName() const;
  void FillGrid();
  void FillTiles();
  void PlaceTiles();
  // Sets the results, then closes the browser with Accepted.
  void FinishWith(const std::function<void()> &SetResults);
};
