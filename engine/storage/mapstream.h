#pragma once
// A memory stream kept in fixed-size pages, so large data grows and shrinks without being
// copied or moved. It has no lock of its own: resources use it under the resource lock.

#include <QIODevice>
#include <cstdint>
#include <memory>
#include <vector>

class TMapStream : public QIODevice {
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
  qint64 PageSize() const { return FPageSize; }
  int PageCount() const { return int(FPages.size()); }
  // Copies the whole content into one array.
  QByteArray ToByteArray() const;

protected:
  qint64 readData(char *Data, qint64 MaxSize) override;
  qint64 writeData(const char *Data, qint64 Size) override;

private:
  // SetSize; with Cleared false the new pages are left as they come (a write fills them).
  void Resize(qint64 N, bool Cleared);
  std::vector<std::unique_ptr<char[]>> FPages;
  qint64 FPageSize;
  qint64 FSize = 0;
};
