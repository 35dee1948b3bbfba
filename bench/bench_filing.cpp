// Filing a 12-page calendar project: each page holds a 24-megapixel JPEG photo kept in the
// archive, a month grid's worth of outline texts and ten polygon shapes.
//  - BM_SaveNewProject: a fresh project (every page new) saved to a file.
//  - BM_OpenFirstPage: LoadFromFile and a screen-size render of page 1. Counts the photos
//    decoded and the pages parsed: only page 1 should be read and only its photo decoded.
//  - BM_SaveOneChangedPage: a reopened project, pages 1, 2 and 7 shown and one polygon shape
//    of page 7 changed, then saved over the file. Counts the pages written (the progress report of a
//    written page) and compares every archive stream before and after: only page 7 (with its
//    thumbnail) and the index may be written, and no stream of the other pages may change.
// Argument "thumbs" sets StoreThumbnails in the project; "direct" opens the file with
// ArchiveDirect (the file is the working store). Each goal is printed after the run as
// "goal ...: holds" or "goal ...: FAILS"; the exit code is 2 when one fails.

#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/polygontext.h"
#include "platform/core/rowpool.h"
#include "platform/gfx/resample.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/xml/xmlnode.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int kPages = 12;
constexpr int kPhotoW = 6000, kPhotoH = 4000;
constexpr int kChangedPage = 7; // 1-based
// Page 1 rendered as on a screen: A4 fitted into 1024 x 1448 pixels.
constexpr int kScreenW = 1024, kScreenH = 1448;

const char *const Months[kPages] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char *const Weekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const Fonts[2] = {"Liberation Sans", "Liberation Serif"};

// What the photos and pages did since the last Reset: decodes per page (1-based), their time,
// the number of photo shapes read from XML; and the size of the last decoded photo.
struct TFilingLog {
  std::map<int, int> Decodes;
  int Parsed = 0;
  double DecodeMs = 0;
  int DecodedWidth = 0, DecodedHeight = 0;
  void Reset() {
    Decodes.clear();
    Parsed = 0;
    DecodeMs = 0;
  }
  int DecodeCount() const {
    int n = 0;
    for (const auto &[page, count] : Decodes)
      n += count;
    return n;
  }
  bool OnlyPageDecoded(int Page) const { return Decodes.size() == 1 && Decodes.count(Page) == 1; }
};
TFilingLog Log;

// A bitmap resource that notes each decode under the page number it was given.
class TBenchPhotoResource : public TdtpBitmapResource {
public:
  int PageNumber = 0;

protected:
  void DecodeBitmap() override {
    ++Log.Decodes[PageNumber];
    const auto start = std::chrono::steady_clock::now();
    TdtpBitmapResource::DecodeBitmap();
    Log.DecodeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (const TBitmap32 *b = Bitmap()) {
      Log.DecodedWidth = b->Width();
      Log.DecodedHeight = b->Height();
    }
  }
};

