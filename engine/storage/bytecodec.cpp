#include "engine/storage/bytecodec.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr int64_t MaxLength = std::numeric_limits<int32_t>::max();

[[noreturn]] void Corrupted() { throw ECodecError(QStringLiteral("Packed data is corrupted")); }
[[noreturn]] void TooLarge() { throw ECodecError(QStringLiteral("Buffer is too large to pack")); }

// Working buffers of a picture run to hundreds of megabytes and are written once: large
// ones are aligned to 2 MiB and offered to the kernel as huge pages, which cuts the page
// faults of their first touch by a factor of 512 where transparent huge pages are enabled.
constexpr size_t HugePage = size_t(2) << 20;

void *AllocateWorking(size_t Bytes) {
  if (Bytes < 4 * HugePage) return ::operator new(Bytes);
  size_t Rounded = (Bytes + HugePage - 1) / HugePage * HugePage;
  void *P = std::aligned_alloc(HugePage, Rounded);
  if (!P) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(P, Rounded, MADV_HUGEPAGE);
#endif
  return P;
}

void FreeWorking(void *P, size_t Bytes) noexcept {
  if (Bytes < 4 * HugePage)
    ::operator delete(P);
  else
    std::free(P);
}

// A vector whose elements start uninitialised: every working buffer is written in full
// before it is read, so zero-filling hundreds of megabytes per picture would be wasted.
template <class T> struct TNoInitAllocator {
  using value_type = T;
  TNoInitAllocator() = default;
  template <class U> TNoInitAllocator(const TNoInitAllocator<U> &) noexcept {}
  T *allocate(size_t N) { return static_cast<T *>(AllocateWorking(N * sizeof(T))); }
  void deallocate(T *P, size_t N) noexcept { FreeWorking(P, N * sizeof(T)); }
  template <class U> void construct(U *P) noexcept { ::new (static_cast<void *>(P)) U; }
  template <class U, class... A> void construct(U *P, A &&...Args) {
    ::new (static_cast<void *>(P)) U(std::forward<A>(Args)...);
  }
  template <class U> bool operator==(const TNoInitAllocator<U> &) const noexcept { return true; }
};
using TScratch = std::vector<uint8_t, TNoInitAllocator<uint8_t>>;

