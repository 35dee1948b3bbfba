// Fuzz target of the storage container reader: any input either is refused with the container's
// error or opens, and then every stream reads, changes work and a packed copy reopens unchanged.
// Runs in memory (LoadFromStream) and on a file updated in place (OpenForUpdate).

#include "engine/storage/sdstorage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using TOrdered = std::vector<std::pair<QString, QByteArray>>;

[[noreturn]] void Broken(const char *What, const Exception *E = nullptr) {
  fprintf(stderr, "fuzz_storage: %s%s%s\n", What, E ? ": " : "", E ? E->what() : "");
  abort();
}

TOrdered Ordered(TsdStorage &S) {
  TOrdered R;
  for (int i = 0; i < S.StreamCount(); ++i) {
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    S.ReadStream(S.StreamNames(i), B);
    R.push_back({S.StreamNames(i), B.data()});
  }
  return R;
}

void Put(TsdStorage &S, const QString &Name, QByteArray Data) {
  QBuffer B(&Data);
  B.open(QIODevice::ReadOnly);
  S.WriteStream(Name, B);
}

// Changes driven by the input itself, then a packed round trip.
void Exercise(TsdStorage &S, const QByteArray &Input) {
  TOrdered Seen;
  try {
    Seen = Ordered(S);
  } catch (const Exception &E) {
    Broken("an accepted index names a stream that cannot be read", &E);
  }
  const unsigned Salt = Input.isEmpty() ? 0 : quint8(Input.back());
  try {
    Put(S, QStringLiteral("new"), Input.left(Salt % 97));
    if (!Seen.empty()) {
      S.RenameStream(Seen[0].first, QString(int(Salt % 300), QLatin1Char('n')));
      Put(S, Seen.back().first, Input.mid(int(Salt % 13), int(Salt % 29)));
    }
    if (Seen.size() > 1) S.DeleteStream(Seen[1].first);
  } catch (const Exception &E) {
    Broken("a change of an accepted container failed", &E);
  }
  try {
    const TOrdered Now = Ordered(S);
    QBuffer Out;
    Out.open(QIODevice::ReadWrite);
    S.SaveToStream(Out);
    Out.seek(0);
    TsdStorage R;
    R.LoadFromStream(Out);
    if (Ordered(R) != Now) Broken("the packed copy differs");
  } catch (const Exception &E) {
    Broken("the packed copy of an accepted container fails", &E);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > (1u << 16)) return 0;
  const QByteArray Input(reinterpret_cast<const char *>(Data), qsizetype(Size));
  {
    TsdStorage S;
    QBuffer In;
    In.setData(Input);
    In.open(QIODevice::ReadOnly);
    bool Accepted = true;
    try {
      S.LoadFromStream(In);
    } catch (const EStorageError &) {
      Accepted = false;
      if (S.StreamCount() != 0) Broken("a refused input left streams behind");
    }
    if (Accepted) Exercise(S, Input);
  }
  // Updates in place sync the file several times; on tmpfs that costs nothing.
  static const QString Folder =
      QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  QTemporaryFile File(Folder + QStringLiteral("/fuzz_storage_XXXXXX.ovp"));
  if (!File.open() || File.write(Input) != Input.size() || !File.flush()) return 0;
  TOrdered View;
  {
    TsdStorage S;
    try {
      S.OpenForUpdate(File.fileName());
    } catch (const EStorageError &) {
      return 0;
    }
    Exercise(S, Input);
    View = Ordered(S);
  }
  try {
    TsdStorage R;
    R.OpenFile(File.fileName());
    if (Ordered(R) != View) Broken("the file updated in place reopens differently");
  } catch (const Exception &E) {
    Broken("the file updated in place does not reopen", &E);
  }
  return 0;
}
