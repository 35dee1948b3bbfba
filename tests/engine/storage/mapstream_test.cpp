#include "engine/storage/mapstream.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

TEST(MapStream, ReadsAndWritesAcrossPages) {
  TMapStream s(16);
  QByteArray data;
  std::mt19937 rng(3);
  for (int i = 0; i < 100; ++i) data.append(char(rng()));
  ASSERT_EQ(s.write(data), 100);
  EXPECT_EQ(s.size(), 100);
  EXPECT_EQ(s.PageCount(), 7);
  EXPECT_EQ(s.ToByteArray(), data);
  s.seek(10);
  EXPECT_EQ(s.read(40), data.mid(10, 40));
  s.seek(95);
  EXPECT_EQ(s.read(40), data.mid(95)); // cut at the end
}

// Large reads copy their pages side by side: every start and length, within a page or across
// many, full pages or cut ones, gives the bytes as they were written.
TEST(MapStream, LargeReadsGiveTheBytesAsWritten) {
  TMapStream s(4096);
  QByteArray data(3 * int(TMapStream::ParallelReadBytes) + 777, Qt::Uninitialized);
  std::mt19937 rng(5);
  for (char &c : data) c = char(rng());
  ASSERT_EQ(s.write(data), data.size());
  const qint64 starts[] = {0, 1, 4095, 4096, 12345};
  const qint64 lengths[] = {TMapStream::ParallelReadBytes - 1, TMapStream::ParallelReadBytes, qint64(2) << 20,
                           qint64(data.size())};
  for (qint64 start : starts)
    for (qint64 length : lengths) {
      ASSERT_TRUE(s.seek(start));
      EXPECT_EQ(s.read(length), data.mid(start, length)) << start << " " << length;
    }
  ASSERT_TRUE(s.seek(0));
  EXPECT_EQ(s.readAll(), data);
}

TEST(MapStream, SeekAndResizeRules) {
  TMapStream s(16);
  s.write(QByteArray(40, 'x'));
  EXPECT_EQ(s.Seek(100, 2), 140); // beyond the end grows the stream
  EXPECT_EQ(s.size(), 140);
  EXPECT_EQ(s.Seek(5, 3), 0);
  s.seek(140);
  s.SetSize(1);
  EXPECT_EQ(s.PageCount(), 1);
  EXPECT_EQ(s.pos(), 1);
  // Growing again shows zeros, not the old bytes.
  s.SetSize(20);
  s.seek(0);
  EXPECT_EQ(s.read(20), QByteArray(1, 'x') + QByteArray(19, '\0'));
  EXPECT_EQ(s.Seek(-5, 1), 15);
}

// A write that extends the stream takes its new pages without clearing them (it fills them),
// so what lies past its end in the last page is whatever the memory held: every later growth,
// by a size, a seek or another write, shows zeros there.
TEST(MapStream, GrowthAfterAWriteShowsZeros) {
  for (int way = 0; way < 3; ++way) {
    TMapStream s(16);
    // Pages filled with something other than zero first, then given back and taken again.
    s.write(QByteArray(64, 'x'));
    s.SetSize(0);
    ASSERT_EQ(s.write(QByteArray(20, 'y')), 20);
    if (way == 0) {
      s.SetSize(48);
    } else if (way == 1) {
      ASSERT_TRUE(s.seek(48));
    } else {
      ASSERT_TRUE(s.seek(20));
      // A write starting at the end: its own bytes, then the page's rest stays past the end.
      s.write(QByteArray(1, 'z'));
      s.SetSize(48);
    }
    s.seek(0);
    const QByteArray head = QByteArray(20, 'y') + (way == 2 ? QByteArray(1, 'z') : QByteArray());
    EXPECT_EQ(s.read(48), head + QByteArray(48 - head.size(), '\0')) << way;
  }
}

// Assigned bytes are held as they are, and read in place, until the stream changes: then they
// move into pages, and every change works on them as on written bytes.
TEST(MapStream, AssignedBytesStayWholeUntilAChange) {
  const QByteArray data = QByteArray("0123456789abcdefghijklmnopqrstuvwxyz").repeated(3);
  struct TChange {
    const char *Name;
    std::function<void(TMapStream &)> Do;
    QByteArray Expected;
  } changes[] = {
      {"write inside", [](TMapStream &S) { S.seek(20), S.write("XY"); }, data.left(20) + "XY" + data.mid(22)},
      {"write at the end", [&](TMapStream &S) { S.seek(S.size()), S.write("!"); }, data + "!"},
      {"shrink", [](TMapStream &S) { S.SetSize(17); }, data.left(17)},
      {"grow", [](TMapStream &S) { S.SetSize(120); }, data + QByteArray(120 - data.size(), '\0')},
      {"seek past the end", [](TMapStream &S) { S.seek(110); }, data + QByteArray(110 - data.size(), '\0')},
      {"clear", [](TMapStream &S) { S.Clear(); }, QByteArray()},
  };
  for (const TChange &c : changes) {
    TMapStream s(16);
    s.write(QByteArray(50, 'o')); // pages of old content are dropped
    s.Assign(data);
    qint64 size = 0;
    ASSERT_EQ(s.ContiguousBytes(size), s.ToByteArray().constData()) << c.Name; // no copy
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(s.pos(), 0);
    EXPECT_EQ(s.PageCount(), 0);
    s.seek(30);
    EXPECT_EQ(s.read(10), data.mid(30, 10)) << c.Name;
    c.Do(s);
    EXPECT_EQ(s.ContiguousBytes(size), nullptr) << c.Name;
    EXPECT_EQ(s.ToByteArray(), c.Expected) << c.Name;
    s.seek(0);
    EXPECT_EQ(s.readAll(), c.Expected) << c.Name;
  }
  // A large read of assigned bytes, in parts side by side.
  TMapStream big;
  QByteArray large(int(TMapStream::ParallelReadBytes) * 3 + 5, Qt::Uninitialized);
  std::mt19937 rng(9);
  for (char &c : large) c = char(rng());
  big.Assign(large);
  big.seek(3);
  EXPECT_EQ(big.read(large.size()), large.mid(3));
}