inline uint32_t ReadLE32(const uint8_t *P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
inline void WriteLE32(uint8_t *P, uint32_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
  P[2] = uint8_t(V >> 16);
  P[3] = uint8_t(V >> 24);
}

// ---- Rank coder ---------------------------------------------------------------------

constexpr int RankHeaderSize = 12;

inline int ClassOfRank(int R) { return R == 0 ? 0 : R <= 2 ? 1 : R <= 18 ? 2 : 3; }
inline int CodeOfRank(int R) { return R == 0 ? 0 : R <= 2 ? R - 1 : R <= 18 ? R - 3 : R - 19; }

// Everything RankEncode decides before it writes: the rank table and the block layout.
struct TRankPlan {
  uint8_t Order[256];
  int T = 0;
  uint8_t ClassOf[256]; // by byte value
  uint8_t CodeOf[256];  // by byte value
  int64_t Count1 = 0, Count2 = 0, Count3 = 0;
  int64_t ClassOffset = 0, ByteOffset = 0, NibbleOffset = 0, BitOffset = 0, Length = 0;
};

void CountBytes(const uint8_t *S, int64_t N, uint64_t Counts[256]) {
  // Four partial histograms break the store-to-load dependency on runs of equal bytes.
  uint32_t H[4][256] = {};
  int64_t I = 0;
  while (I < N) {
    // Flush before a partial count could overflow 32 bits.
    int64_t Stop = std::min<int64_t>(N, I + (int64_t(1) << 30));
    for (; I + 4 <= Stop; I += 4) {
      ++H[0][S[I]];
      ++H[1][S[I + 1]];
      ++H[2][S[I + 2]];
      ++H[3][S[I + 3]];
    }
    for (; I < Stop; ++I)
      ++H[0][S[I]];
    for (int V = 0; V < 256; ++V) {
      Counts[V] += uint64_t(H[0][V]) + H[1][V] + H[2][V] + H[3][V];
      H[0][V] = H[1][V] = H[2][V] = H[3][V] = 0;
    }
  }
}

void PlanRank(const uint8_t *S, int64_t N, TRankPlan &Plan) {
  uint64_t Counts[256] = {};
  CountBytes(S, N, Counts);
  // The exchange sort is part of the format: values of equal count end up in the order
  // this exact pass leaves them in, and that order is stored in the table.
  for (int V = 0; V < 256; ++V)
    Plan.Order[V] = uint8_t(V);
  for (int I = 0; I <= 254; ++I)
    for (int J = 255; J >= I + 1; --J)
      if (Counts[Plan.Order[I]] < Counts[Plan.Order[J]]) std::swap(Plan.Order[I], Plan.Order[J]);
  Plan.T = 255;
  for (int R = 19; R <= 255; ++R)
    if (Counts[Plan.Order[R]] == 0) {
      Plan.T = R;
      break;
    }
  std::memset(Plan.ClassOf, 0, sizeof Plan.ClassOf);
  std::memset(Plan.CodeOf, 0, sizeof Plan.CodeOf);
  Plan.Count1 = Plan.Count2 = Plan.Count3 = 0;
  for (int R = 0; R < 256; ++R) {
    uint8_t V = Plan.Order[R];
    int C = ClassOfRank(R);
    Plan.ClassOf[V] = uint8_t(C);
    Plan.CodeOf[V] = uint8_t(CodeOfRank(R));
    if (C == 1)
      Plan.Count1 += int64_t(Counts[V]);
    else if (C == 2)
      Plan.Count2 += int64_t(Counts[V]);
    else if (C == 3)
      Plan.Count3 += int64_t(Counts[V]);
  }
  Plan.ClassOffset = RankHeaderSize + 1 + Plan.T + 1;
  Plan.ByteOffset = Plan.ClassOffset + N / 4 + 1;
  Plan.NibbleOffset = Plan.ByteOffset + Plan.Count3;
  Plan.BitOffset = Plan.NibbleOffset + Plan.Count2 / 2 + 1;
  Plan.Length = Plan.BitOffset + Plan.Count1 / 8 + 1;
  // N and both offsets are stored as 32-bit signed fields.
  if (N > MaxLength || Plan.Length > MaxLength) TooLarge();
}

// Little-endian bit writer over a scratch buffer with 8 bytes of slack; codes go in lowest
// bit first. Flush() after at most 56 new bits.
struct TBitWriter {
  uint8_t *P;
  uint64_t Acc = 0;
  unsigned Count = 0;
  void Flush() {
    std::memcpy(P, &Acc, 8);
    unsigned Full = Count >> 3;
    P += Full;
    Acc = Full ? Acc >> (8 * Full) : Acc;
    Count &= 7;
  }
};

void WriteRank(const uint8_t *S, int64_t N, const TRankPlan &Plan, uint8_t *D) {
  static_assert(std::endian::native == std::endian::little, "the bit writers store words little-endian");
  WriteLE32(D, uint32_t(N));
  WriteLE32(D + 4, uint32_t(Plan.BitOffset));
  WriteLE32(D + 8, uint32_t(Plan.NibbleOffset));
  D[12] = uint8_t(Plan.T);
  std::memcpy(D + 13, Plan.Order, size_t(Plan.T) + 1);

  const int64_t NibLength = Plan.Count2 / 2 + 1, BitLength = Plan.Count1 / 8 + 1;
  TScratch NibScratch(static_cast<size_t>(NibLength + 8)), BitScratch(static_cast<size_t>(BitLength + 8));
  TBitWriter Nib{NibScratch.data()}, Bit{BitScratch.data()};
  uint8_t *Cls = D + Plan.ClassOffset;
  // Every symbol stores its code at the byte stream's end and advances only for class 3,
  // which keeps the loop free of data-dependent branches. The last such store can land on
  // the first byte of the nibble stream, which is copied in afterwards.
  uint8_t *Bytes = D + Plan.ByteOffset;
  // Per byte value: what it adds to each stream, so that a symbol costs no comparisons.
  struct TSymbol {
    uint8_t Class, Code, ByteStep, NibCode, NibStep, BitCode, BitStep;
  } Sym[256];
  for (int V = 0; V < 256; ++V) {
    unsigned C = Plan.ClassOf[V], Code = Plan.CodeOf[V];
    Sym[V] = {uint8_t(C),
              uint8_t(Code),
              uint8_t(C == 3),
              uint8_t(C == 2 ? Code : 0),
              uint8_t(C == 2 ? 4 : 0),
              uint8_t(C == 1 ? Code : 0),
              uint8_t(C == 1)};
  }
  auto Put = [&](uint8_t V) -> unsigned {
    const TSymbol &E = Sym[V];
    *Bytes = E.Code;
    Bytes += E.ByteStep;
    Nib.Acc |= uint64_t(E.NibCode) << Nib.Count;
    Nib.Count += E.NibStep;
    Bit.Acc |= uint64_t(E.BitCode) << Bit.Count;
    Bit.Count += E.BitStep;
    return E.Class;
  };
  int64_t I = 0;
  for (; I + 4 <= N; I += 4) {
    unsigned C0 = Put(S[I]);
    unsigned C1 = Put(S[I + 1]);
    unsigned C2 = Put(S[I + 2]);
    unsigned C3 = Put(S[I + 3]);
    *Cls++ = uint8_t(C0 | (C1 << 2) | (C2 << 4) | (C3 << 6));
    Nib.Flush();
    Bit.Flush();
  }
  // The class stream's last byte holds the partial group, zero-padded (all zero when the
  // groups came out even).
  unsigned Last = 0;
  for (unsigned K = 0; I < N; ++I, ++K)
    Last |= Put(S[I]) << (2 * K);
  *Cls = uint8_t(Last);
  Nib.Flush();
  Bit.Flush();
  std::memcpy(D + Plan.NibbleOffset, NibScratch.data(), size_t(NibLength));
  std::memcpy(D + Plan.BitOffset, BitScratch.data(), size_t(BitLength));
}

// Per class byte: the number of class-1, -2 and -3 codes in it, one count per byte lane.
struct TClassCountTable {
  uint32_t Counts[256];
  TClassCountTable() {
    for (int B = 0; B < 256; ++B) {
      uint32_t C = 0;
      for (int K = 0; K < 4; ++K) {
        int Cl = (B >> (2 * K)) & 3;
        if (Cl) C += uint32_t(1) << (8 * (Cl - 1));
      }
      Counts[B] = C;
    }
  }
};
const TClassCountTable ClassCounts;

// Per class byte: each lane's class and the bit position of its code in the next word of
// its stream, and how many codes of each class the group takes.
struct TGroupInfo {
  uint8_t Class[4], Shift[4], Count[4];
};
struct TGroupInfoTable {
  TGroupInfo Groups[256];
  TGroupInfoTable() {
    static constexpr unsigned Width[4] = {0, 1, 4, 8};
    for (int B = 0; B < 256; ++B) {
      TGroupInfo &G = Groups[B];
      G.Count[0] = G.Count[1] = G.Count[2] = G.Count[3] = 0;
      for (int K = 0; K < 4; ++K) {
        unsigned C = (B >> (2 * K)) & 3;
        G.Class[K] = uint8_t(C);
        G.Shift[K] = uint8_t(G.Count[C] * Width[C]);
        ++G.Count[C];
      }
    }
  }
};
const TGroupInfoTable GroupInfo;

struct TRankHeader {
  int64_t N, BitOffset, NibbleOffset, ClassOffset;
  int T;
};

TRankHeader ReadRankHeader(const uint8_t *B, int64_t Len) {
  if (!B || Len < RankHeaderSize + 1) Corrupted();
  TRankHeader H;
  H.N = int32_t(ReadLE32(B));
  H.BitOffset = int32_t(ReadLE32(B + 4));
  H.NibbleOffset = int32_t(ReadLE32(B + 8));
  H.T = B[12];
  H.ClassOffset = RankHeaderSize + 1 + H.T + 1;
  if (H.N < 0 || H.BitOffset < 0 || H.NibbleOffset < 0) Corrupted();
  // The table and the whole class stream must lie inside the block; this also bounds N
  // by four times the block length before anything is allocated for it.
  if (H.ClassOffset + H.N / 4 + 1 > Len) Corrupted();
  return H;
}

void DecodeRank(const uint8_t *B, int64_t Len, const TRankHeader &H, uint8_t *D) {
  const int64_t N = H.N;
  const uint8_t *Cls = B + H.ClassOffset;
  // Count the codes of each class to check the three code streams before decoding.
  int64_t C1 = 0, C2 = 0, C3 = 0;
  {
    int64_t Full = N / 4;
    int64_t I = 0;
    while (I < Full) {
      // Lanes hold at most 4 per byte; flush well before they reach 256.
      int64_t Stop = std::min(Full, I + 60);
      uint32_t Acc = 0;
      for (; I < Stop; ++I)
        Acc += ClassCounts.Counts[Cls[I]];
      C1 += Acc & 0xFF;
      C2 += (Acc >> 8) & 0xFF;
      C3 += (Acc >> 16) & 0xFF;
    }
    int Rest = int(N % 4);
    if (Rest) {
      uint32_t Acc = ClassCounts.Counts[Cls[Full] & ((1u << (2 * Rest)) - 1)];
      C1 += Acc & 0xFF;
      C2 += (Acc >> 8) & 0xFF;
      C3 += (Acc >> 16) & 0xFF;
    }
  }
  const int64_t ByteOffset = H.ClassOffset + N / 4 + 1;
  if (ByteOffset + C3 > Len) Corrupted();
  if (H.NibbleOffset + (C2 + 1) / 2 > Len) Corrupted();
  if (H.BitOffset + (C1 + 7) / 8 > Len) Corrupted();

  // A padded copy of the table: an index past T reads zero and is reported after the loop.
  uint8_t Table[19 + 256] = {};
  std::memcpy(Table, B + RankHeaderSize + 1, size_t(H.T) + 1);
  const unsigned T = unsigned(H.T);
  // Each symbol reads all three code streams and keeps the one its class names, so the
  // loop has no data-dependent branches. The streams are copied into padded scratch, where
  // the read one past a stream's last code stays inside the buffer.
  const int64_t ByteLen = C3, NibLen = (C2 + 1) / 2, BitLen = (C1 + 7) / 8;
  TScratch Pad(static_cast<size_t>(ByteLen + NibLen + BitLen + 24));
  uint8_t *Bytes = Pad.data(), *Nib = Bytes + ByteLen + 8, *Bits = Nib + NibLen + 8;
  std::memcpy(Bytes, B + ByteOffset, size_t(ByteLen));
  std::memcpy(Nib, B + H.NibbleOffset, size_t(NibLen));
  std::memcpy(Bits, B + H.BitOffset, size_t(BitLen));
  std::memset(Bytes + ByteLen, 0, 8);
  std::memset(Nib + NibLen, 0, 8);
  std::memset(Bits + BitLen, 0, 8);
  // Groups of four symbols: the class byte says, through GroupInfo, which stream each
  // lane reads and where in the next word of that stream its code sits. Each stream is
  // read as one 64-bit word per group (the padding keeps that inside the scratch).
  static constexpr uint64_t Mask[4] = {0, 1, 15, 255};
  static constexpr unsigned Base[4] = {0, 1, 3, 19};
  uint64_t ByteI = 0, NibI = 0, BitI = 0;
  unsigned Bad = 0;
  auto Group = [&](unsigned CB, uint8_t *Out, int Lanes) {
    const TGroupInfo &G = GroupInfo.Groups[CB];
    uint64_t Words[4];
    Words[0] = 0;
    std::memcpy(&Words[1], Bits + (BitI >> 3), 8);
    Words[1] >>= BitI & 7;
    std::memcpy(&Words[2], Nib + (NibI >> 1), 8);
    Words[2] >>= 4 * (NibI & 1);
    std::memcpy(&Words[3], Bytes + ByteI, 8);
    for (int K = 0; K < Lanes; ++K) {
      unsigned C = G.Class[K];
      unsigned R = Base[C] + unsigned((Words[C] >> G.Shift[K]) & Mask[C]);
      Bad |= R > T;
      Out[K] = Table[R];
    }
    BitI += G.Count[1];
    NibI += G.Count[2];
    ByteI += G.Count[3];
  };
  const int64_t Full = N / 4;
  for (int64_t I = 0; I < Full; ++I)
    Group(Cls[I], D + 4 * I, 4);
  if (int Rest = int(N % 4)) Group(Cls[Full] & ((1u << (2 * Rest)) - 1), D + 4 * Full, Rest);
  if (Bad) Corrupted();
}

// ---- Run-length coder ---------------------------------------------------------------

uint8_t *PutLiterals(uint8_t *O, const uint8_t *S, int64_t K) {
  while (K > 0) {
    int64_t C = std::min<int64_t>(K, 127);
    *O++ = uint8_t(C);
    std::memcpy(O, S, size_t(C));
    O += C;
    S += C;
    K -= C;
  }
  return O;
}

uint8_t *PutRuns(uint8_t *O, uint8_t V, int64_t K) {
  assert(K >= 2);
  while (K > 0) {
    int64_t C = std::min<int64_t>(K, 127);
    // Never leave a single byte behind: a run packet covers at least two bytes.
    if (K - C == 1) --C;
    *O++ = uint8_t(1 - C);
    *O++ = V;
    K -= C;
  }
  return O;
}

int64_t EncodeRuns(const uint8_t *S, int64_t N, uint8_t *D) {
  uint8_t *O = D;
  if (N < 3) {
    *O++ = uint8_t(N);
    if (N > 0) std::memcpy(O, S, size_t(N));
    return N + 1;
  }
  int64_t P = 0;
  bool Run = false;
  for (int64_t I = 2; I < N; ++I) {
    bool Equal = S[I - 2] == S[I - 1] && S[I - 1] == S[I];
    if (Equal) {
      if (!Run) {
        O = PutLiterals(O, S + P, I - 2 - P);
        P = I - 2;
        Run = true;
      }
    } else if (Run) {
      // The run is written one byte short; its last byte begins the next literal.
      O = PutRuns(O, S[I - 1], I - 1 - P);
      P = I - 1;
      Run = false;
    }
  }
  int64_t Rest = N - P;
  if (!Run || Rest == 1)
    O = PutLiterals(O, S + P, Rest);
  else
    O = PutRuns(O, S[P], Rest);
  return O - D;
}

int64_t RunsLength(const uint8_t *P, int64_t Len) {
  if (Len > 0 && !P) Corrupted();
  int64_t Pos = 0, Total = 0;
  while (Pos < Len) {
    int H = int8_t(P[Pos++]);
    if (H == -128) Corrupted();
    if (H < 0) {
      if (Pos >= Len) Corrupted();
      ++Pos;
      Total += 1 - H;
    } else {
      if (Pos + H > Len) Corrupted();
      Pos += H;
      Total += H;
    }
  }
  return Total;
}

int64_t DecodeRuns(const uint8_t *P, int64_t Len, uint8_t *D, int64_t Cap) {
  if (Len > 0 && !P) Corrupted();
  int64_t Pos = 0, Out = 0;
  while (Pos < Len) {
    int H = int8_t(P[Pos++]);
    if (H == -128) Corrupted();
    if (H < 0) {
      int64_t K = 1 - H;
      if (Pos >= Len || Out + K > Cap) Corrupted();
      std::memset(D + Out, P[Pos++], size_t(K));
      Out += K;
    } else {
      if (Pos + H > Len || Out + H > Cap) Corrupted();
      if (H > 0) std::memcpy(D + Out, P + Pos, size_t(H));
      Pos += H;
      Out += H;
    }
  }
  return Out;
}

void CheckLength(int N) {
  if (N < 0) Corrupted();
}

template <class Vec> void RankEncodeInto(const uint8_t *S, int64_t N, Vec &Out) {
  TRankPlan Plan;
  PlanRank(S, N, Plan);
  Out.resize(size_t(Plan.Length));
  WriteRank(S, N, Plan, Out.data());
}

} // namespace

