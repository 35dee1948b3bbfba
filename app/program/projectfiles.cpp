#include "app/program/projectfiles.h"

#include "app/program/progresswindow.h"
#include "calendar/textnewbaseshape.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/shape.h"
#include "platform/core/finally.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/lang/langmanager.h"
#include "platform/xml/packedxml.h"
#include "platform/xml/xmlnode.h"

#include <QBuffer>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace {

// Undo recording suspended, and the update bracket open, while they live.
auto UndoSuspension(TdtpDocument &Doc) {
  return TBracket([&Doc] { Doc.SuspendUndo(); }, [&Doc] { Doc.ResumeUndo(); });
}
auto UpdateBracket(TdtpDocument &Doc) {
  return TBracket([&Doc] { Doc.BeginUpdate(); }, [&Doc] { Doc.EndUpdate(); });
}

QString ErrorText(const std::exception_ptr &E) {
  try {
    std::rethrow_exception(E);
  } catch (const Exception &e) {
    return e.Message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
}

void LoadDocumentFrom(TdtpDocument &Doc, const QByteArray &Bytes) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  Doc.LoadFromStream(buffer);
}

// Fn for every shape of every page (pages are loaded first), depth first.
template <class TFn> void ForEachShape(TdtpShape &Shape, TFn &&Fn) {
  for (int i = 0; i < Shape.GetShapeCount(); ++i)
    if (TdtpShape *s = Shape.GetShapes(i)) {
      Fn(*s);
      ForEachShape(*s, Fn);
    }
}

// A page whose stream cannot be read is marked by the document (LoadFailed) and skipped here.
template <class TFn> void ForEachPageShape(TdtpDocument &Doc, TFn &&Fn) {
  Doc.LoadPages();
  for (int i = 0; i < Doc.PageCount(); ++i)
    if (TdtpPage *page = Doc.Pages(i); page && !page->LoadFailed()) ForEachShape(*page, Fn);
}

// The 1-based numbers of the pages that could not be read, as "2, 5".
QString FailedPageNumbers(TdtpDocument &Doc) {
  QStringList numbers;
  for (int i = 0; i < Doc.PageCount(); ++i)
    if (TdtpPage *page = Doc.Pages(i); page && page->LoadFailed()) numbers << QString::number(i + 1);
  return numbers.join(QStringLiteral(", "));
}

} // namespace

bool HasStorageSignature(const QString &FileName) {
  QFile f(FileName);
  char head[4];
  return f.open(QIODevice::ReadOnly) && f.read(head, 4) == 4 && std::memcmp(head, StorageSignature, 4) == 0;
}

TProjectFiles::TProjectFiles(TdtpDocument &Document, TProjectFilesHost &Host, TProgramSettings &Settings)
    : FDocument(Document), FHost(Host), FSettings(Settings) {}

TProjectFiles::~TProjectFiles() = default;

QSize TProjectFiles::PreviewSize(float PageWidth, float PageHeight) {
  if (PageWidth > PageHeight) return QSize(300, 200);
  if (PageWidth < PageHeight) return QSize(200, 300);
  return QSize(300, 300);
}

void TProjectFiles::ReadProject(TdtpDocument &Document, TsdStorage &Storage, const QString &Name) {
  if (!QFileInfo(Name).isFile()) throw EFileNoExists(QStringLiteral("File not found"));
  if (HasStorageSignature(Name)) {
    TFinally close([&Storage] { Storage.Clear(); });
    bool opened = true;
    try {
      Storage.OpenFile(Name);
    } catch (const Exception &) {
      opened = false;
    }
    for (const QString &stream : {QStringLiteral("pagepf"), QStringLiteral("pagepfnew")}) {
      if (!opened || !Storage.StreamExists(stream)) continue;
      // Read where it lies in the project file: the document copies it once, into its own store.
      const std::unique_ptr<QIODevice> data = Storage.OpenStream(stream);
      if (stream == QStringLiteral("pagepf"))
        LoadDocumentFrom(Document, InflateZlib(*data, MaxInflatedSize));
      else
        Document.LoadFromStream(*data);
      return;
    }
    // A container without either stream is the document's own file.
    Storage.Clear();
    Document.LoadFromFile(Name);
    return;
  }
  QFile f(Name);
  if (!f.open(QIODevice::ReadOnly)) throw EFileStreamError(QStringLiteral("Cannot open file %1").arg(Name));
  LoadDocumentFrom(Document, InflateZlib(f, MaxInflatedSize));
}