// A photo: its picture is a bitmap resource stored in the archive and filed under "Picture";
// painting stretches the decoded bitmap over the shape's box.
class TBenchPhotoShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TBenchPhotoShape)
public:
  TBenchPhotoShape() { FPicture.SetStorage(skArchive); }

  // Call once the shape is on a page of the document: the data goes to its archive at once.
  // The photo is decoded for its box at 300 dpi, as for print.
  void LoadPhoto(const QByteArray &Jpeg, int PageNumber) {
    QByteArray copy = Jpeg;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    FPicture.LoadFromStream(&b, QStringLiteral(".jpg"), 0);
    // After the load, which clears them.
    FPicture.PageNumber = PageNumber;
    FPicture.BitmapWidth = DocWidth();
    FPicture.BitmapHeight = DocHeight();
    FPicture.BitmapDpi = 300;
  }

  void SetDocument(TdtpShapeDocument *Value) override {
    TdtpEffectShape::SetDocument(Value);
    FPicture.Owner = Value;
  }
  void ListStorageNames(QStringList &Names) const override {
    TdtpEffectShape::ListStorageNames(Names);
    FPicture.ListArchiveNames(Names);
  }
  TdtpStorageMode GetStorageMode() const override { return TdtpStorageMode::smArchive; }

  void SaveToXml(TXmlNode *Node) override {
    TdtpEffectShape::SaveToXml(Node);
    if (!Node) return;
    Node->WriteInteger(QStringLiteral("PageNumber"), FPicture.PageNumber);
    FPicture.SaveToXml(*Node->NodeFindOrCreate(QStringLiteral("Picture")));
  }
  void LoadFromXml(TXmlNode *Node) override {
    TdtpEffectShape::LoadFromXml(Node);
    if (!Node) return;
    ++Log.Parsed;
    FPicture.LoadFromXml(Node->NodeByName(u"Picture"));
    FPicture.PageNumber = Node->ReadInteger(u"PageNumber", 0);
  }

  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override {
    TdtpBitmapAccess photo(FPicture);
    if (!photo || photo->Empty()) return;
    const TFloatPoint a = TransformPoint(TFloatPoint{0, 0});
    const TFloatPoint b = TransformPoint(TFloatPoint{DocWidth(), DocHeight()});
    const TRect r{int(std::lround(std::min(a.X, b.X))), int(std::lround(std::min(a.Y, b.Y))),
                  int(std::lround(std::max(a.X, b.X))), int(std::lround(std::max(a.Y, b.Y)))};
    StretchTransfer(Bitmap, r, Bitmap.ClipRect(), *photo.Bitmap(), photo->BoundsRect(), TResamplerKind::rkDraft,
                    TDrawMode::dmOpaque, TCombineMode::cmBlend, 255);
  }

private:
  // Listing the archive names is not const on the resource.
  mutable TBenchPhotoResource FPicture;
};
ORV_DEFINE_SHAPE_CLASS(TBenchPhotoShape, TdtpEffectShape)

// ---- The photos ---------------------------------------------------------------------------

// Twelve 6000 x 4000 JPEGs: a diagonal colour gradient different on every page, soft
// waves and fine noise from a generator with a fixed start per row, so that each compresses
// to a few MB like a real photo.
struct TPhotos {
  std::vector<QByteArray> Jpegs;
  double Seconds = 0;
  int64_t Bytes = 0;
};

const TPhotos &Photos() {
  static const TPhotos photos = [] {
    const auto start = std::chrono::steady_clock::now();
    TPhotos p;
    TBitmap32 bitmap(kPhotoW, kPhotoH);
    for (int i = 0; i < kPages; ++i) {
      ParallelRows(0, kPhotoH, [&bitmap, i](int y) {
        uint32_t state = 0x9E3779B9u ^ uint32_t(y * 2654435761u) ^ uint32_t(i * 40503u);
        TColor32 *row = bitmap.ScanLine(y);
        const float wave = 24 * std::sin(y * 0.004f + i);
        for (int x = 0; x < kPhotoW; ++x) {
          state ^= state << 13;
          state ^= state >> 17;
          state ^= state << 5;
          const int noise = int(state % 17) - 8;
          const float g = float(x + y) / float(kPhotoW + kPhotoH);
          const float s = wave * std::sin(x * 0.003f);
          auto channel = [&](float base) { return uint8_t(std::clamp(int(base + s) + noise, 0, 255)); };
          row[x] = TColor32::FromChannels(channel(40 + 180 * g + 10 * i), channel(200 - 120 * g),
                                          channel(90 + 100 * std::fabs(g - 0.5f) + 5 * i));
        }
      });
      QBuffer out;
      out.open(QIODevice::ReadWrite);
      TJpegWriteSettings settings;
      settings.Quality = 90;
      WriteJpeg(&out, bitmap, settings);
      p.Bytes += out.size();
      p.Jpegs.push_back(out.data());
    }
    p.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return p;
  }();
  return photos;
}

// ---- The project --------------------------------------------------------------------------

template <class T> T *Add(TdtpDocument &Doc, std::unique_ptr<T> Shape) {
  T *s = Shape.get();
  Doc.AddShape(std::move(Shape));
  return s;
}

void AddText(TdtpDocument &Doc, const QString &Text, const char *Font, float Height, float L, float T, float W) {
  auto *t = Add(Doc, std::make_unique<TdtpPolygonText>());
  t->SetBounds(L, T, W, Height * 1.4f);
  t->SetFontName(QString::fromLatin1(Font));
  t->SetFontHeight(Height);
  t->SetText(Text);
}