int32_t CodecBufferSize(int32_t N) { return N + N / 4 + 19; }

int64_t RankBlockMaxSize(int64_t N) { return N < 0 ? 0 : N + N / 4 + RankHeaderSize + 1 + 256 + 1 + 1 + 1; }

int64_t RunLengthMaxSize(int64_t N) { return N < 0 ? 0 : N + (N + 2) / 3 + N / 127 + 2; }

int64_t UnpackedMaxSize(int64_t PackedLength) { return PackedLength <= 0 ? 0 : 1016 * PackedLength; }

int DeltaEncode(const uint8_t *Source, int Length, uint8_t *Destination) {
  if (!Source) return -2;
  if (!Destination) return -3;
  // Blocks go through a local copy so that the loop vectorises even in place.
  uint8_t Prev = 0, Block[64];
  int I = 0;
  for (; I + 64 <= Length; I += 64) {
    std::memcpy(Block, Source + I, 64);
    Destination[I] = uint8_t(Block[0] - Prev);
    for (int K = 1; K < 64; ++K)
      Destination[I + K] = uint8_t(Block[K] - Block[K - 1]);
    Prev = Block[63];
  }
  for (; I < Length; ++I) {
    uint8_t V = Source[I];
    Destination[I] = uint8_t(V - Prev);
    Prev = V;
  }
  return 0;
}

