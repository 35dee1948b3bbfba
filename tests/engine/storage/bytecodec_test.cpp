/*
 * Checks the byte coders against fixed examples and against slow reference coders whose output
 * must match byte for byte. The references chain as delta, rank, run length and rank again, and
 * PackBuffer has to give the same bytes as that chain. Make supplies data that depends only on
 * kind, size and seed, so a failing case repeats on the next run. The later tests turn to limits:
 * output bounds, false headers and damaged streams, where a decoder may raise ECodecError but no
 * other exception.
 */
#include "engine/storage/bytecodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Plain reference coders, written straight from the format's rules -----------------

Bytes RefDelta(const Bytes &S) {
  Bytes D(S.size());
  // The first byte is taken as a difference from 0, so it is stored unchanged. Differences wrap
  // modulo 256: 5 after 12 gives -7, stored as 249.
  for (size_t I = 0; I < S.size(); ++I)
    D[I] = uint8_t(S[I] - (I ? S[I - 1] : 0));
  return D;
}

void PushLE32(Bytes &B, uint32_t V) {
  for (int K = 0; K < 4; ++K)
    B.push_back(uint8_t(V >> (8 * K)));
}

Bytes RefRank(const Bytes &S) {
  uint64_t Count[256] = {};
  for (uint8_t V : S)
    ++Count[V];
  int Order[256];
  for (int I = 0; I < 256; ++I)
    Order[I] = I;
  // Sorts the values by falling count. The exact order of exchanges matters, because the table is
  // part of the output and this loop decides how ties fall: for eight 7s the first pass swaps 7
  // with 0, giving 7, 1, 2, 3, 4, 5, 6, 0, 8 and so on. A stable library sort would put 0 second
  // and break the byte comparison.
  for (int I = 0; I <= 254; ++I)
    for (int J = 255; J >= I + 1; --J)
      if (Count[Order[I]] < Count[Order[J]]) std::swap(Order[I], Order[J]);
  // T is the last table index written. It is the first rank from 19 up whose value does not occur,
  // so even data with one distinct value gets 20 entries. If no such rank exists, T stays 255 and
  // the whole table is written.
  int T = 255;
  for (int R = 19; R <= 255; ++R)
    if (Count[Order[R]] == 0) {
      T = R;
      break;
    }
  int Rank[256];
  for (int R = 0; R < 256; ++R)
    Rank[Order[R]] = R;
  // Dividing and adding one gives at least one byte for empty input and a spare byte when the
  // count is a multiple of four: 8 symbols take 3 class bytes. The nibble and bit streams below
  // are sized by the same rule.
  Bytes Classes(S.size() / 4 + 1, 0), ByteStream;
  std::vector<int> Nibbles, BitCodes;
  for (size_t I = 0; I < S.size(); ++I) {
    int R = Rank[S[I]];
    // Rank 0 costs only its 2-bit class. Ranks 1 and 2 add one bit, 3 to 18 a nibble, and 19
    // upwards a whole byte. Each extra code counts from the first rank of its class, so rank 18 is
    // stored as nibble 15.
    int C = R == 0 ? 0 : R <= 2 ? 1 : R <= 18 ? 2 : 3;
    Classes[I / 4] |= uint8_t(C << (2 * (I % 4)));
    if (C == 1) BitCodes.push_back(R - 1);
    if (C == 2) Nibbles.push_back(R - 3);
    if (C == 3) ByteStream.push_back(uint8_t(R - 19));
  }
  Bytes NibStream(Nibbles.size() / 2 + 1, 0), BitStream(BitCodes.size() / 8 + 1, 0);
  for (size_t I = 0; I < Nibbles.size(); ++I)
    NibStream[I / 2] |= uint8_t(Nibbles[I] << (4 * (I % 2)));
  for (size_t I = 0; I < BitCodes.size(); ++I)
    BitStream[I / 8] |= uint8_t(BitCodes[I] << (I % 8));
  Bytes Out;
  // For eight 7s this is 12 + 1 + 20 + 3 + 0 = 36, which puts the bit stream at 37 and the end at
  // 38. The byte stream has no stored offset: it follows the class bytes, whose number comes from
  // the length.
  size_t NibOffset = 12 + 1 + (T + 1) + Classes.size() + ByteStream.size();
  size_t BitOffset = NibOffset + NibStream.size();
  PushLE32(Out, uint32_t(S.size()));
  // The bit offset is written before the nibble offset, although the streams themselves lie the
  // other way round.
  PushLE32(Out, uint32_t(BitOffset));
  PushLE32(Out, uint32_t(NibOffset));
  Out.push_back(uint8_t(T));
  for (int R = 0; R <= T; ++R)
    Out.push_back(uint8_t(Order[R]));
  for (const Bytes *Part : {&Classes, &ByteStream, &NibStream, &BitStream})
    Out.insert(Out.end(), Part->begin(), Part->end());
  return Out;
}

