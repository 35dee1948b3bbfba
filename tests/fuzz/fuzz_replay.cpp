// Runs a libFuzzer-style target without libFuzzer: every file of the folders named on the
// command line, then seeded mutations of each (bit flips, cuts, inserted and deleted bytes,
// boundary values written over the header and length fields). A crash or sanitizer report
// fails the run.
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

namespace {

using Bytes = std::vector<uint8_t>;

void Run(const Bytes &Input) { LLVMFuzzerTestOneInput(Input.data(), Input.size()); }

Bytes Mutate(const Bytes &In, std::mt19937 &Rng) {
  static const uint32_t Boundary[] = {0,    1,     2,      7,       8,          24,          0x7F,        0x80,
                                      0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
  Bytes B = In;
  int Steps = 1 + int(Rng() % 4);
  for (int S = 0; S < Steps; ++S) {
    if (B.empty()) B.push_back(uint8_t(Rng()));
    switch (Rng() % 6) {
    case 0:
    case 1:
      B[Rng() % B.size()] ^= uint8_t(1u << (Rng() % 8));
      break;
    case 2:
      B.resize(Rng() % B.size());
      break;
    case 3:
      B.insert(B.begin() + std::ptrdiff_t(Rng() % (B.size() + 1)), uint8_t(Rng()));
      break;
    case 4:
      B.erase(B.begin() + std::ptrdiff_t(Rng() % B.size()));
      break;
    default: {
      // The mode byte, the header and the page's S and P fields sit in the first 33 bytes.
      size_t At = 1 + 4 * (Rng() % 8);
      uint32_t V = Boundary[Rng() % (sizeof Boundary / sizeof Boundary[0])];
      for (size_t K = 0; K < 4 && At + K < B.size(); ++K)
        B[At + K] = uint8_t(V >> (8 * K));
    }
    }
  }
  return B;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<Bytes> Corpus;
  for (int A = 1; A < argc; ++A) {
    QDir Dir(QString::fromLocal8Bit(argv[A]));
    for (const QString &Name : Dir.entryList(QDir::Files, QDir::Name)) {
      QFile F(Dir.filePath(Name));
      if (!F.open(QIODevice::ReadOnly)) continue;
      QByteArray Data = F.readAll();
      // Each file is tried with every mode byte the target distinguishes.
      for (uint8_t Mode = 0; Mode < 8; ++Mode) {
        Bytes B{Mode};
        B.insert(B.end(), Data.begin(), Data.end());
        Corpus.push_back(B);
      }
    }
  }
  if (Corpus.empty()) {
    std::fprintf(stderr, "no input files\n");
    return 1;
  }
  std::mt19937 Rng(77);
  size_t Runs = 0;
  for (const Bytes &B : Corpus) {
    Run(B);
    ++Runs;
    for (int K = 0; K < 1500; ++K, ++Runs)
      Run(Mutate(B, Rng));
  }
  std::printf("%zu inputs run\n", Runs);
  return 0;
}