int DeltaDecode(const uint8_t *Source, int Length, uint8_t *Destination) {
  if (!Source) return -2;
  if (!Destination) return -3;
  uint8_t Sum = 0;
  for (int I = 0; I < Length; ++I) {
    Sum = uint8_t(Sum + Source[I]);
    Destination[I] = Sum;
  }
  return 0;
}

int RankEncode(const uint8_t *Source, int N, uint8_t *Destination) {
  CheckLength(N);
  if ((N > 0 && !Source) || !Destination) Corrupted();
  TRankPlan Plan;
  PlanRank(Source, N, Plan);
  WriteRank(Source, N, Plan, Destination);
  return int(Plan.Length);
}

int RankDecodedLength(const uint8_t *Block, int BlockLength) { return int(ReadRankHeader(Block, BlockLength).N); }

int RankDecode(const uint8_t *Block, int BlockLength, uint8_t *Destination, int Capacity) {
  TRankHeader H = ReadRankHeader(Block, BlockLength);
  if (H.N > Capacity || (H.N > 0 && !Destination)) Corrupted();
  DecodeRank(Block, BlockLength, H, Destination);
  return int(H.N);
}

int RunLengthEncode(const uint8_t *Source, int N, uint8_t *Destination) {
  CheckLength(N);
  if ((N > 0 && !Source) || !Destination) Corrupted();
  return int(EncodeRuns(Source, N, Destination));
}

