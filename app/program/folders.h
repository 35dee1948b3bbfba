#pragma once
// The folders the program works in, fixed at start-up. Paths end with "/".

#include <QString>

struct TProgramFolders {
  QString DocumentsFolder;   // the user's documents
  QString ProjectsFolder;    // DocumentsFolder + "Orvatia/"
  QString ProgramFolder;     // read-only content beside the program
  QString BackgroundsFolder; // ProgramFolder + "backgrounds/"
  QString ClipartsFolder;    // ProgramFolder + "cliparts/"
  QString SkinsFolder;       // ProgramFolder + "skins/"
  QString LangFolder;        // ProgramFolder + "lang/"
  QString SettingsFolder;    // application data + "Denvarik/Orvatia/"
  QString HistoryIniFile;    // SettingsFolder + "history.ini"
  QString DataFolder;        // SettingsFolder + "data/"
  QString EventsFolder;      // DataFolder + "events/"

  // The folders from the platform's standard locations and the program folder.
  static TProgramFolders FromSystem();
  // The folders below the given user-data, documents and program folders.
  static TProgramFolders Derive(const QString &AppData, const QString &Documents, const QString &Program);
  // Creates the settings, data and projects folders and copies the program's "paper.txt"
  // into the data folder when it is not there. False when a folder cannot be made.
  bool Prepare() const;
  // The picture of a project that cannot be read: "noimage.jpg" of the settings folder when
  // the user put one there, else the program's.
  QString NoImageFile() const;
};

// The path of a standard folder (an empty text when the platform gives none), with "/".
enum class TSpecialFolder : uint8_t { sfDocuments, sfAppData };
QString GetSpecialFolder(TSpecialFolder Folder);