void RefLiterals(Bytes &O, const Bytes &S, size_t From, size_t Count) {
  while (Count) {
    // The header of a literal is its count, which must stay within 1 to 127 to read as a positive
    // signed byte. A count of 0 writes nothing, so callers can pass an empty gap in front of a
    // run.
    size_t K = std::min<size_t>(Count, 127);
    O.push_back(uint8_t(K));
    O.insert(O.end(), S.begin() + From, S.begin() + From + K);
    From += K;
    Count -= K;
  }
}

void RefRuns(Bytes &O, uint8_t V, size_t Count) {
  while (Count) {
    size_t K = std::min<size_t>(Count, 127);
    // A remainder of one would need the header 1 - 1 = 0, which does not mark a run. The packet
    // gives up a byte instead: 128 becomes 126 and 2 (0x83, 0xFF), not 127 and 1.
    if (Count - K == 1) --K;
    O.push_back(uint8_t(int8_t(1 - int(K))));
    O.push_back(V);
    Count -= K;
  }
}

Bytes RefRunLength(const Bytes &S) {
  Bytes O;
  size_t N = S.size();
  // Fewer than three bytes cannot hold a triple, so they become one literal. Empty input still
  // yields a single 0 byte.
  if (N < 3) {
    O.push_back(uint8_t(N));
    O.insert(O.end(), S.begin(), S.end());
    return O;
  }
  size_t P = 0;
  bool Run = false;
  // A run starts at the first byte of an equal triple, but a differing byte ends it one byte
  // early: the last equal byte goes to the next literal. Five x and a y become a run of 4 (0xFD,
  // x) and the literal 2, x, y.
  for (size_t I = 2; I < N; ++I) {
    bool Eq = S[I - 2] == S[I - 1] && S[I - 1] == S[I];
    if (Eq && !Run) {
      RefLiterals(O, S, P, I - 2 - P);
      P = I - 2;
      Run = true;
    } else if (!Eq && Run) {
      RefRuns(O, S[I - 1], I - 1 - P);
      P = I - 1;
      Run = false;
    }
  }
  // A run still open at the end keeps its last byte, so y and five x end in 0xFC, a run of 5.
  if (!Run || N - P == 1)
    RefLiterals(O, S, P, N - P);
  else
    RefRuns(O, S[P], N - P);
  return O;
}

// The second rank stage codes the run-length packets, headers included, and so has a table and
// offsets of its own.
Bytes RefPack(const Bytes &S) { return RefRank(RefRunLength(RefRank(RefDelta(S)))); }

// ---- Test data -------------------------------------------------------------------------

enum class TKind { Random, Constant, Gradient, FewValues, Runs, Triples };