int64_t RunLengthDecodedLength(const uint8_t *Packets, int Length) {
  CheckLength(Length);
  return RunsLength(Packets, Length);
}

int RunLengthDecode(const uint8_t *Packets, int Length, uint8_t *Destination, int Capacity) {
  CheckLength(Length);
  if (Capacity > 0 && !Destination) Corrupted();
  return int(DecodeRuns(Packets, Length, Destination, std::max(Capacity, 0)));
}

int DeltaRankEncode(uint8_t *Source, int Length, uint8_t *Destination) {
  CheckLength(Length);
  if (Length > 0) DeltaEncode(Source, Length, Source);
  return RankEncode(Source, Length, Destination);
}

int RankDeltaDecode(const uint8_t *Block, int BlockLength, uint8_t *Destination, int Capacity) {
  int N = RankDecode(Block, BlockLength, Destination, Capacity);
  if (N > 0) DeltaDecode(Destination, N, Destination);
  return N;
}

namespace {

// Pixels of P bytes from P planes of Q bytes each.
template <int P> void InterleaveFixed(const uint8_t *S, uint8_t *D, int64_t Q) {
  for (int64_t C = 0; C < Q; ++C)
    for (int I = 0; I < P; ++I)
      D[C * P + I] = S[I * Q + C];
}
template <int P> void DeinterleaveFixed(const uint8_t *S, uint8_t *D, int64_t Q) {
  for (int64_t C = 0; C < Q; ++C)
    for (int I = 0; I < P; ++I)
      D[I * Q + C] = S[C * P + I];
}

template <bool Inter> int Regroup(const uint8_t *Source, uint8_t *Destination, int N, int P) {
  if (P < 1 || P > 8) return -4;
  if (N <= 0) return 0;
  if (!Source || !Destination) return -4;
  TScratch Copy;
  if (Source == Destination) {
    Copy.assign(Source, Source + N);
    Source = Copy.data();
  }
  const int64_t Q = N / P;
  using TFn = void (*)(const uint8_t *, uint8_t *, int64_t);
  static constexpr TFn Inters[8] = {InterleaveFixed<1>, InterleaveFixed<2>, InterleaveFixed<3>, InterleaveFixed<4>,
                                    InterleaveFixed<5>, InterleaveFixed<6>, InterleaveFixed<7>, InterleaveFixed<8>};
  static constexpr TFn Deinters[8] = {DeinterleaveFixed<1>, DeinterleaveFixed<2>, DeinterleaveFixed<3>,
                                      DeinterleaveFixed<4>, DeinterleaveFixed<5>, DeinterleaveFixed<6>,
                                      DeinterleaveFixed<7>, DeinterleaveFixed<8>};
  (Inter ? Inters : Deinters)[P - 1](Source, Destination, Q);
  int64_t Done = Q * P;
  if (Done < N && Source + Done != Destination + Done)
    std::memmove(Destination + Done, Source + Done, size_t(N - Done));
  return 0;
}

} // namespace

