#pragma once
// A main window for the shell's tests offscreen: its folders in a temporary directory, the
// dialogs given (the real ones by default), no pauses in the progress window.

#include "app/window/dialogs.h"
#include "app/window/mainwindow.h"
#include "app/program/progresswindow.h"
#include "platform/core/folders.h"

#include <QTemporaryDir>
#include <memory>

class TTestWindow {
public:
  explicit TTestWindow(std::unique_ptr<TMainDialogs> Dialogs = std::make_unique<TMainDialogs>())
      : Folders(TProgramFolders::Derive(Dir.filePath(QStringLiteral("appdata")), Dir.filePath(QStringLiteral("docs")),
                                        ProgramFolder())),
        DialogsUsed(Dialogs.get()), Window(std::make_unique<TfrmMain>(Folders, std::move(Dialogs))) {
    Window->Progress()->PauseMs = 0;
  }

  QTemporaryDir Dir;
  TProgramFolders Folders;
  TMainDialogs *DialogsUsed; // owned by the window
  std::unique_ptr<TfrmMain> Window;
};
