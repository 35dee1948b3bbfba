#pragma once
// TProjectFiles: opening and saving project files (".ovp"). A project file is a storage
// container with two streams, "thumb" (a JPEG preview of page 1) and "pagepfnew" (the document
// as its SaveToStream writes it). Opening also reads the older forms: a container with
// "pagepf" (a zlib stream of the document), a bare document container, and a bare zlib stream
// of the document. Saving writes the container, the document straight into it, to a temporary
// file beside the old one and replaces the file only once the new one is complete.

#include "app/program/settings.h"
#include "engine/storage/sdstorage.h"
#include "platform/ui/messdlgs.h"

#include <QSize>
#include <QString>
#include <memory>
#include <unordered_set>

class QByteArray;
class QIODevice;
class QWidget;
class TdtpDocument;
class TdtpPage;
class TfrmProgress;
class TXmlNode;

// What opening and saving need of the main window. Every operation has a harmless default,
// so tests fake only what they look at.
class TProjectFilesHost {
public:
  virtual ~TProjectFilesHost() = default;
  // The multilingual message box in the language of the constant "warning".
  virtual int ProjectMessage(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
  // A translated constant.
  virtual QString Constant(const QString &Name) = 0;
  virtual void AddRecentFile(const QString &FileName) { (void)FileName; }
  virtual void StartTiming() {}
  virtual void ShowElapsedTime() {}
  virtual void ShowProjectSettings() {}
  virtual void GatherSettings() {}
  virtual void ApplySettingsToDocument() {}
  // A project begins, its additional information read: the calendar tables that hold rows
  // edited in the project before get their chosen sets back.
  virtual void StartProjectCalendar() {}
  // After a load other than "style": the paper format, the calendar settings dialog and the
  // paper labels.
  virtual void AfterProjectLoaded() {}
  // After a failed open left the document a new one-page document: its page takes the paper
  // the settings name, as a new project's does.
  virtual void AfterProjectReset() {}
  virtual void RefreshCaptionAndState() {}
  // The progress window, nil when there is none.
  virtual TfrmProgress *ProgressWindow() { return nullptr; }
  // The window whose input is blocked while a file is read or written, nil when none.
  virtual QWidget *BlockedWindow() { return nullptr; }
  // Brings the settings' paper names up to date before a project writes them.
  virtual void StorePaperNames() {}
};

class TProjectFiles {
public:
  // The largest document a compressed project may inflate to.
  static constexpr qint64 MaxInflatedSize = qint64(1) << 30;

  // Settings holds the calendar and paper values that travel with every project: a load
  // resets Settings.Calendar's YearShift and HolidaysEditedInProject and sets ManyCalendars.
  TProjectFiles(TdtpDocument &Document, TProjectFilesHost &Host, TProgramSettings &Settings);
  ~TProjectFiles();
  TProjectFiles(const TProjectFiles &) = delete;
  TProjectFiles &operator=(const TProjectFiles &) = delete;

  TsdStorage &ProjectStorage() { return FProjectStorage; }
  // The open project's path, empty for an unnamed one.
  QString FileName;
  // What the next open is for: "loadnew", "creator", "creatornew", "nowy" (a new project from a
  // template: stays unnamed, not remembered), "style" (objects only) or empty.
  QString LoadMode;
  // The folders of templates (the shipped ones and the user's "Templates"). A project read from
  // one of them, or from a folder below, is begun from a template whatever the LoadMode: it
  // stays unnamed (its first save asks for a name, so the template never changes), is not
  // remembered, and the calendar settings propose the year chosen before, not the template's.
  QStringList TemplateFolders;
  bool IsTemplate(const QString &FileName) const;

  // Reads the file into the document. When nothing could be read the message box says so,
  // the document is an unnamed one-page document again and the result is false.
  bool LoadProjectFile(const QString &FileName);
  // Writes the document; false (after the message box said what failed) when the file could
  // not be written: the old file then is as it was, FileName and the recent files unchanged,
  // the document still modified.
  bool SaveProjectFile(const QString &FileName);
  // The save question: TModalResult mrYes, mrNo or mrCancel.
  int AskSaveChanges();
  // Reads a project file of any of its forms into Document through Storage (cleared after);
  // raises the reader's error. Nothing else of the load (settings, recent files) happens.
  static void ReadProject(TdtpDocument &Document, TsdStorage &Storage, const QString &FileName);

  // The document's OnSaveAdditionalInfo and OnLoadAdditionalInfo.
  void DocumentSaveAdditionalInfo(TXmlNode &Node);
  void DocumentLoadAdditionalInfo(TXmlNode &Node);

  // The preview size of a page: 300 x 200 landscape, 200 x 300 portrait, 300 x 300 square.
  static QSize PreviewSize(float PageWidth, float PageHeight);
  // The JPEG preview of page 1 (quality 80).
  QByteArray RenderPreview();

private:
  TdtpDocument &FDocument;
  TProjectFilesHost &FHost;
  TProgramSettings &FSettings;
  TsdStorage FProjectStorage;
  // The pages the open changed (its calendar step), kept for the next save; compared with the
  // document's pages only, never dereferenced.
  std::unordered_set<const TdtpPage *> FChangedByOpen;

  void ResetToNewDocument();
  // The message (Translated, else Fallback: "%s" the file name, then the page numbers) when pages
  // of the document could not be read.
  void TellFailedPages(const QString &Name, const QString &Translated, const QString &Fallback, TMsgDlgType Type);
};

// The signature of a storage container file.
bool HasStorageSignature(const QString &FileName);
