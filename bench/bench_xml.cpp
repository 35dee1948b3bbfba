// Parsing and writing a page of 500 shapes with 40 values each, in both encodings.

#include "platform/xml/nativexml.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The content depends only on the loop counters, so every benchmark works on an identical page.
// ClassName and the 39 numbered values make up the 40 of each shape.
std::unique_ptr<TNativeXml> MakePage() {
  auto Xml = std::make_unique<TNativeXml>(QStringLiteral("PageK"));
  TXmlNode *Root = Xml->Root();
  Root->WriteAttributeInteger(QStringLiteral("Index"), 1);
  for (int s = 0; s < 500; ++s) {
    TXmlNode *Shape = Root->NodeNew(QStringLiteral("Shape"));
    Shape->WriteAttributeInteger(QStringLiteral("Index"), s + 1);
    Shape->WriteString(QStringLiteral("ClassName"), QStringLiteral("TdtpRectangleShape"));
    for (int v = 0; v < 39; ++v) {
      const QString Name = QStringLiteral("Value%1").arg(v);
      // The four value types take turns: v = 0 to 38 gives ten floats, ten booleans, ten integers
      // and nine colours. Dividing by 3.0 yields long fractions, as with s = 2, v = 4: 2.5 +
      // 1.333... = 3.833...
      switch (v % 4) {
      case 0: Shape->WriteFloat(Name, s * 1.25 + v / 3.0); break;
      case 1: Shape->WriteBool(Name, (s + v) % 3 == 0); break;
      case 2: Shape->WriteInteger(Name, s * 1000 + v); break;
      default: Shape->WriteColor(Name, TColor(uint32_t(s * 77 + v))); break;
      }
    }
  }
  return Xml;
}

void BM_ParseText(benchmark::State &State) {
  // Only the bytes are kept; the page that made them is freed before timing starts.
  const QByteArray Data = MakePage()->WriteToString();
  for (auto _ : State) {
    // A new document each turn means that freeing the parsed tree is timed along with the parsing.
    TNativeXml Xml;
    Xml.ReadFromString(Data);
    benchmark::DoNotOptimize(Xml.Root());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * Data.size());
}

void BM_ParseBinary(benchmark::State &State) {
  const QByteArray Data = MakePage()->WriteToBinaryString();
  for (auto _ : State) {
    TNativeXml Xml;
    // The same call as for text, with no encoding passed in.
    Xml.ReadFromString(Data);
    benchmark::DoNotOptimize(Xml.Root());
  }
  // The rate is per byte of this encoding. The two forms may differ in size, so compare the times,
  // not the rates, with BM_ParseText.
  State.SetBytesProcessed(int64_t(State.iterations()) * Data.size());
}

void BM_WriteText(benchmark::State &State) {
  const auto Xml = MakePage();
  for (auto _ : State) benchmark::DoNotOptimize(Xml->WriteToString());
}

void BM_WriteBinary(benchmark::State &State) {
  const auto Xml = MakePage();
  for (auto _ : State) benchmark::DoNotOptimize(Xml->WriteToBinaryString());
}

// Reading every value of every shape back through the typed readers (lookups by name).
void BM_ReadValues(benchmark::State &State) {
  const auto Xml = MakePage();
  // The names are made ahead so that formatting them is not timed with the lookups.
  std::vector<QString> Names;
  for (int v = 0; v < 39; ++v) Names.push_back(QStringLiteral("Value%1").arg(v));
  for (auto _ : State) {
    // Summing the values gives the compiler a result it must keep, so the reads cannot be dropped.
    double Sum = 0;
    for (TXmlNode *Shape : Xml->Root()->NodesByName(u"Shape"))
      for (int v = 0; v < 39; ++v) Sum += Shape->ReadFloat(Names[size_t(v)]);
    benchmark::DoNotOptimize(Sum);
  }
}

// Times building and freeing the tree alone, with no encoding involved.
void BM_BuildPage(benchmark::State &State) {
  for (auto _ : State) benchmark::DoNotOptimize(MakePage());
}

} // namespace

BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
