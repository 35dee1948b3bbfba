// Fuzz target of project loading, in libFuzzer's form: the input is cut at every "\n#--#\n" into
// the streams "Index.xml", "Page0001.xml", "Page0002.xml", "Thumb0001.bmp" and "Fonts.dat" (in
// that order; empty parts are left out), which are put into a fresh archive. The document loads
// it, reads every page, and a document that loaded saves and loads again.
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/storage/sdstorage.h"
#include "platform/core/exception.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
void Start() {
  static int Argc = 1;
  static char Name[] = "project_fuzz";
  static char *Argv[] = {Name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication App(Argc, Argv);
  StartEngine();
}

void ReadEveryPage(TdtpDocument &Doc) {
  for (int i = 0; i < Doc.PageCount(); ++i) {
    try {
      Doc.SetCurrentPageIndex(i);
    } catch (const Exception &) {
    }
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const bool Started = (Start(), true);
  (void)Started;
  const QByteArray Input(reinterpret_cast<const char *>(Data), qsizetype(Size));
  QList<QByteArray> Parts;
  const QByteArray Cut("\n#--#\n");
  for (qsizetype From = 0;;) {
    const qsizetype At = Input.indexOf(Cut, From);
    Parts.append(Input.mid(From, At < 0 ? -1 : At - From));
    if (At < 0) break;
    From = At + Cut.size();
  }
  static const char *const Names[] = {"Index.xml", "Page0001.xml", "Page0002.xml", "Thumb0001.bmp", "Fonts.dat"};
  TsdStorage Archive;
  for (int i = 0; i < int(std::size(Names)) && i < Parts.size(); ++i) {
    if (Parts[i].isEmpty()) continue;
    QByteArray Bytes = Parts[i];
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    Archive.WriteStream(QString::fromLatin1(Names[i]), Stream);
  }
  QBuffer File;
  File.open(QIODevice::ReadWrite);
  Archive.SaveToStream(File);
  File.seek(0);
  auto Doc = std::make_unique<TdtpDocument>();
  try {
    Doc->LoadFromStream(File);
  } catch (const Exception &) {
    return 0;
  }
  ReadEveryPage(*Doc);
  QBuffer Saved;
  Saved.open(QIODevice::ReadWrite);
  try {
    Doc->SaveToStream(Saved);
  } catch (const Exception &E) {
    fprintf(stderr, "project_fuzz: a loaded project does not save: %s\n", E.what());
    abort();
  }
  Saved.seek(0);
  auto Again = std::make_unique<TdtpDocument>();
  try {
    Again->LoadFromStream(Saved);
  } catch (const Exception &E) {
    fprintf(stderr, "project_fuzz: a saved project does not load: %s\n", E.what());
    abort();
  }
  ReadEveryPage(*Again);
  return 0;
}