int InterleavePlanes(const uint8_t *Source, uint8_t *Destination, int N, int Planes) {
  return Regroup<true>(Source, Destination, N, Planes);
}

int DeinterleavePlanes(const uint8_t *Source, uint8_t *Destination, int N, int Planes) {
  return Regroup<false>(Source, Destination, N, Planes);
}

std::vector<uint8_t> PackBuffer(const uint8_t *Source, int Length) {
  CheckLength(Length);
  if (Length > 0 && !Source) Corrupted();
  // Stage 1: delta + rank. The delta goes into scratch so that the source stays intact.
  TScratch Delta(static_cast<size_t>(Length));
  if (Length > 0) DeltaEncode(Source, Length, Delta.data());
  TScratch Block1;
  RankEncodeInto(Delta.data(), Length, Block1);
  // Stage 2: run-length coding, into the scratch of stage 1 sized for the worst case.
  Delta.resize(size_t(RunLengthMaxSize(int64_t(Block1.size()))));
  int64_t L2 = EncodeRuns(Block1.data(), int64_t(Block1.size()), Delta.data());
  if (L2 > MaxLength) TooLarge();
  // Stage 3: rank coding once more, straight into the result.
  std::vector<uint8_t> Out;
  RankEncodeInto(Delta.data(), L2, Out);
  return Out;
}