Bytes Make(TKind Kind, size_t N, uint32_t Variant) {
  // The standard fixes the output of mt19937, and taking remainders avoids the distribution
  // classes, whose results differ between libraries.
  std::mt19937 Rng(Variant);
  Bytes B(N);
  for (size_t I = 0; I < N; ++I) {
    switch (Kind) {
    case TKind::Random:
      B[I] = uint8_t(Rng());
      break;
    case TKind::Constant:
      B[I] = 42;
      break;
    case TKind::Gradient:
      B[I] = uint8_t(I / 7 + (Rng() % 3));
      break;
    case TKind::FewValues:
      B[I] = uint8_t("\x01\x05\x09\xF0"[Rng() % 4]);
      break;
    case TKind::Runs:
      // The first byte is drawn at random; after that a byte repeats its predecessor 19 times out
      // of 20.
      B[I] = I && Rng() % 20 ? B[I - 1] : uint8_t(Rng());
      break;
    case TKind::Triples:
      // A triple followed by another value becomes a run of two and its last byte joins a literal,
      // as in FF a 01 a: four bytes for three.
      B[I] = uint8_t(I / 3);
      break; // runs of three: the run coder's worst case
    }
  }
  return B;
}

Bytes Buf(int64_t N) { return Bytes(static_cast<size_t>(N)); }

Bytes Packed(const Bytes &S) { return PackBuffer(S); }

Bytes Unpacked(const Bytes &P, size_t N) {
  // The destination has exactly the length the block must unpack to, since UnpackBuffer raises
  // when the two differ.
  Bytes D(N);
  UnpackBuffer(P.data(), int(P.size()), D.data(), int(N));
  return D;
}

} // namespace

TEST(ByteCodec, DeltaExample) {
  Bytes S{10, 12, 12, 5}, D(4);
  EXPECT_EQ(DeltaEncode(S.data(), 4, D.data()), 0);
  EXPECT_EQ(D, (Bytes{10, 2, 0, 249}));
  // Source and destination are the same buffer, so decoding has to work in place.
  EXPECT_EQ(DeltaDecode(D.data(), 4, D.data()), 0);
  EXPECT_EQ(D, S);
  EXPECT_EQ(DeltaEncode(nullptr, 4, D.data()), -2);
  EXPECT_EQ(DeltaEncode(S.data(), 4, nullptr), -3);
  EXPECT_EQ(DeltaDecode(nullptr, 4, D.data()), -2);
  EXPECT_EQ(DeltaDecode(S.data(), 4, nullptr), -3);
}

TEST(ByteCodec, RunLengthExamples) {
  const uint8_t x = 0x55, y = 0x66, a = 1, b = 2;
  Bytes Run128{a}, Run129{a};
  Run128.insert(Run128.end(), 128, x);
  Run128.push_back(b);
  Run129.insert(Run129.end(), 129, x);
  Run129.push_back(b);
  // The last two rows sit on either side of the packet limit. The closing literal takes the last
  // x, so 128 of them leave a run of 127, which fits one packet (0x82), while 129 leave 128, which
  // splits into 126 and 2.
  struct {
    Bytes In, Out;
  } Rows[] = {
      {{x, x, x, x, x, y}, {0xFD, x, 2, x, y}},
      {{y, x, x, x, x, x}, {1, y, 0xFC, x}},
      {{a, b}, {2, a, b}},
      {{a}, {1, a}},
      {{}, {0}},
      {{x, x, x}, {0xFE, x}},
      {Run128, {1, a, 0x82, x, 2, x, b}},
      {Run129, {1, a, 0x83, x, 0xFF, x, 2, x, b}},
  };
  for (const auto &Row : Rows) {
    Bytes D(size_t(RunLengthMaxSize(int64_t(Row.In.size()))));
    int L = RunLengthEncode(Row.In.data(), int(Row.In.size()), D.data());
    D.resize(size_t(L));
    EXPECT_EQ(D, Row.Out);
    Bytes Back(Row.In.size());
    EXPECT_EQ(RunLengthDecode(D.data(), L, Back.data(), int(Back.size())), int(Row.In.size()));
    EXPECT_EQ(Back, Row.In);
  }
}

