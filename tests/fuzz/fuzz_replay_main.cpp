// Replays a fuzz target without libFuzzer: every file of the given corpus folders, then reproducible
// mutations of them. Usage: <target> [--mutations N] [--start S] [--max-len L] CORPUS...

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

// Loads the corpus into memory, passes each input to the target unchanged, then passes the results
// of Mutate. One generator, seeded from --start, drives every random choice, so in the same build
// a run repeats only with the same seed, corpus order and length limit. The target's return value
// is ignored: a failing target has to end the process itself, and the closing message means every
// call returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

namespace {

void Run(const QByteArray &Input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(Input.constData()), size_t(Input.size()));
}

QByteArray Mutate(const std::vector<QByteArray> &Corpus, std::mt19937 &Rng, int MaxLen) {
  QByteArray D = Corpus[Rng() % Corpus.size()];
  for (unsigned Steps = 1 + Rng() % 4; Steps > 0; --Steps) {
    // Read again each round because earlier steps change the length; at 0 the guards below avoid a
    // modulo by zero.
    const qsizetype N = D.size();
    switch (Rng() % 7) {
    case 0: // flip a bit
      if (N > 0) {
        const qsizetype At = Rng() % N;
        D[At] = char(D[At] ^ (1 << (Rng() % 8)));
      }
      break;
    case 1: // set a byte
      if (N > 0) D[Rng() % N] = char(Rng());
      break;
    case 2: { // an interesting 32- or 64-bit value
      static const qint64 Values[] = {0, 1, -1, 14, 86, 90, 524, 0x7FFFFFFF, qint64(0x80000000), 1LL << 40};
      const int Width = Rng() % 2 ? 4 : 8;
      if (N >= Width) {
        const qsizetype At = Rng() % (N - Width + 1);
        // One time in four the current length is added, giving values near the buffer's end: with
        // N = 100, -1 becomes 99.
        const qint64 V = Values[Rng() % std::size(Values)] + (Rng() % 4 == 0 ? qint64(N) : 0);
        // Low byte first; a width of 4 drops the upper half, so 1LL << 40 is written as four zero
        // bytes.
        for (int i = 0; i < Width; ++i)
          D[At + i] = char((quint64(V) >> (8 * i)) & 0xFF);
      }
      break;
    }
    case 3: // cut
      if (N > 0) D.truncate(Rng() % N);
      break;
    case 4: // insert bytes
      D.insert(N > 0 ? Rng() % N : 0, QByteArray(int(1 + Rng() % 16), char(Rng())));
      break;
    case 5: { // splice with another input
      const QByteArray &O = Corpus[Rng() % Corpus.size()];
      // Keeps fewer than N leading bytes, then adds a tail of O, which may be the same corpus
      // entry.
      D = D.left(N > 0 ? Rng() % N : 0) + O.mid(O.isEmpty() ? 0 : Rng() % O.size());
      break;
    }
    default: // erase a range
      if (N > 1) {
        const qsizetype At = Rng() % N;
        D.remove(At, 1 + Rng() % std::min<qsizetype>(16, N - At));
      }
    }
  }
  // Applied only after the last step, so D may grow past MaxLen in between.
  if (D.size() > MaxLen) D.truncate(MaxLen);
  return D;
}

} // namespace

int main(int argc, char **argv) {
  long Mutations = 1000;
  unsigned long Start = 1;
  int MaxLen = 8192;
  std::vector<QByteArray> Corpus;
  for (int i = 1; i < argc; ++i) {
    const QByteArray A(argv[i]);
    // An option given last, without its value, falls through to the path branch.
    if (A == "--mutations" && i + 1 < argc) {
      Mutations = atol(argv[++i]);
    } else if (A == "--start" && i + 1 < argc) {
      Start = strtoul(argv[++i], nullptr, 10);
    } else if (A == "--max-len" && i + 1 < argc) {
      MaxLen = atoi(argv[++i]);
    } else {
      const QString Path = QString::fromLocal8Bit(A);
      QStringList Files;
      if (QFileInfo(Path).isDir()) {
        const QDir Dir(Path);
        // Sorted by name because Mutate picks entries by index.
        for (const QString &F : Dir.entryList(QDir::Files, QDir::Name))
          Files << Dir.filePath(F);
      } else {
        Files << Path;
      }
      for (const QString &F : Files) {
        QFile File(F);
        if (!File.open(QIODevice::ReadOnly)) {
          fprintf(stderr, "cannot read %s\n", qPrintable(F));
          return 2;
        }
        Corpus.push_back(File.readAll());
      }
    }
  }
  // Mutate takes a remainder by the corpus size, so it must not be zero.
  if (Corpus.empty()) {
    fprintf(stderr, "no corpus given\n");
    return 2;
  }
  for (const QByteArray &Input : Corpus)
    Run(Input);
  std::mt19937 Rng(static_cast<std::mt19937::result_type>(Start));
  for (long i = 0; i < Mutations; ++i)
    Run(Mutate(Corpus, Rng, MaxLen));
  printf("%zu corpus inputs and %ld mutations passed\n", Corpus.size(), Mutations);
  return 0;
}