std::vector<uint8_t> PackBuffer(const std::vector<uint8_t> &Source) {
  if (Source.size() > size_t(MaxLength)) TooLarge();
  return PackBuffer(Source.data(), int(Source.size()));
}

void UnpackBuffer(const uint8_t *Packed, int PackedLength, uint8_t *Destination, int Length) {
  CheckLength(PackedLength);
  CheckLength(Length);
  if (Length > 0 && !Destination) Corrupted();
  if (Length > UnpackedMaxSize(PackedLength)) Corrupted();
  // Every stage's output is checked against the largest output the encoder can give for
  // Length bytes, so a hostile block cannot make us allocate more than that.
  const int64_t MaxBlock1 = RankBlockMaxSize(Length);
  const int64_t MaxRuns = RunLengthMaxSize(MaxBlock1);

  TRankHeader Outer = ReadRankHeader(Packed, PackedLength);
  if (Outer.N > MaxRuns) Corrupted();
  TScratch Runs(static_cast<size_t>(Outer.N));
  DecodeRank(Packed, PackedLength, Outer, Runs.data());

  int64_t L1 = RunsLength(Runs.data(), Outer.N);
  if (L1 > MaxBlock1) Corrupted();
  TScratch Block1(static_cast<size_t>(L1));
  DecodeRuns(Runs.data(), Outer.N, Block1.data(), L1);
  Runs = TScratch();

  TRankHeader Inner = ReadRankHeader(Block1.data(), L1);
  if (Inner.N != Length) Corrupted();
  DecodeRank(Block1.data(), L1, Inner, Destination);
  DeltaDecode(Destination, Length, Destination);
}