// A folder and its files under another spelling (a relative path, a link) are the same.
bool TProjectFiles::IsTemplate(const QString &Name) const {
  if (Name.isEmpty()) return false;
  const QFileInfo file(Name);
  const QString canonical = file.canonicalFilePath();
  const QString path = QDir::cleanPath(canonical.isEmpty() ? file.absoluteFilePath() : canonical);
  for (const QString &folder : TemplateFolders) {
    if (folder.isEmpty()) continue;
    const QFileInfo dir(folder);
    const QString root = QDir::cleanPath(dir.canonicalFilePath().isEmpty() ? dir.absoluteFilePath() : dir.canonicalFilePath());
    if (path.startsWith(root + QLatin1Char('/'))) return true;
  }
  return false;
}

void TProjectFiles::ResetToNewDocument() {
  auto undo = UndoSuspension(FDocument);
  FDocument.RemoveAllPages();
  FDocument.SetPageCount(1);
  if (TdtpPage *page = FDocument.Pages(0)) {
    const QString name = FHost.Constant(QStringLiteral("strStrona"));
    page->SetName((name.isEmpty() ? QStringLiteral("Page") : name) + QStringLiteral(" 1"));
  }
  FDocument.SetCurrentPageIndex(0);
  FileName.clear();
  FHost.AfterProjectReset();
}

bool TProjectFiles::LoadProjectFile(const QString &Name) {
  FHost.StartTiming();
  FHost.ShowProjectSettings();
  TInputBlocker blocker(FHost.BlockedWindow());
  FDocument.RemoveAllPages();
  FDocument.ClearUndo();
  TCalendarSettings &calendar = FSettings.Calendar;
  calendar.YearShift = 0;
  calendar.ProposedYear = 0;
  const bool fromTemplate = LoadMode == QStringLiteral("nowy") || IsTemplate(Name);
  // The year of the calendar settings (the current one before any was chosen).
  const int chosenYear = calendar.Year != 0 ? calendar.Year : QDate::currentDate().year();
  std::exception_ptr error;
  {
    auto update = UpdateBracket(FDocument);
    bool suspended = false;
    TFinally resume([&] {
      if (suspended) FDocument.ResumeUndo();
    });
    // Every page is read below for the calendars; all but page 1 are read while the end of the
    // load's progress shows.
    FDocument.SetReadPagesAhead(LoadMode != QStringLiteral("style"));
    try {
      ReadProject(FDocument, FProjectStorage, Name);
    } catch (...) {
      error = std::current_exception();
    }
    if (fromTemplate) calendar.ProposedYear = chosenYear;
    // The rows edited in the project before are not this one's: their tables get the sets this
    // project names (read just now) back.
    FHost.StartProjectCalendar();
    calendar.HolidaysEditedInProject = false;
    calendar.TableEditedInProject[etHoliday] = calendar.TableEditedInProject[etImiona] = false;
    // A project read in part keeps what was read.
    if (FDocument.PageCount() > 0) {
      FHost.ShowElapsedTime();
      FileName = Name;
      {
        // The paper the project names outlives the gathering of the window's own state.
        const QString size = FSettings.PaperSizeName, orientation = FSettings.PaperOrientation,
                      custom = FSettings.PaperCustomName;
        FHost.GatherSettings();
        FSettings.PaperSizeName = size;
        FSettings.PaperOrientation = orientation;
        FSettings.PaperCustomName = custom;
      }
      if (fromTemplate) FileName.clear();
      else FHost.AddRecentFile(Name);
      if (LoadMode != QStringLiteral("style")) {
        FDocument.ZoomTo100();
        FHost.ApplySettingsToDocument();
        FDocument.SuspendUndo();
        suspended = true;
        if (TdtpPage *page = FDocument.GetCurrentPage()) {
          if (page->GetPageHeight() != FDocument.DefaultPageHeight()) FDocument.SetDefaultPageHeight(page->GetPageHeight());
          if (page->GetPageWidth() != FDocument.DefaultPageWidth()) FDocument.SetDefaultPageWidth(page->GetPageWidth());
        }
        FDocument.SetThumbnailWidth(160);
        FDocument.SetThumbnailHeight(110);
        FDocument.SetStoreThumbnails(true);
        if (TdtpPage *first = FDocument.Pages(0); first && first->GetName() == QStringLiteral("Front"))
          first->SetName(QString());
        FDocument.SetArchiveDirect(false);
        if (FDocument.RenderDpm() != 300.0f / 25.4f) FDocument.SetRenderDpm(300.0f / 25.4f);
        int calendars = 0;
        ForEachPageShape(FDocument, [&](TdtpShape &Shape) {
          if (auto *c = dynamic_cast<TdtpTextNewBaseShape *>(&Shape)) {
            ++calendars;
            if (c->ModifiedHoliday()) calendar.HolidaysEditedInProject = true;
          }
        });
        calendar.ManyCalendars = calendars > 1 || FDocument.PageCount() > 1;
        // Reading the pages marked them; from here a mark is a change of the open's own.
        FDocument.SetModified(false);
        try {
          FHost.AfterProjectLoaded();
        } catch (const std::exception &) {
          // The calendar step's errors leave the project as it was read.
        }
      }
      FDocument.CompareVersion();
    }
    // The pages the calendar step changed (the year, the month names) are written by the next
    // save although the project reads as unmodified.
    FChangedByOpen.clear();
    if (LoadMode != QStringLiteral("style"))
      for (int i = 0; i < FDocument.PageCount(); ++i)
        if (TdtpPage *page = FDocument.Pages(i); page && page->Modified()) FChangedByOpen.insert(page);
    FDocument.SetModified(false);
    FDocument.ClearUndo();
    FDocument.SetAutoPageUpdate(false);
  }
  if (FDocument.PageCount() > 0) {
    TellFailedPages(Name, FHost.Constant(QStringLiteral("strPagesDamaged")),
                    QStringLiteral("Pages of the project \"%s\" could not be read: %s. They are shown as damaged; "
                                   "saving keeps what the file holds for them."),
                    TMsgDlgType::mtWarning);
    return true;
  }
  ResetToNewDocument();
  FDocument.SetModified(false);
  FDocument.ClearUndo();
  QString text = FHost.Constant(QStringLiteral("strOpenError"));
  if (text.isEmpty()) text = QStringLiteral("The project \"%s\" could not be opened.");
  text = FormatTemplate(text, {QFileInfo(Name).fileName()});
  if (error) text += QStringLiteral("\n") + ErrorText(error);
  FHost.ProjectMessage(text, TMsgDlgType::mtError, mbOK);
  return false;
}

