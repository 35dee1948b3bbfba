#include "engine/storage/mapstream.h"

#include "platform/core/exception.h"
#include "platform/core/rowpool.h"

#include <algorithm>
#include <cstring>

TMapStream::TMapStream(qint64 PageSize) : FPageSize(PageSize) {
  if (FPageSize <= 0) throw Exception(QStringLiteral("Memory map page size is zero"));
  QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

TMapStream::~TMapStream() = default;

void TMapStream::SetSize(qint64 N) { Resize(N, true); }

void TMapStream::Assign(QByteArray Bytes) {
  FPages.clear();
  FWhole = std::move(Bytes);
  FSize = FWhole.size();
  if (FSize == 0) FWhole.clear();
  QIODevice::seek(0);
}

const char *TMapStream::ContiguousBytes(qint64 &Size) const {
  Size = FSize;
  return FWhole.isEmpty() ? nullptr : FWhole.constData();
}

void TMapStream::ToPages() {
  if (FWhole.isEmpty()) return;
  const QByteArray whole = std::move(FWhole);
  FWhole.clear();
  FSize = 0;
  Resize(whole.size(), false);
  for (size_t i = 0; i < FPages.size(); ++i) {
    const qint64 at = qint64(i) * FPageSize;
    std::memcpy(FPages[i].get(), whole.constData() + at, size_t(std::min(FPageSize, FSize - at)));
  }
}

void TMapStream::Resize(qint64 N, bool Cleared) {
  N = std::max<qint64>(N, 0);
  if (N == FSize) return;
  if (N == 0) FWhole.clear(); // nothing of it stays
  ToPages();
  const size_t pages = size_t((N + FPageSize - 1) / FPageSize);
  if (N > FSize && !FPages.empty()) {
    // Bytes between the old end and the end of its page may hold old data: zero them.
    const qint64 tail = FSize % FPageSize;
    if (tail != 0) std::memset(FPages.back().get() + tail, 0, size_t(FPageSize - tail));
  }
  FPages.resize(std::min(pages, FPages.size()));
  while (FPages.size() < pages) FPages.emplace_back(Cleared ? new char[size_t(FPageSize)]() : new char[size_t(FPageSize)]);
  FSize = N;
  if (pos() > FSize) QIODevice::seek(FSize);
}

bool TMapStream::seek(qint64 Pos) {
  if (Pos < 0) return false;
  if (Pos > FSize) SetSize(Pos);
  return QIODevice::seek(Pos);
}

qint64 TMapStream::Seek(qint64 Offset, int Origin) {
  qint64 target;
  switch (Origin) {
  case 0: target = Offset; break;
  case 1: target = pos() + Offset; break;
  case 2: target = FSize + Offset; break;
  default: target = 0; break;
  }
  seek(std::max<qint64>(target, 0));
  return pos();
}

qint64 TMapStream::readData(char *Data, qint64 MaxSize) {
  const qint64 p = pos();
  const qint64 count = std::clamp<qint64>(FSize - p, 0, MaxSize);
  // The pages from First on, each copied to its place in Data.
  if (!FWhole.isEmpty()) {
    // In parts side by side when large, as pages are.
    auto part = [&](qint64 From, qint64 To) { std::memcpy(Data + From, FWhole.constData() + p + From, size_t(To - From)); };
    if (count >= ParallelReadBytes && count / ParallelReadShare < INT32_MAX) {
      const int parts = int((count + ParallelReadShare - 1) / ParallelReadShare);
      ParallelRows(0, parts, [&](int I) { part(qint64(I) * ParallelReadShare, std::min(count, qint64(I + 1) * ParallelReadShare)); });
    } else {
      part(0, count);
    }
    return count;
  }
  const qint64 first = p / FPageSize, last = count > 0 ? (p + count - 1) / FPageSize : first - 1;
  auto copy = [&](qint64 Page) {
    const qint64 from = std::max(p, Page * FPageSize), to = std::min(p + count, (Page + 1) * FPageSize);
    std::memcpy(Data + (from - p), FPages[size_t(Page)].get() + (from - Page * FPageSize), size_t(to - from));
  };
  // A large read (a picture decoded from memory) is copied on the row pool.
  if (count >= ParallelReadBytes && last - first < INT32_MAX) {
    const int pagesPerWorker = int(std::max<qint64>(1, ParallelReadShare / FPageSize));
    ParallelRows(0, int(last - first + 1), [&](int I) { copy(first + I); }, pagesPerWorker);
  } else {
    for (qint64 page = first; page <= last; ++page)
      copy(page);
  }
  return count;
}

qint64 TMapStream::writeData(const char *Data, qint64 Size) {
  ToPages();
  qint64 p = pos();
  // The write starts within the stream (a seek past its end extends it), so it fills every new
  // byte up to its own end; what lies beyond in the last page is cleared by a later extension.
  if (p + Size > FSize) Resize(p + Size, false);
  qint64 done = 0;
  while (done < Size) {
    const qint64 page = (p + done) / FPageSize, offset = (p + done) % FPageSize;
    const qint64 n = std::min(Size - done, FPageSize - offset);
    std::memcpy(FPages[size_t(page)].get() + offset, Data + done, size_t(n));
    done += n;
  }
  return Size;
}

QByteArray TMapStream::ToByteArray() const {
  if (!FWhole.isEmpty()) return FWhole;
  QByteArray out(FSize, Qt::Uninitialized);
  qint64 done = 0;
  for (size_t i = 0; done < FSize; ++i) {
    const qint64 n = std::min(FSize - done, FPageSize);
    std::memcpy(out.data() + done, FPages[i].get(), size_t(n));
    done += n;
  }
  return out;
}
