#include "engine/storage/mapstream.h"

#include "platform/core/exception.h"
#include "platform/core/rowpool.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
  const QByteArray whole = std::exchange(FWhole, QByteArray());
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

void TMapStream::CopyOut(char *Out, qint64 From, qint64 To) const {
  if (!FWhole.isEmpty()) {
    std::memcpy(Out, FWhole.constData() + From, size_t(To - From));
    return;
  }
  for (qint64 at = From; at < To;) {
    const qint64 page = at / FPageSize, end = std::min(To, (page + 1) * FPageSize);
    std::memcpy(Out + (at - From), FPages[size_t(page)].get() + (at - page * FPageSize), size_t(end - at));
    at = end;
  }
}

qint64 TMapStream::readData(char *Data, qint64 MaxSize) {
  const qint64 p = pos();
  const qint64 count = std::clamp<qint64>(FSize - p, 0, MaxSize);
  // A large read (a picture decoded from memory) is copied in parts on the row pool.
  const qint64 parts = (count + ParallelReadShare - 1) / ParallelReadShare;
  if (count >= ParallelReadBytes && parts < INT32_MAX) {
    ParallelRows(0, int(parts), [&](int I) {
      const qint64 from = qint64(I) * ParallelReadShare, to = std::min(count, from + ParallelReadShare);
      CopyOut(Data + from, p + from, p + to);
    });
  } else {
    CopyOut(Data, p, p + count);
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
  CopyOut(out.data(), 0, FSize);
  return out;
}
