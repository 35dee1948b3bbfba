#pragma once
// Pages read ahead: the streams of pages not read yet, read from the archive and parsed on
// threads of their own while the program goes on; a page is then built from its read when it
// is wanted. The reads touch nothing but the storage container (which serialises its own
// operations) and their own memory. Whoever changes the archive's streams drops the reads first.

#include "platform/xml/nativexml.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TPageReadAhead {
public:
  // What one stream gave: the parsed document, or the error of reading or of parsing.
  struct TRead {
    QString Stream;
    bool Empty = false; // the stream holds no bytes
    std::exception_ptr ReadError;
    std::exception_ptr ParseError;
    TNativeXml Xml;
  };
  struct TItem {
    const void *Key; // the page the stream belongs to
    QString Stream;
  };
  // The bytes of a stream of the archive; called on the reading threads.
  using TReader = std::function<QByteArray(const QString &Stream)>;

  // R's stream read through Reader and parsed, its errors kept in R.
  static void ReadInto(const TReader &Reader, TRead &R);

  // Starts reading the items' streams, in order, on at most Threads threads.
  TPageReadAhead(TReader Reader, std::vector<TItem> Items, int Threads);
  // Reads not started are left; the ones under way end first.
  ~TPageReadAhead();
  TPageReadAhead(const TPageReadAhead &) = delete;
  TPageReadAhead &operator=(const TPageReadAhead &) = delete;

  // The read of the page Key once it is done, taken out; nil when Key is not among the items
  // (or was taken already).
  std::unique_ptr<TRead> Take(const void *Key);

private:
  struct TSlot {
    const void *Key;
    std::unique_ptr<TRead> Read;
    bool Done = false;
  };
  TReader FReader;
  std::vector<TSlot> FSlots;
  std::atomic<size_t> FNext{0};
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::condition_variable FDone;
  std::vector<std::thread> FThreads;

  void Work();
};