// Twelve A4 pages: photo above, month name, weekday names and 31 day numbers below, ten
// polygon shapes framing the grid.
std::unique_ptr<TdtpDocument> BuildProject(bool Thumbnails) {
  const TPhotos &photos = Photos();
  auto doc = std::make_unique<TdtpDocument>();
  doc->SetUndoEnabled(false);
  doc->SetStoreThumbnails(Thumbnails);
  doc->SetPageCount(kPages);
  for (int i = 0; i < kPages; ++i) {
    doc->SetCurrentPageIndex(i);
    auto photo = std::make_unique<TBenchPhotoShape>();
    photo->SetBounds(10, 10, 190, 126.67f);
    Add(*doc, std::move(photo))->LoadPhoto(photos.Jpegs[size_t(i)], i + 1);
    AddText(*doc, QString::fromLatin1(Months[i]), Fonts[1], 14, 10, 142, 120);
    for (int d = 0; d < 7; ++d)
      AddText(*doc, QString::fromLatin1(Weekdays[d]), Fonts[0], 5, 12 + d * 27, 166, 24);
    for (int day = 1; day <= 31; ++day) {
      const int cell = day - 1 + (i * 3) % 7;
      AddText(*doc, QString::number(day), Fonts[0], 7, 14 + (cell % 7) * 27, 176 + (cell / 7) * 20, 20);
    }
    for (int k = 0; k < 10; ++k) {
      std::unique_ptr<TdtpPolygonShape> s;
      switch (k % 4) {
      case 0:
        s = std::make_unique<TdtpRectangleShape>();
        break;
      case 1:
        s = std::make_unique<TdtpEllipseShape>();
        break;
      case 2:
        s = std::make_unique<TdtpRoundRectShape>();
        break;
      default:
        s = std::make_unique<TdtpStarShape>();
        break;
      }
      s->SetBounds(10 + k * 19, 280, 15, 10);
      s->SetFillColor(TColor(uint32_t(0x203040 * (k + 1) + i * 0x10)));
      s->SetName(QStringLiteral("Deco%1").arg(k));
      Add(*doc, std::move(s));
    }
  }
  doc->SetCurrentPageIndex(0);
  return doc;
}

