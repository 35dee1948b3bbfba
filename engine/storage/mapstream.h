#pragma once
// A memory stream kept in fixed-size pages, so large data grows and shrinks without being
// copied or moved. Bytes given whole (Assign) are kept as they are until the stream changes,
// and readers of whole files find them in one block. It has no lock of its own: resources use
// it under the resource lock.

#include "platform/core/contiguous.h"

#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <memory>
#include <vector>

class TMapStream : public QIODevice, public TContiguousContent {
public:
  // Page size of every stream: the allocation granularity of the original platform.
  static constexpr qint64 DefaultPageSize = 64 * 1024;
  // Reads of at least this many bytes copy their pages on the row pool, each worker at least
  // ParallelReadShare of them.
  static constexpr qint64 ParallelReadBytes = 1 << 20, ParallelReadShare = 256 * 1024;

  // The stream is open for reading and writing from the start.
  explicit TMapStream(qint64 PageSize = DefaultPageSize);
  ~TMapStream() override;

  bool isSequential() const override { return false; }
  qint64 size() const override { return FSize; }
  // Seeking beyond the end grows the stream to the target.
  bool seek(qint64 Pos) override;
  // Resizes to N bytes (pages added are zeroed, surplus pages released); the position is
  // kept within the size.
  void SetSize(qint64 N);
  // Origin 0 from the start, 1 from the position, 2 from the end; any other origin moves to 0.
  // Returns the new position.
  qint64 Seek(qint64 Offset, int Origin);
  void Clear() { SetSize(0); }
  // Replaces the content with Bytes, without copying them, at position 0.
  void Assign(QByteArray Bytes);
  // The assigned bytes while the stream still holds them whole.
  const char *ContiguousBytes(qint64 &Size) const override;
  qint64 PageSize() const { return FPageSize; }
  // Pages in use (none while the content is held whole).
  int PageCount() const { return int(FPages.size()); }
  // Copies the whole content into one array.
  QByteArray ToByteArray() const;

protected:
  qint64 readData(char *Data, qint64 MaxSize) override;
  qint64 writeData(const char *Data, qint64 Size) override;

private:
  // SetSize; with Cleared false the new pages are left as they come (a write fills them).
  void Resize(qint64 N, bool Cleared);
  // Moves bytes held whole into pages, before the stream changes.
  void ToPages();
  // The stream's bytes From to To (within its size) into Out.
  void CopyOut(char *Out, qint64 From, qint64 To) const;
  QByteArray FWhole; // the content when held whole (no pages then)
  std::vector<std::unique_ptr<char[]>> FPages;
  qint64 FPageSize;
  qint64 FSize = 0;
};
