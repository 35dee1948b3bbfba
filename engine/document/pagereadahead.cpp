/*
 * Worker threads claim slots through a shared counter, fill each claimed read without holding the
 * lock, then set Done under the lock and wake the waiters. Take sleeps until the flag of its slot
 * is set and moves the read out. The slot list is complete before the first thread starts and
 * keeps its size afterwards, so workers index it without locking.
 */
#include "engine/document/pagereadahead.h"

#include <algorithm>

void TPageReadAhead::ReadInto(const TReader &Reader, TRead &R) {
  QByteArray data;
  try {
    data = Reader(R.Stream);
  } catch (...) {
    R.ReadError = std::current_exception();
    return;
  }
  R.Empty = data.isEmpty();
  if (R.Empty) return;
  try {
    R.Xml.ReadFromString(data);
  } catch (...) {
    R.ParseError = std::current_exception();
  }
}

TPageReadAhead::TPageReadAhead(TReader Reader, std::vector<TItem> Items, int Threads) : FReader(std::move(Reader)) {
  FSlots.reserve(Items.size());
  for (TItem &item : Items) {
    TSlot slot{item.Key, std::make_unique<TRead>()};
    slot.Read->Stream = std::move(item.Stream);
    FSlots.push_back(std::move(slot));
  }
  const int count = std::clamp(Threads, 1, std::max(1, int(FSlots.size())));
  for (int i = 0; i < count && !FSlots.empty(); ++i) FThreads.emplace_back([this] { Work(); });
}

TPageReadAhead::~TPageReadAhead() {
  FStop = true;
  for (std::thread &t : FThreads) t.join();
}

void TPageReadAhead::Work() {
  for (;;) {
    const size_t i = FNext.fetch_add(1);
    if (i >= FSlots.size()) return;
    // After a stop the remaining slots are still marked done, only unread, so the workers run out
    // of slots quickly and the joins return.
    if (!FStop) ReadInto(FReader, *FSlots[i].Read);
    {
      std::lock_guard<std::mutex> g(FLock);
      FSlots[i].Done = true;
    }
    FDone.notify_all();
  }
}

std::unique_ptr<TPageReadAhead::TRead> TPageReadAhead::Take(const void *Key) {
  std::unique_lock<std::mutex> g(FLock);
  for (TSlot &s : FSlots)
    if (s.Key == Key && s.Read) {
      FDone.wait(g, [&s] { return s.Done; });
      return std::move(s.Read);
    }
  return nullptr;
}