// The preview is drawn as for output: the editing aids (guides, grid) stay out of it.
QByteArray TProjectFiles::RenderPreview() {
  const int current = FDocument.CurrentPageIndex();
  TFinally restore([&] { FDocument.SetCurrentPageIndex(current); });
  FDocument.SetCurrentPageIndex(0);
  TdtpPage *page = FDocument.Pages(0);
  if (!page) return {};
  const QSize size = PreviewSize(page->GetPageWidth(), page->GetPageHeight());
  std::unique_ptr<TBitmap32> bitmap = page->RenderToBitmap(size.width(), size.height(), TDeviceType::dtPrinter, 0);
  if (!bitmap) return {};
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  TJpegWriteSettings jpeg;
  jpeg.Quality = 80;
  WriteJpeg(&out, *bitmap, jpeg);
  return out.data();
}

bool TProjectFiles::SaveProjectFile(const QString &Name) {
  FHost.StartTiming();
  TfrmProgress *progress = FHost.ProgressWindow();
  if (progress) {
    progress->Gauge()->setValue(0);
    progress->Label()->setText(FHost.Constant(QStringLiteral("Saving")));
    if (!progress->isVisible()) progress->show();
  }
  std::exception_ptr error;
  {
    TWaitCursor cursor;
    auto undo = UndoSuspension(FDocument);
    TInputBlocker blocker(FHost.BlockedWindow());
    TFinally hide([progress] {
      if (progress) progress->Finish();
    });
    try {
      const QFileInfo target(Name);
      if (target.exists() && !(target.permissions() & QFileDevice::WriteOwner))
        throw EFileStreamError(QStringLiteral("The file is read-only"));
      // Photos of templates are saved beside the project when the setting asks for it, unless
      // the picture was edited.
      ForEachPageShape(FDocument, [this](TdtpShape &Shape) {
        if (auto *photo = dynamic_cast<TdtpCropBitmap *>(&Shape))
          photo->SetStorageMode(FSettings.Storage && !photo->ModifiedEditor() ? TdtpStorageMode::smExternal
                                                                             : TdtpStorageMode::smEmbedded);
      });
      // Only pages still in the document are marked: the set is never read through.
      for (int i = 0; i < FDocument.PageCount(); ++i)
        if (TdtpPage *page = FDocument.Pages(i); page && FChangedByOpen.count(page)) page->SetModified(true);
      FProjectStorage.Clear();
      FDocument.SetFontEmbedding(false);
      FDocument.CompareVersion();
      QBuffer preview;
      preview.setData(RenderPreview());
      preview.open(QIODevice::ReadOnly);
      FProjectStorage.WriteStream(QStringLiteral("thumb"), preview);
      // The document goes straight into the new file: its unchanged streams are copied once,
      // from its store to the file, never through memory.
      FProjectStorage.SaveToFile(Name, QStringLiteral("pagepfnew"),
                                 [this](QIODevice &Stream) { FDocument.SaveToStream(Stream); });
      FProjectStorage.WaitIdle();
    } catch (...) {
      error = std::current_exception();
    }
    FProjectStorage.Clear();
  }
  if (error) {
    QString text = FHost.Constant(QStringLiteral("strSaveError"));
    if (text.isEmpty()) text = QStringLiteral("The project could not be saved as \"%s\".");
    FHost.ProjectMessage(FormatTemplate(text, {Name}) + QStringLiteral("\n") + ErrorText(error),
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  FChangedByOpen.clear();
  FHost.AddRecentFile(Name);
  FileName = Name;
  FDocument.SetModified(false);
  FHost.RefreshCaptionAndState();
  FHost.ShowElapsedTime();
  TellFailedPages(Name, FHost.Constant(QStringLiteral("strPagesKept")),
                  QStringLiteral("\"%s\" was saved. Pages %s could not be read when the project was opened: the "
                                 "file keeps what it held for them, unchanged."),
                  TMsgDlgType::mtInformation);
  return true;
}

void TProjectFiles::TellFailedPages(const QString &Name, const QString &Translated, const QString &Fallback,
                                    TMsgDlgType Type) {
  const QString failed = FailedPageNumbers(FDocument);
  if (failed.isEmpty()) return;
  QString text = Translated.isEmpty() ? Fallback : Translated;
  FHost.ProjectMessage(FormatTemplate(text, {QFileInfo(Name).fileName(), failed}), Type, mbOK);
}

int TProjectFiles::AskSaveChanges() {
  QString text = FHost.Constant(QStringLiteral("save"));
  // An unnamed project fills the file name's place with nothing, so no "%s" shows.
  text = FormatTemplate(text, {FileName.isEmpty() ? QString() : QFileInfo(FileName).fileName()});
  return FHost.ProjectMessage(text, TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel);
}

void TProjectFiles::DocumentSaveAdditionalInfo(TXmlNode &Node) {
  FHost.StorePaperNames();
  const TCalendarSettings &calendar = FSettings.Calendar;
  Node.WriteString(QStringLiteral("PaperSizeName"), FSettings.PaperSizeName);
  Node.WriteString(QStringLiteral("PaperOrientation"), FSettings.PaperOrientation);
  Node.WriteString(QStringLiteral("PaperCustomName"), FSettings.PaperCustomName);
  Node.WriteInteger(QStringLiteral("CurrentYear"), calendar.NewRecordYear);
  Node.WriteInteger(QStringLiteral("CurrentMonth"), calendar.MonthIndex);
  Node.WriteString(QStringLiteral("CurrentProjImieniny"), calendar.NameDaySet);
  Node.WriteString(QStringLiteral("CurrentProjLanguage"), calendar.Locale().name());
  Node.WriteString(QStringLiteral("CurrentProjSwieta"), calendar.HolidaySet);
  Node.WriteInteger(QStringLiteral("FirstDay"), calendar.FirstDay);
}

void TProjectFiles::DocumentLoadAdditionalInfo(TXmlNode &Node) {
  FSettings.PaperSizeName = Node.ReadString(QStringLiteral("PaperSizeName"), QString());
  FSettings.PaperOrientation = Node.ReadString(QStringLiteral("PaperOrientation"), QString());
  FSettings.PaperCustomName = Node.ReadString(QStringLiteral("PaperCustomName"), QString());
  TCalendarSettings &calendar = FSettings.Calendar;
  calendar.Year = Node.ReadInteger(QStringLiteral("CurrentYear"), 2013);
  calendar.NewRecordYear = calendar.Year;
  calendar.MonthIndex = Node.ReadInteger(QStringLiteral("CurrentMonth"), 0);
  calendar.NameDaySet = Node.ReadString(QStringLiteral("CurrentProjImieniny"), calendar.NameDaySet);
  // The calendar language the project was made in, whatever the interface speaks now; a project
  // without one takes the program's.
  const QString language = Node.ReadString(QStringLiteral("CurrentProjLanguage"), QString());
  if (!language.isEmpty()) calendar.SetProjectLanguage(QLocale(language));
  calendar.HolidaySet = Node.ReadString(QStringLiteral("CurrentProjSwieta"), calendar.HolidaySet);
  calendar.FirstDay = Node.ReadInteger(QStringLiteral("FirstDay"), calendar.FirstDay);
}