QString TempFile(const char *Name) {
  return QDir::tempPath() + QStringLiteral("/orv_bench_filing_%1_%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QString::fromLatin1(Name));
}
// The saved projects that the open and change benchmarks start from, written once each.
QString ProjectFile(bool Thumbnails) { return TempFile(Thumbnails ? "project_thumbs.ovz" : "project.ovz"); }
void EnsureProjectFile(bool Thumbnails) {
  static bool written[2] = {false, false};
  if (written[Thumbnails]) return;
  BuildProject(Thumbnails)->SaveToFile(ProjectFile(Thumbnails));
  written[Thumbnails] = true;
}

// A fresh copy of the saved project, so that every run of a benchmark starts alike.
QString CopyOfProject(const char *Name, bool Thumbnails) {
  EnsureProjectFile(Thumbnails);
  const QString f = TempFile(Name);
  QFile::remove(f);
  QFile::copy(ProjectFile(Thumbnails), f);
  return f;
}

// Hashes of every stream of the archive, by name.
std::map<QString, QByteArray> StreamHashes(TsdStorage &Storage) {
  std::map<QString, QByteArray> r;
  for (int i = 0, n = Storage.StreamCount(); i < n; ++i) {
    const QString name = Storage.GetStreamNames(i);
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    Storage.ReadStream(name, b);
    r[name] = QCryptographicHash::hash(b.data(), QCryptographicHash::Sha1);
  }
  return r;
}

// Names present on one side only or with different content.
QStringList Differences(const std::map<QString, QByteArray> &A, const std::map<QString, QByteArray> &B) {
  QStringList r;
  for (const auto &[name, hash] : A) {
    auto it = B.find(name);
    if (it == B.end())
      r << name + QStringLiteral(" (gone)");
    else if (it->second != hash)
      r << name;
  }
  for (const auto &[name, hash] : B)
    if (!A.count(name)) r << name + QStringLiteral(" (new)");
  return r;
}

// Pages written by a save: the ones reported with the fraction (i + 0.2) / N. The fraction
// 1.0 ends the archive part of the save; ArchiveDone gets its time since Start.
void WatchProgress(TdtpDocument &Doc, std::set<int> &Written, double *ArchiveDone = nullptr,
                   std::chrono::steady_clock::time_point *Start = nullptr) {
  Doc.OnProgress = [&Written, ArchiveDone, Start](TdtpDocument *, TdtpProgressType Type, int Count, int Total,
                                                  float Fraction) {
    if (Type != TdtpProgressType::ptSave || Total <= 0) return;
    if (std::fabs(Fraction - (Count - 1 + 0.2f) / Total) < 1e-5f) Written.insert(Count);
    if (Fraction >= 1.0f && ArchiveDone && Start)
      *ArchiveDone = std::chrono::duration<double>(std::chrono::steady_clock::now() - *Start).count();
  };
}

std::string Mode(bool Thumbnails, bool Direct = false) {
  std::string m = Thumbnails ? "thumbnails" : "";
  if (Direct) m += m.empty() ? "ArchiveDirect" : ", ArchiveDirect";
  return m.empty() ? m : " [" + m + "]";
}

double Ms(std::chrono::steady_clock::time_point From, std::chrono::steady_clock::time_point To) {
  return std::chrono::duration<double, std::milli>(To - From).count();
}

double RssMiB(const char *Field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(Field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  return 0;
}

// ---- Goals ---------------------------------------------------------------------------------

std::map<std::string, std::string> Goals;
void Goal(const std::string &Name, bool Holds, const std::string &Detail) {
  std::string &g = Goals[Name];
  // A goal that failed once stays failed.
  if (g.rfind("FAILS", 0) == 0) return;
  g = (Holds ? "holds" : "FAILS") + (Detail.empty() ? std::string() : " (" + Detail + ")");
}

// ---- Benchmarks ------------------------------------------------------------------------------

void BM_SaveNewProject(benchmark::State &State) {
  const bool thumbs = State.range(0) != 0;
  const QString file = TempFile("new.ovz");
  std::set<int> written;
  int decodes = 0;
  bool eachOnce = true;
  for (auto _ : State) {
    State.PauseTiming();
    auto doc = BuildProject(thumbs);
    written.clear();
    WatchProgress(*doc, written);
    Log.Reset();
    State.ResumeTiming();
    doc->SaveToFile(file);
    State.PauseTiming();
    decodes = Log.DecodeCount();
    for (const auto &[page, count] : Log.Decodes)
      eachOnce = eachOnce && count == 1;
    doc.reset();
    State.ResumeTiming();
  }
  State.counters["pages_written"] = double(written.size());
  State.counters["photos_decoded"] = decodes;
  State.counters["file_MB"] = double(QFileInfo(file).size()) / 1e6;
  State.counters["rss_MiB"] = RssMiB("VmRSS");
  State.counters["peak_MiB"] = RssMiB("VmHWM");
  Goal("save of a new project writes all 12 pages" + Mode(thumbs), int(written.size()) == kPages,
       std::to_string(written.size()) + " written");
  // Without thumbnails no picture is needed; each thumbnail needs its page's photo once.
  Goal("save of a new project decodes " + std::string(thumbs ? "each photo once" : "no photo") + Mode(thumbs),
       thumbs ? eachOnce && decodes == kPages : decodes == 0, std::to_string(decodes) + " decoded");
  QFile::remove(file);
}
BENCHMARK(BM_SaveNewProject)
    ->ArgName("thumbs")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_OpenFirstPage(benchmark::State &State) {
  const bool thumbs = State.range(0) != 0, direct = State.range(1) != 0;
  const QString file = CopyOfProject("open.ovz", thumbs);
  bool parsedOnlyFirst = true, decodedOnlyFirst = true, photoShown = true, thumbsRead = true;
  int decodes = 0, parsed = 0, texts = 0, fonted = 0;
  double loadMs = 0, renderMs = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto doc = std::make_unique<TdtpDocument>();
    doc->SetArchiveDirect(direct);
    Log.Reset();
    State.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    doc->LoadFromFile(file);
    const auto t1 = std::chrono::steady_clock::now();
    auto screen = doc->Pages(0)->RenderToBitmap(kScreenW, kScreenH, TDeviceType::dtScreen, 0);
    benchmark::DoNotOptimize(screen->Bits());
    const auto t2 = std::chrono::steady_clock::now();
    State.PauseTiming();
    loadMs = Ms(t0, t1);
    renderMs = Ms(t1, t2);
    decodes = Log.DecodeCount();
    parsed = Log.Parsed;
    decodedOnlyFirst = decodedOnlyFirst && Log.OnlyPageDecoded(1) && decodes == 1;
    bool othersUnread = doc->PageCount() == kPages;
    for (int i = 1; i < doc->PageCount(); ++i) {
      othersUnread = othersUnread && !doc->Pages(i)->IsLoaded();
      if (thumbs) thumbsRead = thumbsRead && doc->Pages(i)->Thumbnail() != nullptr;
    }
    parsedOnlyFirst = parsedOnlyFirst && othersUnread && parsed == 1;
    texts = fonted = 0;
    for (int k = 0; k < doc->Pages(0)->GetShapeCount(); ++k)
      if (auto *t = dynamic_cast<TdtpPolygonText *>(doc->Pages(0)->GetShapes(k))) {
        ++texts;
        fonted += t->Font() != nullptr;
      }
    // The middle of the photo's box is photo, not paper.
    const float scale = std::min(kScreenW / 210.0f, kScreenH / 297.0f);
    const TColor32 c = screen->Pixel(int(105 * scale), int(73 * scale));
    photoShown = photoShown && !(c.R() > 250 && c.G() > 250 && c.B() > 250);
    doc.reset();
    State.ResumeTiming();
  }
  State.counters["load_ms"] = loadMs;
  State.counters["render_ms"] = renderMs;
  State.counters["decode_ms"] = Log.DecodeMs;
  State.counters["decoded_px_w"] = Log.DecodedWidth;
  State.counters["decoded_px_h"] = Log.DecodedHeight;
  State.counters["photos_decoded"] = decodes;
  State.counters["pages_parsed"] = parsed;
  State.counters["rss_MiB"] = RssMiB("VmRSS");
  State.counters["peak_MiB"] = RssMiB("VmHWM");
  const std::string mode = Mode(thumbs, direct);
  Goal("open decodes only page 1's photo" + mode, decodedOnlyFirst, std::to_string(decodes) + " decoded");
  Goal("open parses only page 1" + mode, parsedOnlyFirst, std::to_string(parsed) + " photo shapes read");
  Goal("open shows page 1's photo" + mode, photoShown, "");
  Goal("open shows page 1's 39 texts in their fonts" + mode, texts == 39 && fonted == texts,
       std::to_string(fonted) + " of " + std::to_string(texts) + " with a font");
  if (thumbs) Goal("open reads the stored thumbnails" + mode, thumbsRead, "");
  QFile::remove(file);
}
BENCHMARK(BM_OpenFirstPage)
    ->ArgNames({"thumbs", "direct"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_SaveOneChangedPage(benchmark::State &State) {
  const bool thumbs = State.range(0) != 0, direct = State.range(1) != 0;
  const QString file = CopyOfProject("change.ovz", thumbs);
  const QString page = TdtpDocument::PageStreamName(kChangedPage);
  const QString thumb = TdtpDocument::ThumbStreamName(kChangedPage);
  auto mayChange = [&](const QString &Name) {
    return Name == page || Name == QStringLiteral("Index.xml") || (thumbs && Name == thumb);
  };
  const qint64 originalSize = QFileInfo(file).size();
  std::map<QString, QByteArray> original;
  {
    TdtpDocument doc;
    doc.LoadFromFile(file);
    original = StreamHashes(doc.Storage());
  }
  std::set<int> written;
  QStringList changed;
  bool onlyPageAndIndex = true, othersKept = true;
  double archiveSeconds = 0, totalSeconds = 0;
  int decodes = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto doc = std::make_unique<TdtpDocument>();
    doc->SetArchiveDirect(direct);
    doc->LoadFromFile(file);
    doc->CompareVersion();
    // Pages 1, 2 and 7 shown (showing a page must not make it one to write), then one shape
    // of page 7 changed.
    for (int shown : {1, 2, kChangedPage}) {
      doc->SetCurrentPageIndex(shown - 1);
      auto screen = doc->Pages(shown - 1)->RenderToBitmap(kScreenW, kScreenH, TDeviceType::dtScreen, 0);
      benchmark::DoNotOptimize(screen->Bits());
    }
    auto *deco = dynamic_cast<TdtpPolygonShape *>(doc->FindShape(QStringLiteral("Deco3")));
    deco->SetFillColor(TColor(deco->FillColor().Value ^ 0x00FFFFFF));
    const auto before = StreamHashes(doc->Storage());
    written.clear();
    auto start = std::chrono::steady_clock::now();
    WatchProgress(*doc, written, &archiveSeconds, &start);
    Log.Reset();
    State.ResumeTiming();
    start = std::chrono::steady_clock::now();
    doc->SaveToFile(file);
    doc->SetModified(false);
    State.PauseTiming();
    totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    decodes = Log.DecodeCount();
    doc.reset();
    // What the file holds now, read by a new document.
    TdtpDocument check;
    check.LoadFromFile(file);
    const auto after = StreamHashes(check.Storage());
    changed = Differences(before, after);
    for (const QString &c : changed)
      if (!mayChange(c)) onlyPageAndIndex = false;
    onlyPageAndIndex = onlyPageAndIndex && written == std::set<int>{kChangedPage};
    // Every stream of the first file is still there, and the other pages' bytes are unchanged.
    for (const auto &[name, hash] : original) {
      auto it = after.find(name);
      if (it == after.end() || (!mayChange(name) && it->second != hash)) othersKept = false;
    }
    State.ResumeTiming();
  }
  State.counters["pages_written"] = double(written.size());
  State.counters["streams_changed"] = double(changed.size());
  State.counters["photos_decoded"] = decodes;
  State.counters["file_growth_kB"] = double(QFileInfo(file).size() - originalSize) / 1e3;
  State.counters["archive_ms"] = archiveSeconds * 1000;
  State.counters["file_ms"] = (totalSeconds - archiveSeconds) * 1000;
  State.counters["rss_MiB"] = RssMiB("VmRSS");
  State.counters["peak_MiB"] = RssMiB("VmHWM");
  const std::string mode = Mode(thumbs, direct);
  std::string pages;
  for (int p : written)
    pages += (pages.empty() ? "" : ",") + std::to_string(p);
  Goal("save after one change writes only page 7 and the index" + mode, onlyPageAndIndex,
       "pages written: " + (pages.empty() ? std::string("none") : pages) + "; streams changed: " +
           (changed.isEmpty() ? std::string("none") : changed.join(QStringLiteral(", ")).toStdString()));
  Goal("save after one change keeps every other stream" + mode, othersKept, "");
  // Page 7 was shown before the change: its thumbnail needs no second decode.
  Goal("save after one change decodes no photo" + mode, decodes == 0, std::to_string(decodes) + " decoded");
  QFile::remove(file);
}
BENCHMARK(BM_SaveOneChangedPage)
    ->ArgNames({"thumbs", "direct"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  StartEngine();
  ShapeRegistryAdd(TBenchPhotoShape::StaticClass());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const TPhotos &photos = Photos();
  std::printf("photos: %d x %d x %d, JPEG %.1f MB in all (%.1f MB each), made in %.1f s\n", kPages, kPhotoW, kPhotoH,
              double(photos.Bytes) / 1e6, double(photos.Bytes) / 1e6 / kPages, photos.Seconds);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto &[name, verdict] : Goals)
    std::printf("goal %s: %s\n", name.c_str(), verdict.c_str());
  std::printf("peak memory: %.0f MiB\n", RssMiB("VmHWM"));
  QFile::remove(ProjectFile(false));
  QFile::remove(ProjectFile(true));
  StopEngine();
  bool failed = false;
  for (const auto &[name, verdict] : Goals)
    failed = failed || verdict.rfind("FAILS", 0) == 0;
  return failed ? 2 : 0;
}