TEST(ByteCodec, RankEncodeOfEightSevens) {
  Bytes S(8, 7), D(size_t(RankBlockMaxSize(8)));
  int L = RankEncode(S.data(), 8, D.data());
  ASSERT_EQ(L, 38);
  D.resize(38);
  // Length 8, bit offset 37, nibble offset 36 and T = 19 come first, then the table in which 7 and
  // 0 have changed places. All symbols have rank 0, so the streams are zero throughout.
  Bytes Expected{8, 0, 0, 0, 37, 0, 0, 0, 36, 0, 0, 0, 19, 7, 1, 2, 3, 4, 5, 6, 0};
  for (int V = 8; V <= 19; ++V)
    Expected.push_back(uint8_t(V));
  Expected.insert(Expected.end(), 5, 0); // 3 class bytes, 1 nibble byte, 1 bit byte
  EXPECT_EQ(D, Expected);
  EXPECT_EQ(S, Bytes(8, 7)) << "the source is left unchanged";
  Bytes Back(8);
  EXPECT_EQ(RankDecode(D.data(), L, Back.data(), 8), 8);
  EXPECT_EQ(Back, S);
}

TEST(ByteCodec, RegroupPlanes) {
  Bytes S(10);
  for (int I = 0; I < 10; ++I)
    S[I] = uint8_t(I);
  // With 4 planes, 10 bytes make 2 whole groups: one byte is taken from each of the planes {0,1},
  // {2,3}, {4,5} and {6,7} in turn. The two bytes left over keep their place at the end.
  Bytes D(10);
  ASSERT_EQ(InterleavePlanes(S.data(), D.data(), 10, 4), 0);
  EXPECT_EQ(D, (Bytes{0, 2, 4, 6, 1, 3, 5, 7, 8, 9}));
  ASSERT_EQ(DeinterleavePlanes(S.data(), D.data(), 10, 3), 0);
  EXPECT_EQ(D, (Bytes{0, 3, 6, 1, 4, 7, 2, 5, 8, 9}));
  // In place, and inverse of each other for every plane count.
  for (int P = 1; P <= 8; ++P)
    for (int N : {0, 1, 7, 8, 9, 63, 64, 65}) {
      Bytes B = Make(TKind::Random, size_t(N), uint32_t(P * 100 + N)), C = B;
      ASSERT_EQ(DeinterleavePlanes(C.data(), C.data(), N, P), 0);
      ASSERT_EQ(InterleavePlanes(C.data(), C.data(), N, P), 0);
      EXPECT_EQ(C, B) << P << " " << N;
    }
  EXPECT_EQ(InterleavePlanes(S.data(), D.data(), 10, 0), -4);
  EXPECT_EQ(InterleavePlanes(S.data(), D.data(), 10, 9), -4);
  EXPECT_EQ(DeinterleavePlanes(nullptr, D.data(), 10, 3), -4);
  EXPECT_EQ(DeinterleavePlanes(S.data(), nullptr, 10, 3), -4);
}

TEST(ByteCodec, BufferSizeFormula) {
  // The three values fit N + N / 4 + 19 in whole numbers: 7 + 1 + 19 = 27.
  EXPECT_EQ(CodecBufferSize(0), 19);
  EXPECT_EQ(CodecBufferSize(7), 27);
  EXPECT_EQ(CodecBufferSize(200000), 250019);
  // Noisy data packs to more than that formula allows; the working buffers do not rely on it.
  Bytes Noise = Make(TKind::Random, 200000, 7);
  EXPECT_GT(Packed(Noise).size(), size_t(CodecBufferSize(200000)));
}

