/*
 * Lets output code that asks for TOutputServices and TOutputDialogs run with no window and no
 * user. A test fills public fields first (folders, answers, file names), calls the code under
 * test, then reads back what the fakes recorded in other fields. TOutputEnvironment has to be
 * registered before the tests run, because it creates the application object and starts the engine
 * that the document and its shapes belong to. The free functions put a shape on the page and run
 * command line tools on the finished files.
 */
#pragma once
// The shell and the standard dialogs faked for the output tests: a document, folders in a
// temporary directory, settings, recorded messages; dialogs that answer as told.

#include "effects/effects.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/engine.h"
#include "engine/shapes/polygonshape.h"
#include "output/outputdialogs.h"
#include "output/outputservices.h"
#include "platform/lang/langmanager.h"
#include "tests/childprocess.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

class TOutputEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these have to be
    // static rather than locals of SetUp.
    static int argc = 1;
    static char name[] = "output_test";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused.
    if (!QApplication::instance()) new QApplication(argc, argv);
    StartEngine();
    RegisterEffects();
  }
  void TearDown() override { StopEngine(); }
};

class TFakeOutputServices : public TOutputServices {
public:
  TFakeOutputServices() {
    // Paths are built by plain concatenation, here and in the tests, so Folder has to end in a
    // slash.
    Folder = Dir.path() + QStringLiteral("/");
    QDir().mkpath(Folder + QStringLiteral("data"));
  }
  TdtpDocument &Document() override { return Doc; }
  QWidget *MainWindow() override { return nullptr; }
  QString SettingsFolder() override { return Folder; }
  QString DataFolder() override { return Folder + QStringLiteral("data/"); }
  QString DocumentsFolder() override { return Documents.isEmpty() ? Folder : Documents; }
  void SetDocumentsFolder(const QString &F) override { Documents = F; }
  QString ProjectFileName() override { return Project; }
  TOutputSettings &OutputSettings() override { return Settings; }
  float DisplayUnitFactor() override { return 1; }
  int DisplayUnitDecimals() override { return 2; }
  QString DisplayUnitSuffix() override { return QStringLiteral("mm"); }
  QLocale UIFormatSettings() override { return QLocale::c(); }
  QColor SkinBackgroundColor() override { return Qt::gray; }
  // Gives back Answer whatever buttons were asked for, so a test sets Answer before the call that
  // asks.
  int LocalizedMessageDlg(const QString &Text, TMsgDlgType, TMsgDlgButtons) override {
    Messages << Text;
    return Answer;
  }
  // The brackets show that a text went through translation: "deleter" comes back as "[deleter]",
  // while a text passed directly has none.
  QString Translate(const QString &Constant) override { return QStringLiteral("[") + Constant + QStringLiteral("]"); }
  void TranslateForm(QObject *Form) override {
    if (Lang) Lang->TranslateForm(Form);
  }
  QString ActionCaption(const QString &) override { return QString(); }
  QMenu *SaveAsMenu() override { return nullptr; }
  void FinishProgress() override { ++ProgressFinished; }
  void ProcessMessages() override {}
  void SetScreenCursor(int) override {}
  void RepaintMainWindow() override {}

  // Declared first and so destroyed last: the folder on disk outlives the document and the
  // settings.
  QTemporaryDir Dir;
  QString Folder, Documents, Project;
  TdtpDocument Doc;
  TOutputSettings Settings;
  QStringList Messages;
  // Borrowed, not owned: the test that sets it keeps the manager alive while forms are being
  // translated.
  TLangManager *Lang = nullptr; // captions stay built in without one
  int Answer = 1;
  int ProgressFinished = 0;
};

class TFakeOutputDialogs : public TOutputDialogs {
public:
  // A refusal is counted too, but returns before the printer or the range is touched. On
  // acceptance the output goes to PdfFile, and From and To are handed over unchecked.
  bool PrintDialog(QWidget *, QPrinter &Printer, int PageCount, int &FromPage, int &ToPage) override {
    ++PrintDialogs;
    LastPageCount = PageCount;
    if (!PrintAnswer) return false;
    Printer.setOutputFileName(PdfFile);
    FromPage = From, ToPage = To;
    return true;
  }
  // The hook runs before the answer is given, so the printer is changed even when PageSetupAnswer
  // is false.
  bool PageSetupDialog(QWidget *, QPrinter &Printer) override {
    if (OnPageSetup) OnPageSetup(Printer);
    return PageSetupAnswer;
  }
  QString SaveFileName(QWidget *, const QString &, const QString &StartFolder, const QString &,
                       const QString &) override {
    LastStartFolder = StartFolder;
    return SaveName;
  }
  // The request is stored before FileName is overwritten, so Requests holds the name the caller
  // suggested and not SaveName. An empty SaveName plays the cancel; the hook runs last and sees
  // the final name.
  bool SavePicture(QWidget *, TSavePictureRequest &Request) override {
    Requests.push_back(Request);
    if (SaveName.isEmpty()) return false;
    Request.FileName = SaveName;
    if (OnSavePicture) OnSavePicture(Request);
    return true;
  }
  bool PrintAnswer = true, PageSetupAnswer = true;
  QString PdfFile, SaveName, LastStartFolder;
  int From = 0, To = 0, PrintDialogs = 0, LastPageCount = 0;
  std::function<void(QPrinter &)> OnPageSetup;
  std::function<void(TSavePictureRequest &)> OnSavePicture;
  std::vector<TSavePictureRequest> Requests;
};

// A filled rectangle without outline on the current page, in mm.
inline TdtpRectangleShape *AddBlock(TdtpDocument &Doc, float L, float T, float W, float H, TColor Color) {
  auto r = std::make_unique<TdtpRectangleShape>();
  r->SetFillColor(Color);
  r->SetOutlineWidth(0);
  r->SetOutlineColor(Color);
  r->SetBounds(L, T, W, H);
  // Taken before the move, since r no longer holds the shape afterwards. The pointer is good only
  // as long as the document keeps the shape.
  TdtpRectangleShape *raw = r.get();
  Doc.AddShape(std::move(r));
  return raw;
}

// Runs a tool and answers its standard output; empty when it did not finish.
inline QString RunTool(const QString &Program, const QStringList &Arguments) {
  TChildProcess p;
  // A tool that cannot be started gives the same empty text as one that does not finish, so
  // callers match the text they expect.
  if (!p.Start(Program, Arguments) || !p.WaitForFinished(60000)) return QString();
  return QString::fromLocal8Bit(p.Output());
}

// Empty when the program is not on the search path; tests assert on that first to get a clear
// message.
inline QString FindTool(const char *Name) { return QStandardPaths::findExecutable(QString::fromLatin1(Name)); }
