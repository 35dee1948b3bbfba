#pragma once
// TMainLibrary: the image library in the main window: the index opened at start-up
// (OpenDatabases), the scan worker, the browser in the host Panel3, the upkeep dialog with
// its two menu commands, and what the browser asks of the shell.

#include "library/imagebrowser.h"

#include <QHash>
#include <memory>

class QMenu;
class QWidget;
class TdtpDocument;
class TfrmDatabase;
class TfrmSlideShow;
class TfrmMain;
class TImageIndex;
class TImageScanner;

// How often each picture file is used by the top-level picture shapes of the document's
// pages (on the Masks tab: by the bitmap masks of their mask effects); one pass.
QHash<QString, int> CountThumbnailUsage(const TdtpDocument &Document, bool MasksTab);

class TMainLibrary : public TBrowserHost {
public:
  // Panel3 receives the browser.
  TMainLibrary(TfrmMain &Main, QWidget *Panel3);
  ~TMainLibrary() override;

  // Opens or creates "images.adb" (read-only in a second instance); a damaged or foreign
  // file moved aside, a newer one or an unreadable one is reported to the user.
  void OpenDatabases();
  TImageIndex *Index() const { return FIndex.get(); }
  TImageBrowser &Browser() { return *FBrowser; }
  TImageScanner &Scanner() { return *FScanner; }
  TfrmDatabase &DatabaseDialog() { return *FDatabase; }

  // The "File" settings in and out of the browser.
  void LoadFolders();
  void GatherFolders();
  // Esc: stops a running scan or search; false when nothing ran.
  bool StopScan();
  void mniCompactRebuildImageIndexClick();
  void mniBuildIndexClick();

  // TBrowserHost
  void DropThumbnail(int Index, const QString &Path) override;
  QString ChooseFolder(const QString &Title, const QString &TabCaption, const QStringList &Recent,
                       const QString &Current) override;
  void ShowSlideShow(const QString &Path) override;
  QHash<QString, int> ThumbnailUsage(bool MasksTab) override;
  void LayoutChanged(int State) override;
  // The browser panel's size for its layout and the window's width (also on every resize).
  void ApplyPanelSize();
  void ShowMessage(const QString &Text) override;

private:
  TfrmMain &FMain;
  std::unique_ptr<TImageIndex> FIndex;
  bool FDamageChecked = false;
  std::unique_ptr<TImageScanner> FScanner;
  // Shown in Panel3; owned here so that it goes before the scanner it unhooks from.
  std::unique_ptr<TImageBrowser> FBrowser;
  std::unique_ptr<TfrmDatabase> FDatabase;
  std::unique_ptr<TfrmSlideShow> FSlideShow;
  QMenu *mmBrowser = nullptr; // owned by the menu bar
  bool FLoaded = false;
  bool FFullWindow = false;
};