// Every stage agrees byte for byte with the reference, stays within its bound, and the
// chain restores the input.
TEST(ByteCodec, RoundTripsMatchReference) {
  // The sizes lie around the 127-byte packet limit, the 256 byte values and the empty input.
  const size_t Sizes[] = {0, 1, 2, 3, 4, 5, 127, 128, 129, 255, 256, 257, 1000, 4099, 200000};
  const TKind Kinds[] = {TKind::Random,    TKind::Constant, TKind::Gradient,
                         TKind::FewValues, TKind::Runs,     TKind::Triples};
  uint32_t Variant = 1;
  for (TKind Kind : Kinds)
    for (size_t N : Sizes) {
      SCOPED_TRACE(testing::Message() << "kind " << int(Kind) << " size " << N);
      Bytes S = Make(Kind, N, Variant++);

      Bytes Block = Buf(RankBlockMaxSize(int64_t(N)));
      // The encoder runs before resize is entered, so it writes into the full buffer and the block
      // is then cut to the length it returned.
      Block.resize(size_t(RankEncode(S.data(), int(N), Block.data())));
      ASSERT_EQ(Block, RefRank(S));
      Bytes Back(N);
      ASSERT_EQ(RankDecode(Block.data(), int(Block.size()), Back.data(), int(N)), int(N));
      ASSERT_EQ(Back, S);

      Bytes Runs = Buf(RunLengthMaxSize(int64_t(N)));
      Runs.resize(size_t(RunLengthEncode(S.data(), int(N), Runs.data())));
      ASSERT_EQ(Runs, RefRunLength(S));
      ASSERT_EQ(RunLengthDecodedLength(Runs.data(), int(Runs.size())), int64_t(N));
      ASSERT_EQ(RunLengthDecode(Runs.data(), int(Runs.size()), Back.data(), int(N)), int(N));
      ASSERT_EQ(Back, S);

      Bytes P = Packed(S);
      ASSERT_EQ(P, RefPack(S));
      ASSERT_EQ(Unpacked(P, N), S);
    }
}

TEST(ByteCodec, DeltaRankPairRestores) {
  Bytes S = Make(TKind::Gradient, 5000, 3), Work = S;
  Bytes Block = Buf(RankBlockMaxSize(5000));
  int L = DeltaRankEncode(Work.data(), 5000, Block.data());
  Block.resize(size_t(L));
  EXPECT_EQ(Block, RefRank(RefDelta(S)));
  Bytes Back(5000);
  EXPECT_EQ(RankDeltaDecode(Block.data(), L, Back.data(), 5000), 5000);
  EXPECT_EQ(Back, S);
}

// The run-length bound holds for every short input over small alphabets (where the
// densest packet patterns arise) and for long adversarial patterns.
TEST(ByteCodec, RunLengthBoundIsTight) {
  int64_t Worst = 0;
  for (int Alphabet : {2, 3})
    for (int N = 0; N <= (Alphabet == 2 ? 14 : 9); ++N) {
      int64_t Total = 1;
      for (int I = 0; I < N; ++I)
        Total *= Alphabet;
      Bytes S = Buf(N), D = Buf(RunLengthMaxSize(N));
      // The digits of Code in base Alphabet spell the input, so all strings of length N are
      // visited: at most 2^14 = 16384 or 3^9 = 19683.
      for (int64_t Code = 0; Code < Total; ++Code) {
        int64_t C = Code;
        for (int I = 0; I < N; ++I, C /= Alphabet)
          S[size_t(I)] = uint8_t(C % Alphabet);
        int L = RunLengthEncode(S.data(), N, D.data());
        ASSERT_LE(L, RunLengthMaxSize(N));
        Worst = std::max(Worst, int64_t(L) - N);
      }
    }
  // One header byte of growth is not the worst case: aaabbba becomes FF a, 01 a, FF b, 02 b a,
  // nine bytes for seven.
  EXPECT_GT(Worst, 1);
  for (TKind Kind : {TKind::Triples, TKind::Random}) {
    Bytes S = Make(Kind, 100000, 9), D(size_t(RunLengthMaxSize(100000)));
    EXPECT_LE(RunLengthEncode(S.data(), 100000, D.data()), RunLengthMaxSize(100000));
  }
  // Random data grows to its rank bound's neighbourhood but never past it.
  Bytes Noise = Make(TKind::Random, 100000, 11), B(size_t(RankBlockMaxSize(100000)));
  EXPECT_LE(RankEncode(Noise.data(), 100000, B.data()), RankBlockMaxSize(100000));
}

// The best compression there is (data that is constant after the delta) stays inside the
// bound readers use to refuse lengths before allocating.
TEST(ByteCodec, UnpackedSizeBound) {
  for (size_t N : {size_t(1), size_t(1000), size_t(1) << 16, size_t(3) << 20}) {
    for (TKind Kind : {TKind::Constant, TKind::Triples}) {
      Bytes S = Make(Kind, N, 1);
      // The ramp wraps from 255 to 0, where the difference modulo 256 is still 1.
      if (Kind == TKind::Triples)
        for (size_t I = 0; I < N; ++I)
          S[I] = uint8_t(I); // constant difference
      Bytes P = Packed(S);
      EXPECT_LE(int64_t(N), UnpackedMaxSize(int64_t(P.size()))) << N;
    }
  }
  Bytes P = Packed(Bytes(1000));
  // The destination is one byte longer than the bound allows, so this block cannot fill it and
  // must be refused.
  Bytes D(size_t(UnpackedMaxSize(int64_t(P.size()))) + 1);
  EXPECT_THROW(UnpackBuffer(P.data(), int(P.size()), D.data(), int(D.size())), ECodecError);
}

TEST(ByteCodec, HostileInputsRaise) {
  // A run header 0x80 is never written.
  Bytes R80{0x80, 1};
  Bytes Out(1000);
  EXPECT_THROW(RunLengthDecode(R80.data(), 2, Out.data(), 1000), ECodecError);
  // A literal running past the input, a run without its byte, output past capacity.
  Bytes Lit{5, 1, 2};
  EXPECT_THROW(RunLengthDecode(Lit.data(), 3, Out.data(), 1000), ECodecError);
  Bytes RunEnd{0xFF};
  EXPECT_THROW(RunLengthDecode(RunEnd.data(), 1, Out.data(), 1000), ECodecError);
  // 0x82 stands for a run of 127 bytes, more than the 100 offered below.
  Bytes Big{0x82, 7};
  EXPECT_THROW(RunLengthDecode(Big.data(), 2, Out.data(), 100), ECodecError);

  // A class-3 code beyond the table.
  Bytes S(8, 7), Block(size_t(RankBlockMaxSize(8)));
  Block.resize(size_t(RankEncode(S.data(), 8, Block.data())));
  Bytes Bad = Block;
  Bad[33] = 3;                     // first symbol: class 3
  Bad.insert(Bad.begin() + 36, 1); // its byte: rank 20 > T = 19
  for (int Off : {4, 8})
    Bad[size_t(Off)] += 1; // shift both stream offsets
  EXPECT_THROW(RankDecode(Bad.data(), int(Bad.size()), Out.data(), 1000), ECodecError);
  Bad[36] = 0; // rank 19 is inside the table
  EXPECT_EQ(RankDecode(Bad.data(), int(Bad.size()), Out.data(), 1000), 8);
  EXPECT_EQ(Out[0], 19);

  // Header fields: N beyond the destination or the class stream, negative N, offsets past
  // the block, a truncated header.
  auto WithField = [&](int Off, uint32_t V) {
    Bytes B = Block;
    for (int K = 0; K < 4; ++K)
      B[size_t(Off + K)] = uint8_t(V >> (8 * K));
    return B;
  };
  for (const Bytes &B : {WithField(0, 9), WithField(0, 0x7FFFFFFF), WithField(0, 0xFFFFFFFF), WithField(4, 1000),
                         WithField(8, 0x80000000u), Bytes(Block.begin(), Block.begin() + 12)})
    EXPECT_THROW(RankDecode(B.data(), int(B.size()), Out.data(), 8), ECodecError);
  EXPECT_THROW(RankDecode(Block.data(), int(Block.size()), Out.data(), 7), ECodecError);

  // The chain refuses a block that unpacks to a different length.
  Bytes P = Packed(Make(TKind::Runs, 3000, 5));
  Bytes D(3001);
  EXPECT_THROW(UnpackBuffer(P.data(), int(P.size()), D.data(), 3001), ECodecError);
  EXPECT_THROW(UnpackBuffer(P.data(), int(P.size()), D.data(), 2999), ECodecError);
  EXPECT_THROW(UnpackBuffer(P.data(), -1, D.data(), 3000), ECodecError);
}

// Truncated, bit-flipped and random inputs to every decoder: each raises ECodecError or
// succeeds, and never touches memory outside its buffers (checked under the sanitizers).
TEST(ByteCodec, CorruptInputsNeverCrash) {
  std::mt19937 Rng(20240601);
  const size_t N = 2000;
  std::vector<Bytes> Sources{Make(TKind::Gradient, N, 1), Make(TKind::Random, N, 2), Make(TKind::Runs, N, 3),
                             Make(TKind::FewValues, N, 4)};
  // Each decoder has its own try block, so one that raises does not keep the next from seeing the
  // input. Streams also go to decoders of other formats.
  auto TryAll = [&](const Bytes &In) {
    // Exactly sized destinations, so a write one past the end is caught.
    Bytes D(N);
    try {
      UnpackBuffer(In.data(), int(In.size()), D.data(), int(N));
    } catch (const ECodecError &) {
    }
    try {
      RankDecode(In.data(), int(In.size()), D.data(), int(N));
    } catch (const ECodecError &) {
    }
    try {
      RankDeltaDecode(In.data(), int(In.size()), D.data(), int(N));
    } catch (const ECodecError &) {
    }
    try {
      RunLengthDecode(In.data(), int(In.size()), D.data(), int(N));
    } catch (const ECodecError &) {
    }
    try {
      (void)RunLengthDecodedLength(In.data(), int(In.size()));
    } catch (const ECodecError &) {
    }
  };
  for (const Bytes &S : Sources) {
    Bytes P = Packed(S);
    Bytes Block = Buf(RankBlockMaxSize(N));
    Block.resize(size_t(RankEncode(S.data(), int(N), Block.data())));
    Bytes Runs = Buf(RunLengthMaxSize(N));
    Runs.resize(size_t(RunLengthEncode(S.data(), int(N), Runs.data())));
    for (const Bytes *Valid : {&P, &Block, &Runs}) {
      // The step grows with the length: the first 16 cuts are one byte apart, which covers the 13
      // header bytes, and later ones spread out.
      for (size_t Len = 0; Len < Valid->size(); Len += 1 + Len / 16)
        TryAll(Bytes(Valid->begin(), Valid->begin() + Len));
      for (int Round = 0; Round < 300; ++Round) {
        Bytes C = *Valid;
        int Flips = 1 + int(Rng() % 4);
        for (int F = 0; F < Flips; ++F)
          C[Rng() % C.size()] ^= uint8_t(1u << (Rng() % 8));
        TryAll(C);
      }
    }
  }
  for (int Round = 0; Round < 500; ++Round) {
    Bytes C(Rng() % 600);
    for (auto &V : C)
      V = uint8_t(Rng());
    if (C.size() >= 13 && Round % 2) {
      // Plausible headers: small N and offsets inside the block reach the decode loops.
      uint32_t Len = uint32_t(C.size());
      // The length stays below four per byte of input, as a class byte covers four symbols. The
      // order is length, bit offset, nibble offset, as in a real block.
      uint32_t Fields[3] = {uint32_t(Rng() % (4 * Len)), uint32_t(Rng() % Len), uint32_t(Rng() % Len)};
      for (int K = 0; K < 12; ++K)
        C[size_t(K)] = uint8_t(Fields[K / 4] >> (8 * (K % 4)));
      C[12] = uint8_t(Rng() % 40);
    }
    TryAll(C);
  }
}
