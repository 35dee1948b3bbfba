#include "platform/imaging/jpegstrips.h"

#include "platform/core/rowpool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The entropy-coded data is decoded in shares of at least TJpegStripLimits::MinShare bytes, at
// most SharesPerWorker of them a worker; the pixels in at most StripsPerWorker strips a worker
// of at least MinStripRows MCU rows.
constexpr int SharesPerWorker = 12, StripsPerWorker = 2, MinStripRows = 4;
// Zero bytes behind the data: reads run past its end by at most one MCU (10 blocks of 64
// codes of at most 31 bits).
constexpr size_t Padding = 8192;
constexpr int FastBits = 9;
// AC codes are looked up by their first AcBits bits together with the bits of their value.
constexpr int AcBits = 12;

// One Huffman table: canonical codes for decoding (a lookup of the first FastBits bits, then
// code by code) and each symbol's code for writing.
struct THuffman {
  bool Present = false;
  uint8_t Counts[17] = {};
  uint8_t Values[256] = {};
  uint16_t Fast[1 << FastBits] = {}; // (length << 8) | symbol; 0: a longer code
  int32_t MaxCode[18] = {};
  int32_t Offset[18] = {};
  uint16_t Code[256] = {};
  uint8_t Length[256] = {}; // 0: the symbol has no code
  // For AC tables: 0x8000 | (step << 8) | bits, where bits are the code's and its value's and
  // step is how far the coefficient index moves (0 ends the block); 0: a longer code.
  uint16_t AcFast[1 << AcBits] = {};

  // Two AC codes at once: 0x8000 | end | (step << 8) | bits for the codes starting the first
  // AcBits bits, where the second code lies wholly inside them (its value may reach beyond);
  // end (0x4000) when one of them ends the block. Where no second code fits, the first alone
  // in that form; 0: a longer code.
  uint16_t AcPair[1 << AcBits] = {};
  // For AC tables, a code whose value's bits lie inside the first AcBits bits too, decoded:
  // (value << 16) | (step << 6) | bits, the value signed in the top half, step and bits as in
  // AcFast (bits in the low six, so that a shift takes them as they are); 0: a code or value
  // that reaches beyond them.
  uint32_t AcValued[1 << AcBits] = {};
  int ValuedSize = 0; // the most bits of a value AcValued holds

  void BuildPairs() {
    for (uint32_t v = 0; v < (1u << AcBits); ++v) {
      const uint16_t first = AcFast[v];
      if (!first) continue;
      const int bits1 = first & 0xFF, step1 = (first >> 8) & 0x7F;
      if (!step1) {
        AcPair[v] = uint16_t(0xC000 | bits1);
        continue;
      }
      int len, sym;
      if (bits1 >= AcBits || !Decode(uint32_t(v << bits1) << (32 - AcBits), len, sym) || len > AcBits - bits1) {
        AcPair[v] = uint16_t(0x8000 | (step1 << 8) | bits1);
        continue;
      }
      const uint16_t second = AcEntry(len, sym);
      const int bits = bits1 + (second & 0xFF), step2 = (second >> 8) & 0x7F;
      AcPair[v] = uint16_t(0x8000 | (step2 ? 0 : 0x4000) | ((step1 + step2) << 8) | bits);
    }
  }

  // How far an AC symbol moves the coefficient index: past its zeros and its value, 16 for
  // sixteen zeros, 0 at the end of the block.
  static int Step(int Sym) {
    const int r = Sym >> 4, s = Sym & 15;
    return s ? r + 1 : r == 15 ? 16 : 0;
  }

  // A code with the bits of its value: (mask << 16) | 0x8000 | (step << 5) | bits, where mask
  // has as many one bits as the value.
  static uint32_t AcSizedEntry(int Len, int Sym) {
    const int s = Sym & 15;
    return (((1u << s) - 1) << 16) | 0x8000u | uint32_t(Step(Sym) << 5) | uint32_t(Len + s);
  }

  // The AcValued entry of a code of Len bits for Sym followed by the value bits Raw.
  static uint32_t AcValuedEntry(int Len, int Sym, int32_t Raw) {
    const int s = Sym & 15;
    const int32_t v = !s ? 0 : Raw < (int32_t(1) << (s - 1)) ? Raw - (int32_t(1) << s) + 1 : Raw;
    return uint32_t(uint16_t(int16_t(v))) << 16 | uint32_t(Step(Sym) << 6) | uint32_t(Len + s);
  }

  static uint16_t AcEntry(int Len, int Sym) { return uint16_t(0x8000 | (Step(Sym) << 8) | (Len + (Sym & 15))); }

  bool Build(bool Dc) {
    int total = 0;
    for (int l = 1; l <= 16; ++l)
      total += Counts[l];
    if (total > 256) return false;
    int32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
      Offset[l] = k - code;
      MaxCode[l] = Counts[l] ? code + Counts[l] - 1 : -1;
      for (int i = 0; i < Counts[l]; ++i, ++k, ++code) {
        const uint8_t sym = Values[k];
        if (Dc && sym > 15) return false;
        if (!Length[sym]) Code[sym] = uint16_t(code), Length[sym] = uint8_t(l);
        if (l <= FastBits) {
          const int shift = FastBits - l;
          for (int j = 0; j < (1 << shift); ++j)
            Fast[(code << shift) | j] = uint16_t((l << 8) | sym);
        }
        if (!Dc && l <= AcBits) {
          const int shift = AcBits - l;
          const int s = sym & 15;
          for (int j = 0; j < (1 << shift); ++j) {
            AcFast[(code << shift) | j] = AcEntry(l, sym);
            if (l + s <= AcBits) AcValued[(code << shift) | j] = AcValuedEntry(l, sym, j >> (shift - s));
          if (l + s <= AcBits) ValuedSize = std::max(ValuedSize, s);
          }
        }
      }
      if (code > (int32_t(1) << l)) return false; // codes overflow their length
      code <<= 1;
    }
    MaxCode[17] = INT32_MAX;
    if (!Dc) BuildPairs();
    Present = true;
    return true;
  }

  // The symbol whose code starts the 32-bit window W; false for a code that is not in the table.
  bool Decode(uint32_t W, int &Len, int &Sym) const {
    const uint16_t e = Fast[W >> (32 - FastBits)];
    if (e >> 8) {
      Len = e >> 8;
      Sym = e & 0xFF;
      return true;
    }
    for (int l = FastBits + 1; l <= 16; ++l) {
      const int32_t c = int32_t(W >> (32 - l));
      if (c <= MaxCode[l]) {
        Len = l;
        Sym = Values[c + Offset[l]];
        return true;
      }
    }
    return false;
  }
};

struct TComponent {
  int Id = 0, H = 1, V = 1;
};

// The MCU start at bit Pos of the unstuffed data, with the DC sums of the scan's components up
// to there (from the decoder's own start).
struct TMark {
  uint64_t Pos;
  int32_t Dc[4];
};

struct TBlock {
  const THuffman *Dc, *Ac;
  int Comp; // position in the scan
  // For a decode whose pixels come from the shares' decoding: where the block's samples go in an
  // MCU's record (see ReducedTerms), Size x Size of them, -1 for a block of which only the DC
  // value is taken.
  int TermsAt = -1, Size = 0;
  // For each zig-zag position, the place of its coefficient among those the inverse DCT reads
  // (of the 8 x 8 rows and columns, in rows of 8 places; see ReducedTerms), or a last place
  // behind them for those it does not read.
  uint8_t Place[80] = {};
  // The quantizer of each place's coefficient as libjpeg multiplies with it (16 bits), 0 at
  // the DC value's place (the decode keeps a mark there, see KeptTurn).
  alignas(16) int16_t Quant[64] = {};
  // Whether a value that the AC table's lookup decodes, times its quantizer, can pass 16 bits;
  // a value beyond the lookup's sizes marks its block (see KeptTurn).
  bool Unbounded = true;
};

// The zig-zag order of the coefficients in natural order, with the decoder's extra entries
// behind it for codes that run past the block's end.
constexpr uint8_t Natural[80] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
                                 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
                                 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
                                 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// The places of the rows and columns of the coefficients that libjpeg's 2 x 2 inverse DCT reads
// (0, 1, 3, 5, 7) and its 4 x 4 one (all but 4), -1 for the others.
constexpr int8_t Read2[8] = {0, 1, -1, 2, -1, 3, -1, 4}, Read4[8] = {0, 1, 2, 3, -1, 4, 5, 6};

// Sets Block up to leave its N x N samples' terms (N = 2 or 4) at At of an MCU's record, its
// coefficients dequantized by Quant (natural order).
void SetTerms(TBlock &Block, int N, const uint16_t *Quant, int At) {
  const int8_t *read = N == 4 ? Read4 : Read2;
  const int last = (N == 4 ? 7 : 5) * 8;
  Block.TermsAt = At;
  Block.Size = N;
  std::fill_n(Block.Quant, 64, int16_t(0));
  int64_t largest = 0; // quantizer, in magnitude as libjpeg multiplies with it
  for (int k = 0; k < 80; ++k) {
    const int n = Natural[k], row = read[n >> 3], column = read[n & 7];
    const bool kept = row >= 0 && column >= 0;
    Block.Place[k] = uint8_t(kept ? row * 8 + column : last);
    if (kept && k > 0) {
      Block.Quant[row * 8 + column] = int16_t(Quant[n]);
      largest = std::max(largest, std::abs(int64_t(int16_t(Quant[n]))));
    }
  }
  Block.Unbounded = !Block.Ac || ((int64_t(1) << Block.Ac->ValuedSize) - 1) * largest > 32767;
}

// Memory blocks kept from one decode for the next, at most Limit bytes of them: memory the
// process has touched before takes no page faults, which cost a fresh decode much of its time.
template <class T> class TBlockPool {
public:
  static TBlockPool &Instance() {
    static TBlockPool pool;
    return pool;
  }

  // A block of at least Capacity values; Capacity gets its size.
  std::unique_ptr<T[]> Take(size_t &Capacity) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      auto best = FFree.end();
      for (auto i = FFree.begin(); i != FFree.end(); ++i)
        if (i->second >= Capacity && (best == FFree.end() || i->second < best->second)) best = i;
      if (best != FFree.end()) {
        std::unique_ptr<T[]> data = std::move(best->first);
        Capacity = best->second;
        FKept -= Capacity * sizeof(T);
        FFree.erase(best);
        return data;
      }
    }
    return std::unique_ptr<T[]>(new T[Capacity]);
  }

  void Give(std::unique_ptr<T[]> Data, size_t Capacity) {
    if (!Data) return;
    std::lock_guard<std::mutex> lock(FLock);
    if (FKept + Capacity * sizeof(T) > Limit) return;
    FKept += Capacity * sizeof(T);
    FFree.emplace_back(std::move(Data), Capacity);
  }

private:
  static constexpr size_t Limit = size_t(16) << 20;
  std::mutex FLock;
  std::vector<std::pair<std::unique_ptr<T[]>, size_t>> FFree;
  size_t FKept = 0; // bytes
};

// A block from the pool, given back at the end.
template <class T> class TPooled {
public:
  TPooled() = default;
  TPooled(const TPooled &) = delete;
  TPooled &operator=(const TPooled &) = delete;
  ~TPooled() { TBlockPool<T>::Instance().Give(std::move(FData), FCapacity); }
  // Room for at least N values, the contents lost.
  void Reset(size_t N) {
    TBlockPool<T>::Instance().Give(std::move(FData), FCapacity);
    FCapacity = N;
    FData = TBlockPool<T>::Instance().Take(FCapacity);
  }
  T *get() const { return FData.get(); }

private:
  std::unique_ptr<T[]> FData;
  size_t FCapacity = 0;
};

// The file's structure up to its entropy-coded data, and that data without its stuffed bytes.
struct TJpegLayout {
  // Set when the decode is to be given up (TJpegDecodeCancel); nullptr for none.
  const std::atomic<bool> *Cancel = nullptr;
  bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
  std::vector<uint8_t> Prefix; // SOI and the segments a decoder needs, up to the scan
  size_t HeightAt = 0;         // the frame's height in Prefix
  std::vector<uint8_t> Sos;    // the scan header
  int Width = 0, Height = 0;
  std::vector<TComponent> Components;
  THuffman Dc[4], Ac[4];
  uint16_t Quant[4][64] = {}; // natural order
  bool QuantPresent[4] = {};
  int QuantOf[4] = {};   // each frame component's table
  int ScanFrame[4] = {}; // the frame component of each scan component
  TBlock Blocks[10];
  // The values an MCU leaves in a record for a decode at 1/8 or 2/8, 16 bits each: each
  // block's DC predictor (relative to the decoder's start; libjpeg keeps it in 16 bits), the
  // terms of the blocks that have them (ReducedTerms), and last 1 when a block's terms could
  // differ from libjpeg's (0 otherwise).
  int RecordSize = 0;
  bool KeptAll = false; // every block keeps terms: the decode of records takes the kept path only
  int BlockCount = 0, ScanComponents = 0;
  int McusPerRow = 0, McuRows = 0, McuHeight = 0;
  size_t EntropyStart = 0, EntropyEnd = 0; // the entropy-coded data in the file
  TPooled<uint8_t> Bits;                   // that data unstuffed, Padding zero bytes behind
  uint64_t DataBits = 0;
  size_t End = 0; // behind the end-of-image marker

  // 32 bits from bit Pos on, the first in the top bit.
  uint32_t Peek(uint64_t Pos) const { return uint32_t(Load(Bits.get(), Pos) >> 32); }

  static inline const bool Bmi2 = __builtin_cpu_supports("bmi2");

  // Decodes the MCU at Pos, adding its DC differences to Dc; false on a code not in a table,
  // with Pos at that code.
  // The bits are read through a 64-bit window that holds at least 57 of them after a load;
  // one symbol with its value takes at most 31, so the window is loaded again before a
  // symbol once more than 26 are used.
  bool DecodeMcu(uint64_t &Pos, int32_t *Dc, int16_t *Record = nullptr) const {
    // The data's address kept here: the compiler cannot tell that stores to Record leave it.
    const uint8_t *data = Bits.get();
    auto load = [data](uint64_t At) { return Load(data, At); };
    uint64_t base = Pos, window = load(base);
    int used = 0;
    auto refill = [&] {
      if (used > 26) {
        base += uint64_t(used);
        window = load(base);
        used = 0;
      }
    };
    auto skip = [&](int N) {
      window <<= N;
      used += N;
    };
    int len, sym;
    if (Record) {
      // The values of the coefficients the inverse DCTs read, and a last place (BlockCodes),
      // of each block that keeps terms; its terms are taken behind the MCU's codes, when the
      // stores of the values have left for memory and the vector loads of them do not wait.
      alignas(16) int16_t c[10][64];
      if (!DecodeKeptCodes(Pos, Dc, Record, c)) return false;
      TakeTerms(c, Record);
      return true;
    }
    for (int b = 0; b < BlockCount; ++b) {
      const TBlock &block = Blocks[b];
      refill();
      if (!block.Dc->Decode(uint32_t(window >> 32), len, sym)) return Failed(Pos, base + uint64_t(used));
      skip(len);
      if (sym) {
        const int32_t v = int32_t(window >> (64 - sym));
        skip(sym);
        Dc[block.Comp] += v < (int32_t(1) << (sym - 1)) ? v - (int32_t(1) << sym) + 1 : v;
      }
      // libjpeg's loop: a value moves past its zeros and itself, 16 zeros move 16, others end the block.
      const uint16_t *fast = block.Ac->AcFast, *pairs = block.Ac->AcPair;
      for (int k = 1; k < 64;) {
        refill();
        // One or two codes while they are read below index 64.
        const uint16_t p = pairs[window >> (64 - AcBits)];
        if (p && k + ((p >> 8) & 0x3F) < 64) {
          skip(p & 0xFF);
          if (p & 0x4000) break;
          k += (p >> 8) & 0x3F;
          continue;
        }
        uint16_t e = fast[window >> (64 - AcBits)];
        if (!e) {
          if (!block.Ac->Decode(uint32_t(window >> 32), len, sym)) return Failed(Pos, base + uint64_t(used));
          e = THuffman::AcEntry(len, sym);
        }
        skip(e & 0xFF);
        const int step = (e >> 8) & 0x7F;
        if (!step) break;
        k += step;
      }
    }
    Pos = base + uint64_t(used);
    return true;
  }

  // The codes of an MCU at Pos of a decode with records, with each block's DC value into
  // Record and the values of those that keep terms into C, but not their terms (TakeTerms).
  bool DecodeKeptCodes(uint64_t &Pos, int32_t *Dc, int16_t *Record, int16_t (*C)[64]) const {
    bool ok;
    const uint64_t at = KeptAll ? (Bmi2 ? DecodeKeptMcuBmi2<true>(*this, Bits.get(), Pos, Dc, Record, C, ok)
                                        : DecodeKeptMcu<true>(*this, Bits.get(), Pos, Dc, Record, C, ok))
                                : (Bmi2 ? DecodeKeptMcuBmi2<false>(*this, Bits.get(), Pos, Dc, Record, C, ok)
                                        : DecodeKeptMcu<false>(*this, Bits.get(), Pos, Dc, Record, C, ok));
    if (!ok) return Failed(Pos, at);
    Pos = at;
    return true;
  }

  // The terms of the MCU's blocks that keep them into Record, from their values in C (see
  // DecodeMcu), and Record's last value.
  void TakeTerms(const int16_t (*C)[64], int16_t *Record) const {
    bool fits = true;
    for (int b = 0; b < BlockCount; ++b) {
      const TBlock &block = Blocks[b];
      if (block.TermsAt < 0) continue;
      const bool checked = block.Unbounded || (C[b][0] & 2);
      fits &= block.Size == 4 ? ReducedTerms<4>(C[b], block.Quant, checked, Record + block.TermsAt)
                              : ReducedTerms<2>(C[b], block.Quant, checked, Record + block.TermsAt);
    }
    Record[RecordSize - 1] = !fits;
  }

  // The codes of an MCU of a decode with records, from bit Pos on, block by block as
  // DecodeBlockBody reads them, with each block's DC value into Record: the position and the
  // window stay in registers. Gives the bit behind the MCU, or with Ok cleared that of a code
  // not in its table. The processor's shifts by a count in any register (BMI2) save the
  // window's moves.
  // AllKept: every block keeps terms (KeptAll).
  template <bool AllKept>
  __attribute__((noinline, target("bmi2"))) static uint64_t
  DecodeKeptMcuBmi2(const TJpegLayout &L, const uint8_t *Data, uint64_t Pos, int32_t *Dc, int16_t *Record,
                    int16_t (*C)[64], bool &Ok) {
    return DecodeKeptMcuBody<AllKept>(L, Data, Pos, Dc, Record, C, Ok);
  }
  template <bool AllKept>
  __attribute__((noinline)) static uint64_t DecodeKeptMcu(const TJpegLayout &L, const uint8_t *Data, uint64_t Pos,
                                                          int32_t *Dc, int16_t *Record, int16_t (*C)[64], bool &Ok) {
    return DecodeKeptMcuBody<AllKept>(L, Data, Pos, Dc, Record, C, Ok);
  }
  template <bool AllKept>
  __attribute__((always_inline)) static inline uint64_t DecodeKeptMcuBody(const TJpegLayout &L, const uint8_t *Data,
                                                                          uint64_t Pos, int32_t *Dc, int16_t *Record,
                                                                          int16_t (*C)[64], bool &Ok) {
    Ok = true;
    for (int b = 0; b < L.BlockCount && Ok; ++b) {
      const TBlock &block = L.Blocks[b];
      int32_t &dc = Dc[block.Comp];
      Pos = DecodeBlockBody<AllKept>(block, Data, Pos, dc, C[b], Ok);
      Record[b] = int16_t(dc); // libjpeg keeps the DC value in 16 bits
    }
    return Pos;
  }

  // A block's codes as BlockCodes decodes them: with its values where it keeps terms, else its
  // DC value and the AC codes passed over.
  template <bool AllKept>
  __attribute__((always_inline)) static inline uint64_t DecodeBlockBody(const TBlock &Block, const uint8_t *Data,
                                                                        uint64_t Pos, int32_t &Dc, int16_t *C,
                                                                        bool &Ok) {
    if (AllKept || Block.TermsAt >= 0) {
      ClearTerms(C, Block.Size);
      return BlockCodes<true>(Block, Data, Pos, Dc, C, Ok);
    }
    return BlockCodes<false>(Block, Data, Pos, Dc, C, Ok);
  }

  // An MCU's decoding by DecodeKeptPair: as DecodeKeptCodes takes it.
  struct TKeptMcu {
    uint64_t Pos;
    int32_t *Dc;
    int16_t *Record;
    int16_t (*C)[64];
    bool Ok;
  };

  // Two MCUs as DecodeKeptCodes decodes each, one of each of two shares, in step: block by
  // block, each turn of one's codes beside one of the other's, so that the processor works on
  // both while each waits for its lookups. An MCU whose code is not in its table ends there
  // (with Ok cleared), and the other goes on alone.
  template <bool AllKept>
  __attribute__((noinline, target("bmi2"))) static void DecodeKeptPairBmi2(const TJpegLayout &L, const uint8_t *Data,
                                                                           TKeptMcu &A, TKeptMcu &B) {
    DecodeKeptPairBody<AllKept>(L, Data, A, B);
  }
  template <bool AllKept>
  __attribute__((noinline)) static void DecodeKeptPair(const TJpegLayout &L, const uint8_t *Data, TKeptMcu &A,
                                                       TKeptMcu &B) {
    DecodeKeptPairBody<AllKept>(L, Data, A, B);
  }
  // Both streams' codes of a pair as DecodeKeptPair takes them.
  static void DecodePair(const TJpegLayout &L, TKeptMcu &A, TKeptMcu &B) {
    if (L.KeptAll)
      Bmi2 ? DecodeKeptPairBmi2<true>(L, L.Bits.get(), A, B) : DecodeKeptPair<true>(L, L.Bits.get(), A, B);
    else
      Bmi2 ? DecodeKeptPairBmi2<false>(L, L.Bits.get(), A, B) : DecodeKeptPair<false>(L, L.Bits.get(), A, B);
  }
  template <bool AllKept>
  __attribute__((always_inline)) static inline void DecodeKeptPairBody(const TJpegLayout &L, const uint8_t *Data,
                                                                       TKeptMcu &A, TKeptMcu &B) {
    A.Ok = B.Ok = true;
    int b = 0;
    for (; b < L.BlockCount; ++b) {
      const TBlock &block = L.Blocks[b];
      const bool kept = AllKept || block.TermsAt >= 0;
      if (kept) ClearTerms(A.C[b], block.Size), ClearTerms(B.C[b], block.Size);
      int32_t &dcA = A.Dc[block.Comp], &dcB = B.Dc[block.Comp];
      TKeptStream a{A.Pos, 0, nullptr, A.C[b], true}, o{B.Pos, 0, nullptr, B.C[b], true};
      const TKeptTables tables(block);
      const bool startedA = KeptDc(block, Data, a, dcA), startedB = KeptDc(block, Data, o, dcB);
      if (kept)
        PairCodes<true>(tables, Data, a, o, startedA, startedB);
      else if constexpr (!AllKept)
        PairCodes<false>(tables, Data, a, o, startedA, startedB);
      A.Pos = a.Pos, B.Pos = o.Pos;
      A.Record[b] = int16_t(dcA), B.Record[b] = int16_t(dcB); // libjpeg keeps the DC value in 16 bits
      A.Ok = a.Ok, B.Ok = o.Ok;
      if (!A.Ok || !B.Ok) break;
    }
    // The rest of the one that did not fail.
    TKeptMcu &rest = A.Ok ? A : B;
    for (++b; rest.Ok && b < L.BlockCount; ++b) {
      const TBlock &block = L.Blocks[b];
      int32_t &dc = rest.Dc[block.Comp];
      rest.Pos = DecodeBlockBody<AllKept>(block, Data, rest.Pos, dc, rest.C[b], rest.Ok);
      rest.Record[b] = int16_t(dc);
    }
  }

  // The codes of a block from bit Pos on: the DC difference added to Dc, and where Kept (the
  // block's record keeps terms) the values of the coefficients the inverse DCT reads into their
  // places in C (zero), as libjpeg's loop stores them, the others to the last place, a run of
  // sixteen zeros storing a zero; else the AC codes passed over. Gives the bit behind the codes,
  // or with Ok cleared that of a code not in its table. No load waits for a code's length and
  // no branch asks whether the window runs short (see KeptTurn).
  template <bool Kept>
  __attribute__((always_inline)) static inline uint64_t BlockCodes(const TBlock &Block, const uint8_t *Data,
                                                                   uint64_t Pos, int32_t &Dc, int16_t *C, bool &Ok) {
    TKeptStream s{Pos, 0, nullptr, C, true};
    const TKeptTables tables(Block);
    if (KeptDc(Block, Data, s, Dc))
      while (!Turn<Kept>(tables, Data, s)) {
      }
    Ok = s.Ok;
    return s.Pos;
  }

  // One block's decoding by KeptDc and KeptTurn or SkipTurn: the bit position, the window from there, the
  // place of the coefficient before the index reached (in TBlock::Place), the values' places
  // and whether the codes were in their tables.
  struct TKeptStream {
    uint64_t Pos, W;
    const uint8_t *At;
    int16_t *C;
    bool Ok;
  };

  // What KeptTurn reads of a block: its AC table, that table's AcValued and where the index
  // reaches 64 in its places.
  struct TKeptTables {
    const THuffman &Ac;
    const uint32_t *Valued;
    const uint8_t *Start, *End;
    int32_t Sizes; // the magnitude below which the lookup's values lie
    explicit TKeptTables(const TBlock &Block)
        : Ac(*Block.Ac), Valued(Block.Ac->AcValued), Start(Block.Place), End(Block.Place + 63),
          Sizes(int32_t(1) << Block.Ac->ValuedSize) {}
  };

  // 64 bits from bit At of Data on, the first in the top bit, at least 57 of them the data's
  // (the last At & 7 bits are zero).
  __attribute__((always_inline)) static inline uint64_t Load(const uint8_t *Data, uint64_t At) {
    uint64_t v;
    std::memcpy(&v, Data + (At >> 3), 8);
    return __builtin_bswap64(v) << (At & 7);
  }

  // The block's DC code and its value from S.Pos, from the window's 57 bits, the value added to
  // Dc; the AC codes' window after them, loaded again where they took more than 27. false, with
  // S.Ok cleared, for a code not in its table.
  __attribute__((always_inline)) static inline bool KeptDc(const TBlock &Block, const uint8_t *Data, TKeptStream &S,
                                                           int32_t &Dc) {
    const uint64_t w = Load(Data, S.Pos);
    int len, sym;
    const uint16_t d = Block.Dc->Fast[w >> (64 - FastBits)];
    if (__builtin_expect(d >> 8, 1)) {
      len = d >> 8, sym = d & 0xFF;
    } else if (!Block.Dc->Decode(uint32_t(w >> 32), len, sym)) {
      S.Ok = false;
      return false;
    }
    if (sym) {
      const int32_t v = int32_t((w << len) >> (64 - sym));
      Dc += v < (int32_t(1) << (sym - 1)) ? v - (int32_t(1) << sym) + 1 : v;
    }
    const int bits = len + sym;
    S.Pos += uint64_t(bits);
    S.W = __builtin_expect(bits <= 27, 1) ? w << bits : Load(Data, S.Pos);
    S.At = Block.Place;
    return true;
  }

  // The block's next AC codes: two while the lookup decodes them. The window holds at least 24
  // bits, for two codes with their values of at most AcBits each, and the fresh one, loaded
  // from the turn's start while they are looked up, holds the next turn's. The coefficient
  // before the index reached gets each value (none for a run of sixteen zeros). true when the
  // block's codes ended (with S.Ok cleared at a code not in its table), its DC place in C then
  // telling whether AC codes followed the DC code.
  __attribute__((always_inline)) static inline bool KeptTurn(const TKeptTables &T, const uint8_t *Data,
                                                             TKeptStream &S) {
    auto end = [&] {
      S.C[0] = int16_t(S.C[0] | (S.At > T.Start));
      return true;
    };
    const uint64_t fresh = Load(Data, S.Pos); // at least 57 bits from Pos
    const uint32_t e = T.Valued[S.W >> (64 - AcBits)];
    if (__builtin_expect(!e, 0)) {
      // A code or value beyond the lookup's bits: up to 31 bits, read from the fresh window.
      int len, sym;
      if (!T.Ac.Decode(uint32_t(fresh >> 32), len, sym)) {
        S.Ok = false;
        return true;
      }
      const uint32_t sized = THuffman::AcSizedEntry(len, sym);
      const int bits = sized & 31, step = (sized >> 5) & 31;
      S.Pos += uint64_t(bits);
      if (!step) return end();
      S.At += step;
      // The value, the last of the Bits, is negative below half its size's range.
      const int32_t mask = int32_t(sized >> 16), raw = int32_t(fresh >> (64 - bits)) & mask;
      S.C[*S.At] = int16_t(raw > (mask >> 1) ? raw : raw - mask);
      if (mask >= T.Sizes) S.C[0] = 2; // a value larger than the lookup's: its products are checked
      if (S.At >= T.End) return end();
      S.W = Load(Data, S.Pos);
      return false;
    }
    const unsigned bits = e & 63, step = (e >> 6) & 31;
    if (!step) {
      S.Pos += bits;
      return end();
    }
    S.At += step;
    S.C[*S.At] = int16_t(int32_t(e) >> 16);
    if (S.At >= T.End) {
      S.Pos += bits;
      return end();
    }
    const uint32_t e2 = T.Valued[(S.W << bits) >> (64 - AcBits)];
    if (__builtin_expect(!e2, 0)) {
      S.Pos += bits;
      S.W = fresh << bits;
      return false;
    }
    const unsigned both = bits + (e2 & 63), step2 = (e2 >> 6) & 31;
    S.Pos += both;
    if (!step2) return end();
    S.At += step2;
    S.C[*S.At] = int16_t(int32_t(e2) >> 16);
    if (S.At >= T.End) return end();
    S.W = fresh << both;
    return false;
  }

  // The next AC codes of a block that keeps no terms, passed over: one or two a lookup, as
  // DecodeMcu reads them. The window holds at least AcBits bits; true when the block's codes
  // ended (with S.Ok cleared at a code not in its table).
  __attribute__((always_inline)) static inline bool SkipTurn(const TKeptTables &T, const uint8_t *Data,
                                                             TKeptStream &S) {
    const uint64_t fresh = Load(Data, S.Pos); // at least 57 bits from Pos
    const uint16_t p = T.Ac.AcPair[S.W >> (64 - AcBits)];
    if (p && S.At + ((p >> 8) & 0x3F) < T.End) { // one or two codes while they are read below index 64
      const unsigned bits = p & 0xFF;             // at most AcBits and a value of 15 bits
      S.Pos += bits;
      if (p & 0x4000) return true;
      S.At += (p >> 8) & 0x3F;
      S.W = fresh << bits;
      return false;
    }
    uint16_t e = T.Ac.AcFast[S.W >> (64 - AcBits)];
    if (!e) {
      int len, sym;
      if (!T.Ac.Decode(uint32_t(fresh >> 32), len, sym)) {
        S.Ok = false;
        return true;
      }
      e = THuffman::AcEntry(len, sym);
    }
    const unsigned bits = e & 0xFF, step = (e >> 8) & 0x7F; // at most 31 bits
    S.Pos += bits;
    if (!step) return true;
    S.At += step;
    if (S.At >= T.End) return true;
    S.W = fresh << bits;
    return false;
  }

  // One turn of a block's AC codes: KeptTurn where Kept, else SkipTurn.
  template <bool Kept>
  __attribute__((always_inline)) static inline bool Turn(const TKeptTables &T, const uint8_t *Data,
                                                         TKeptStream &S) {
    if constexpr (Kept)
      return KeptTurn(T, Data, S);
    else
      return SkipTurn(T, Data, S);
  }

  // The AC codes of one block of each of two streams whose DC codes were read where Started,
  // turn by turn (KeptTurn where Kept, else SkipTurn) until both ended.
  template <bool Kept>
  __attribute__((always_inline)) static inline void PairCodes(const TKeptTables &T, const uint8_t *Data,
                                                              TKeptStream &A, TKeptStream &B, bool StartedA,
                                                              bool StartedB) {
    auto turn = [&T, Data](TKeptStream &S) __attribute__((always_inline)) { return Turn<Kept>(T, Data, S); };
    if (__builtin_expect(StartedA && StartedB, 1)) {
      for (;;) {
        if (turn(A)) {
          while (!turn(B)) {
          }
          return;
        }
        if (turn(B)) {
          while (!turn(A)) {
          }
          return;
        }
      }
    } else if (StartedA) {
      while (!turn(A)) {
      }
    } else if (StartedB) {
      while (!turn(B)) {
      }
    }
  }

  // One pass of libjpeg's N-point reduced inverse DCT (N = 2 or 4) over the values it reads of
  // a column or row, V[0], V[Stride], ... (rows or columns 0, 1, 3, 5, 7 of 8, or all but 4),
  // before descaling.
  template <int N, class T> static void ReducedPass(const T *V, int Stride, T *Out) {
    if constexpr (N == 2) {
      const T even = V[0] * T(1 << 15);
      const T odd = V[4 * Stride] * -5906 + V[3 * Stride] * 6967 + V[2 * Stride] * -10426 + V[Stride] * 29692;
      Out[0] = even + odd, Out[1] = even - odd;
    } else {
      const T t0 = V[0] * T(1 << 14), t2 = V[2 * Stride] * 15137 + V[5 * Stride] * -6270;
      const T t10 = t0 + t2, t12 = t0 - t2;
      const T z1 = V[6 * Stride], z2 = V[4 * Stride], z3 = V[3 * Stride], z4 = V[Stride];
      const T o0 = z1 * -1730 + z2 * 11893 + z3 * -17799 + z4 * 8697;
      const T o2 = z1 * -4176 + z2 * -4926 + z3 * 7373 + z4 * 20995;
      Out[0] = t10 + o2, Out[1] = t12 + o0, Out[2] = t12 - o0, Out[3] = t10 - o2;
    }
  }

  // libjpeg's N x N inverse DCT (jpeg_idct_2x2, jpeg_idct_4x4) of the coefficients that it
  // reads, their values C dequantized by Q (side x side of them in rows of 8, rows then
  // columns, the DC value's quantizer zero; C's DC place is 0 where no AC code followed the
  // DC code), up to its last descaling, into A: output sample
  // (x, y) is Limit((DQ + A[N y + x]) >> 3), where DQ is the DC value times its quantizer. The
  // DC value adds DQ << 2 to the first pass's column 0 and DQ << (17 or 16) to the second
  // pass's outputs, multiples of their rounding steps, so that each rounding is the same
  // without it. false where libjpeg's vector code, which multiplies and keeps the passes'
  // results in 16 bits, could give other pixels: a dequantized value or a first-pass result
  // that does not fit with room for the DC value (up to 4096 in magnitude; larger ones the
  // pixels' making refuses). Values up to 1024 (2 x 2) or 512 (4 x 4) in magnitude fit at every
  // step in 32 bits, with that room, and the first pass's results in 16: those are taken with
  // vector arithmetic.
  template <int N>
  __attribute__((always_inline)) static inline bool ReducedTerms(const int16_t *C, const int16_t *Q, bool Checked,
                                                                 int16_t *A) {
    constexpr int side = N == 2 ? 5 : 7;
    if (!C[0]) { // no AC codes
      std::fill_n(A, N * N, int16_t(4));
      return true;
    }
    // The products in 16 bits, with or-ed: their magnitudes (less one for negative ones), and
    // where Checked (a product could pass 16 bits) the bits where one's high half is not its
    // sign.
    const __m128i zero = _mm_setzero_si128();
    __m128i r[side], over = zero, magnitudes = zero;
    auto rows = [&](auto Check) {
#pragma GCC unroll 8
      for (int y = 0; y < side; ++y) {
        const __m128i c = RowOf(C, y), q = RowOf(Q, y);
        const __m128i lo = _mm_mullo_epi16(c, q), sign = _mm_srai_epi16(lo, 15);
        if constexpr (decltype(Check)::value) over = _mm_or_si128(over, _mm_xor_si128(_mm_mulhi_epi16(c, q), sign));
        magnitudes = _mm_or_si128(magnitudes, _mm_xor_si128(lo, sign));
        r[y] = lo;
      }
    };
    if (Checked)
      rows(std::true_type{});
    else
      rows(std::false_type{});
    auto none = [zero](__m128i V) { return _mm_movemask_epi8(_mm_cmpeq_epi16(V, zero)) == 0xFFFF; };
    if (Checked && !none(over)) return false; // beyond 16 bits
    if (none(_mm_and_si128(magnitudes, _mm_set1_epi16(int16_t(N == 2 ? -1024 : -512))))) {
      if constexpr (N == 2)
        ReducedTerms2(r, A);
      else
        ReducedTerms4(r, A);
      return true;
    }
    alignas(16) int16_t v[side * 8];
    for (int y = 0; y < side; ++y)
      _mm_store_si128(reinterpret_cast<__m128i *>(v + 8 * y), r[y]);
    return CheckedTerms<N>(v, A);
  }

  // ReducedTerms' passes in 64 bits over the dequantized values V (rows of 8), checking each
  // result's room: for values that the vector form could overflow.
  template <int N> __attribute__((noinline)) static bool CheckedTerms(const int16_t *V, int16_t *A) {
    constexpr int side = N == 2 ? 5 : 7, shift1 = N == 2 ? 13 : 12, shift2 = N == 2 ? 20 : 19;
    constexpr int64_t limit = int64_t(1) << 30;
    bool fits = true;
    int64_t w[N][side] = {}, out[N];
    for (int x = 0; x < side; ++x) {
      int64_t column[side];
      for (int y = 0; y < side; ++y)
        column[y] = V[y * 8 + x];
      ReducedPass<N>(column, 1, out);
      for (int i = 0; i < N; ++i) {
        fits = fits && out[i] > -limit && out[i] < limit;
        w[i][x] = (out[i] + (int64_t(1) << (shift1 - 1))) >> shift1;
        fits = fits && w[i][x] >= -16383 && w[i][x] <= 16383;
      }
    }
    for (int y = 0; y < N; ++y) {
      ReducedPass<N>(w[y], 1, out);
      for (int x = 0; x < N; ++x) {
        fits = fits && out[x] > -limit && out[x] < limit;
        A[N * y + x] = int16_t((out[x] + (int64_t(1) << (shift2 - 1))) >> (shift2 - 3));
      }
    }
    return fits;
  }

  // The vector form of ReducedTerms' passes (see ReducedPass): the first down the columns, one
  // column a lane, multiplying pairs of rows with their constants (madd); the second along each
  // row of the first's results, one dot product for each output. The second pass's rounding is
  // added to the first's column 0 (16 there adds 16 times the second's constant of column 0).
  static __m128i Pair(int16_t A, int16_t B) { return _mm_set1_epi32(int32_t(uint16_t(A)) | int32_t(B) << 16); }
  static __m128i RowOf(const int16_t *C, int Row) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(C + 8 * Row));
  }

  static void ReducedTerms2(const __m128i *R, int16_t *A) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i r0 = R[0], r1 = R[1], r2 = R[2], r3 = R[3], r4 = R[4];
    const __m128i k12 = Pair(29692, -10426), k34 = Pair(6967, -5906);
    // Rows 1, 3, 5, 7 give the odd part, row 0 (<< 15) the even one, with the roundings.
    auto half = [&](__m128i R0, __m128i R12, __m128i R34, __m128i Rounding, __m128i &W0, __m128i &W1) {
      const __m128i odd = _mm_add_epi32(_mm_madd_epi16(R12, k12), _mm_madd_epi16(R34, k34));
      const __m128i even = _mm_add_epi32(_mm_srai_epi32(R0, 1), Rounding);
      W0 = _mm_srai_epi32(_mm_add_epi32(even, odd), 13), W1 = _mm_srai_epi32(_mm_sub_epi32(even, odd), 13);
    };
    __m128i a0, a1, b0, b1;
    half(_mm_unpacklo_epi16(zero, r0), _mm_unpacklo_epi16(r1, r2), _mm_unpacklo_epi16(r3, r4),
         _mm_setr_epi32((1 << 12) + (16 << 13), 1 << 12, 1 << 12, 1 << 12), a0, a1);
    half(_mm_unpackhi_epi16(zero, r0), _mm_unpackhi_epi16(r1, r2), _mm_unpackhi_epi16(r3, r4), _mm_set1_epi32(1 << 12),
         b0, b1);
    const __m128i w0 = _mm_packs_epi32(a0, b0), w1 = _mm_packs_epi32(a1, b1);
    // Along the two rows: the odd part's dot products, summed across, and column 0 << 15.
    const __m128i k = _mm_setr_epi16(0, 29692, -10426, 6967, -5906, 0, 0, 0);
    const __m128i m0 = _mm_madd_epi16(w0, k), m1 = _mm_madd_epi16(w1, k);
    const __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(m0, m1), _mm_unpackhi_epi32(m0, m1));
    const __m128i odd = _mm_add_epi32(t, _mm_unpackhi_epi64(t, t));
    const __m128i even = _mm_srai_epi32(_mm_unpacklo_epi16(zero, _mm_unpacklo_epi16(w0, w1)), 1);
    const __m128i out = _mm_unpacklo_epi32(_mm_add_epi32(even, odd), _mm_sub_epi32(even, odd));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(A), _mm_packs_epi32(_mm_srai_epi32(out, 17), zero));
  }

  static void ReducedTerms4(const __m128i *R, int16_t *A) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i r0 = R[0], r1 = R[1], r2 = R[2], r3 = R[3], r4 = R[4], r5 = R[5], r6 = R[6];
    // Rows 0, 2, 6 (places 0, 2, 5) give the even part, rows 1, 3, 5, 7 (1, 3, 4, 6) the odd one.
    auto half = [](__m128i R0, __m128i R25, __m128i R64, __m128i R31, __m128i Rounding, __m128i *W) {
      const __m128i t0 = _mm_add_epi32(_mm_srai_epi32(R0, 2), Rounding);
      const __m128i t2 = _mm_madd_epi16(R25, Pair(15137, -6270));
      const __m128i t10 = _mm_add_epi32(t0, t2), t12 = _mm_sub_epi32(t0, t2);
      const __m128i o0 =
          _mm_add_epi32(_mm_madd_epi16(R64, Pair(-1730, 11893)), _mm_madd_epi16(R31, Pair(-17799, 8697)));
      const __m128i o2 = _mm_add_epi32(_mm_madd_epi16(R64, Pair(-4176, -4926)), _mm_madd_epi16(R31, Pair(7373, 20995)));
      W[0] = _mm_srai_epi32(_mm_add_epi32(t10, o2), 12), W[1] = _mm_srai_epi32(_mm_add_epi32(t12, o0), 12);
      W[2] = _mm_srai_epi32(_mm_sub_epi32(t12, o0), 12), W[3] = _mm_srai_epi32(_mm_sub_epi32(t10, o2), 12);
    };
    __m128i lo[4], hi[4];
    half(_mm_unpacklo_epi16(zero, r0), _mm_unpacklo_epi16(r2, r5), _mm_unpacklo_epi16(r6, r4),
         _mm_unpacklo_epi16(r3, r1), _mm_setr_epi32((1 << 11) + (16 << 12), 1 << 11, 1 << 11, 1 << 11), lo);
    half(_mm_unpackhi_epi16(zero, r0), _mm_unpackhi_epi16(r2, r5), _mm_unpackhi_epi16(r6, r4),
         _mm_unpackhi_epi16(r3, r1), _mm_set1_epi32(1 << 11), hi);
    // Along each row: the four outputs' dot products (t10 + o2, t12 + o0, t12 - o0, t10 - o2
    // of the columns' places), summed across.
    const __m128i k0 = _mm_setr_epi16(16384, 20995, 15137, 7373, -4926, -6270, -4176, 0),
                  k1 = _mm_setr_epi16(16384, 8697, -15137, -17799, 11893, 6270, -1730, 0),
                  k2 = _mm_setr_epi16(16384, -8697, -15137, 17799, -11893, 6270, 1730, 0),
                  k3 = _mm_setr_epi16(16384, -20995, 15137, -7373, 4926, -6270, 4176, 0);
    __m128i out[4];
    for (int y = 0; y < 4; ++y) {
      const __m128i w = _mm_packs_epi32(lo[y], hi[y]);
      const __m128i m0 = _mm_madd_epi16(w, k0), m1 = _mm_madd_epi16(w, k1), m2 = _mm_madd_epi16(w, k2),
                    m3 = _mm_madd_epi16(w, k3);
      const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(m0, m1), _mm_unpackhi_epi32(m0, m1)),
                    b = _mm_add_epi32(_mm_unpacklo_epi32(m2, m3), _mm_unpackhi_epi32(m2, m3));
      out[y] = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 16);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(A), _mm_packs_epi32(out[0], out[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(A + 8), _mm_packs_epi32(out[2], out[3]));
  }

  // Zeroes the rows of C (16-byte aligned) that the N x N inverse DCT reads (5 or 7 of 8 values)
  // with plain vector stores, which overlap with the decoding around them; the string store the
  // compiler picks for a short fill costs more than a block's codes.
  static void ClearTerms(int16_t *C, int N) {
    const __m128i zero = _mm_setzero_si128();
    auto *q = reinterpret_cast<__m128i *>(C);
    _mm_store_si128(q, zero), _mm_store_si128(q + 1, zero), _mm_store_si128(q + 2, zero);
    _mm_store_si128(q + 3, zero), _mm_store_si128(q + 4, zero);
    if (N == 4) _mm_store_si128(q + 5, zero), _mm_store_si128(q + 6, zero);
  }

  // A failed decode leaves Pos at the code not in its table.
  static bool Failed(uint64_t &Pos, uint64_t At) {
    Pos = At;
    return false;
  }

};

uint16_t Be16(const uint8_t *P) { return uint16_t((P[0] << 8) | P[1]); }

bool ParseQuant(const uint8_t *P, size_t Length, TJpegLayout &L) {
  size_t i = 0;
  while (i < Length) {
    const int pq = P[i] >> 4, tq = P[i] & 15;
    const size_t n = pq ? 128 : 64;
    if (pq > 1 || tq > 3 || i + 1 + n > Length) return false;
    for (int k = 0; k < 64; ++k)
      L.Quant[tq][Natural[k]] = pq ? Be16(P + i + 1 + 2 * k) : P[i + 1 + size_t(k)];
    L.QuantPresent[tq] = true;
    i += 1 + n;
  }
  return true;
}

bool ParseTables(const uint8_t *P, size_t Length, TJpegLayout &L) {
  size_t i = 0;
  while (i < Length) {
    const int tc = P[i] >> 4, th = P[i] & 15;
    if (tc > 1 || th > 3 || i + 17 > Length) return false;
    THuffman h;
    int total = 0;
    for (int l = 1; l <= 16; ++l)
      total += h.Counts[l] = P[i + size_t(l)];
    i += 17;
    if (total > 256 || i + size_t(total) > Length) return false;
    std::memcpy(h.Values, P + i, size_t(total));
    i += size_t(total);
    if (!h.Build(tc == 0)) return false;
    (tc == 0 ? L.Dc : L.Ac)[th] = h;
  }
  return true;
}

// Reads the segments up to the first scan and the scan's data; false when the file is not a
// single interleaved baseline Huffman scan without restart markers.
bool ParseLayout(const uint8_t *Data, size_t Size, TJpegLayout &L) {
  if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8) return false;
  L.Prefix.assign(Data, Data + 2);
  size_t p = 2;
  bool frame = false;
  for (;;) {
    if (p >= Size || Data[p] != 0xFF) return false;
    while (p < Size && Data[p] == 0xFF)
      ++p;
    if (p + 2 >= Size) return false;
    const uint8_t marker = Data[p++];
    const size_t length = Be16(Data + p);
    if (length < 2 || p + length > Size) return false;
    const uint8_t *body = Data + p + 2;
    const size_t bodyLength = length - 2;
    const size_t segment = p - 2; // the segment's first byte, its 0xFF
    p += length;
    bool keep = true;
    if (marker == 0xC0 || marker == 0xC1) {
      if (frame || bodyLength < 6 || body[0] != 8) return false;
      frame = true;
      L.Height = Be16(body + 1);
      L.Width = Be16(body + 3);
      const int n = body[5];
      if ((n != 1 && n != 3) || bodyLength < size_t(6 + 3 * n) || L.Width <= 0 || L.Height <= 0) return false;
      for (int c = 0; c < n; ++c) {
        TComponent comp;
        comp.Id = body[6 + 3 * c];
        comp.H = body[7 + 3 * c] >> 4;
        comp.V = body[7 + 3 * c] & 15;
        L.QuantOf[c] = body[8 + 3 * c];
        if (L.QuantOf[c] > 3) return false;
        if (comp.H < 1 || comp.H > 4 || comp.V < 1 || comp.V > 4) return false;
        L.Components.push_back(comp);
      }
      L.HeightAt = L.Prefix.size() + 5;
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8) || marker == 0xD9) {
      return false; // progressive, lossless or arithmetic coding; no scan
    } else if (marker == 0xC4) {
      if (!ParseTables(body, bodyLength, L)) return false;
    } else if (marker == 0xDB) {
      if (!ParseQuant(body, bodyLength, L)) return false;
    } else if (marker == 0xDD) {
      if (bodyLength < 2 || Be16(body) != 0) return false;
    } else if (marker == 0xDA) {
      if (!frame || bodyLength < 1) return false;
      const int n = body[0];
      if (n != int(L.Components.size()) || bodyLength < size_t(4 + 2 * n)) return false;
      if (body[1 + 2 * n] != 0 || body[2 + 2 * n] != 63 || body[3 + 2 * n] != 0) return false;
      int hMax = 1, vMax = 1;
      for (const TComponent &c : L.Components)
        hMax = std::max(hMax, c.H), vMax = std::max(vMax, c.V);
      for (int s = 0; s < n; ++s) {
        const int id = body[1 + 2 * s], dc = body[2 + 2 * s] >> 4, ac = body[2 + 2 * s] & 15;
        const auto c =
            std::find_if(L.Components.begin(), L.Components.end(), [id](const TComponent &C) { return C.Id == id; });
        if (c == L.Components.end() || dc > 3 || ac > 3 || !L.Dc[dc].Present || !L.Ac[ac].Present) return false;
        L.ScanFrame[s] = int(c - L.Components.begin());
        const int blocks = n == 1 ? 1 : c->H * c->V;
        if (L.BlockCount + blocks > 10) return false;
        for (int b = 0; b < blocks; ++b)
          L.Blocks[L.BlockCount++] = TBlock{&L.Dc[dc], &L.Ac[ac], s};
      }
      L.ScanComponents = n;
      L.McuHeight = n == 1 ? 8 : 8 * vMax;
      const int mcuWidth = n == 1 ? 8 : 8 * hMax;
      L.McusPerRow = (L.Width + mcuWidth - 1) / mcuWidth;
      L.McuRows = (L.Height + L.McuHeight - 1) / L.McuHeight;
      L.Sos.assign(Data + segment, Data + p);
      break;
    } else if ((marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE) {
      keep = false; // metadata and comments
    }
    if (keep) L.Prefix.insert(L.Prefix.end(), Data + segment, Data + p);
  }
  // The entropy-coded data ends at the first 0xFF that is not followed by a stuffed zero,
  // looked for in parts side by side.
  const uint8_t *e = Data + Size;
  const size_t rest = Size - p;
  const int parts = int(std::clamp<size_t>(rest / (64 * 1024), 1, 64));
  std::vector<const uint8_t *> first(size_t(parts), nullptr);
  ParallelRows(0, parts, [&](int P) {
    const uint8_t *q = Data + p + rest * size_t(P) / size_t(parts),
                  *to = Data + p + rest * size_t(P + 1) / size_t(parts);
    while (q < to) {
      const auto *f = static_cast<const uint8_t *>(std::memchr(q, 0xFF, size_t(to - q)));
      if (!f) return;
      if (f + 1 >= e || f[1] != 0) {
        first[size_t(P)] = f;
        return;
      }
      q = f + 2;
    }
  });
  const auto found = std::find_if(first.begin(), first.end(), [](const uint8_t *F) { return F != nullptr; });
  if (found == first.end() || *found + 1 >= e) return false;
  const uint8_t *f = *found, *m = f + 1;
  while (m < e && *m == 0xFF)
    ++m;
  if (m >= e || *m != 0xD9) return false;
  L.End = size_t(m + 1 - Data);
  L.EntropyStart = p;
  L.EntropyEnd = size_t(f - Data);
  return true;
}

// The entropy-coded data without its stuffed zeros, unstuffed in shares on the row pool: every
// 0xFF in it is followed by a zero, which the share holding the zero leaves out.
void Unstuff(const uint8_t *Data, TJpegLayout &L, int Shares) {
  const size_t start = L.EntropyStart, end = L.EntropyEnd;
  std::vector<size_t> from(size_t(Shares) + 1), kept(size_t(Shares) + 1, 0);
  for (int s = 0; s <= Shares; ++s)
    from[size_t(s)] = start + (end - start) * size_t(s) / size_t(Shares);
  auto each = [&](size_t S, auto &&Take) {
    size_t i = from[S];
    if (i > start && Data[i - 1] == 0xFF) ++i;
    while (i < from[S + 1]) {
      const auto *f = static_cast<const uint8_t *>(std::memchr(Data + i, 0xFF, from[S + 1] - i));
      const size_t stop = f ? size_t(f - Data) + 1 : from[S + 1];
      Take(i, stop);
      i = stop + 1; // past the stuffed zero
    }
  };
  ParallelRows(0, Shares, [&](int S) {
    size_t n = 0;
    each(size_t(S), [&](size_t A, size_t B) { n += B - A; });
    kept[size_t(S) + 1] = n;
  });
  for (int s = 0; s < Shares; ++s)
    kept[size_t(s) + 1] += kept[size_t(s)];
  L.Bits.Reset(kept[size_t(Shares)] + Padding);
  ParallelRows(0, Shares, [&](int S) {
    uint8_t *out = L.Bits.get() + kept[size_t(S)];
    each(size_t(S), [&](size_t A, size_t B) { out = std::copy(Data + A, Data + B, out); });
  });
  std::fill_n(L.Bits.get() + kept[size_t(Shares)], Padding, uint8_t(0));
  L.DataBits = uint64_t(kept[size_t(Shares)]) * 8;
}

// Records of MCUs one after another, in memory that grows as they come.
class TRecords {
public:
  TRecords() = default;
  TRecords(const TRecords &) = delete;
  TRecords &operator=(const TRecords &) = delete;
  ~TRecords() { TBlockPool<int16_t>::Instance().Give(std::move(FData), FCapacity); }

  // Room for one more record of N values.
  int16_t *Next(size_t N) {
    if (FUsed + N > FCapacity) {
      size_t capacity = std::max(FCapacity * 2, FUsed + N + 1024);
      std::unique_ptr<int16_t[]> grown = TBlockPool<int16_t>::Instance().Take(capacity);
      std::copy(FData.get(), FData.get() + FUsed, grown.get());
      TBlockPool<int16_t>::Instance().Give(std::move(FData), FCapacity);
      FData = std::move(grown);
      FCapacity = capacity;
    }
    return FData.get() + FUsed;
  }
  // Keeps the record Next gave.
  void Keep(size_t N) { FUsed += N; }
  size_t Used() const { return FUsed; }
  void Reserve(size_t N) {
    if (N > FCapacity) Next(N - FUsed);
  }
  const int16_t *Data() const { return FData.get(); }
  int16_t *Data() { return FData.get(); }

private:
  std::unique_ptr<int16_t[]> FData;
  size_t FUsed = 0, FCapacity = 0;
};

struct TShare;

// A share's decoding with records, an MCU at a time: Begin sets the next MCU's record up, its
// codes are decoded from Pos into Record and Values(), and End keeps it or notes the failure.
// An MCU's terms are taken behind the next MCU's codes, when the stores of its values have long
// left for memory and the vector loads of them do not wait.
struct TKeptDecoding {
  TKeptDecoding(const TJpegLayout &L, TShare &S);
  bool More() const;
  void Begin();
  void End(bool Ok);
  // The share's remaining MCUs one by one, their last terms, and the share's end.
  void Finish();
  int16_t (*Values())[64] { return C[Current]; }

  const TJpegLayout &L;
  TShare &S;
  const size_t N;
  uint64_t Pos;
  int32_t Dc[4] = {};
  int16_t *Record = nullptr;

private:
  TMark FMark{};
  alignas(16) int16_t C[2][10][64];
  int Current = 0;
  size_t FPending = SIZE_MAX; // the record whose terms are still to be taken
};

// One share's speculative decoding.
struct TShare {
  uint64_t Start = 0, Stop = 0;
  std::vector<TMark> Marks;  // MCU starts before Stop
  std::vector<uint64_t> Bad; // MCU starts whose decoding failed
  // For a decode at 1/8 or 2/8: the records of the MCUs of Marks and of Extra, one after another.
  TRecords Records, ExtraRecords;
  uint64_t Pos = 0; // the first MCU start at or behind Stop
  int32_t Dc[4] = {};
  // Decoding on into the next share: the MCU starts passed there and where one of the next
  // share's MCU starts was met, with the sums there.
  std::vector<TMark> Extra;
  bool Met = false;
  size_t MetAt = 0;
  int32_t MetDc[4] = {};

  void DecodeShare(const TJpegLayout &L) {
    uint64_t pos = Start;
    int32_t dc[4] = {};
    if (L.RecordSize) {
      TKeptDecoding(L, *this).Finish();
      return;
    }
    while (pos < Stop && !L.Cancelled()) {
      TMark m{pos, {dc[0], dc[1], dc[2], dc[3]}};
      if (L.DecodeMcu(pos, dc)) {
        Marks.push_back(m);
      } else {
        // A wrong start: try again behind the code that failed, so that damaged data costs no
        // more than one pass.
        Bad.push_back(m.Pos);
        pos = std::max(pos, m.Pos) + 1;
      }
    }
    Pos = pos;
    std::copy(dc, dc + 4, Dc);
  }

  // Decodes this share and Other as DecodeShare does, MCUs of the two in step while both have
  // them (TJpegLayout::DecodeKeptPair), where the decode keeps records.
  void DecodeShareWith(const TJpegLayout &L, TShare &Other) {
    if (!L.RecordSize) {
      DecodeShare(L);
      Other.DecodeShare(L);
      return;
    }
    TKeptDecoding a(L, *this), b(L, Other);
    while (a.More() && b.More()) {
      a.Begin();
      b.Begin();
      TJpegLayout::TKeptMcu ma{a.Pos, a.Dc, a.Record, a.Values(), true}, mb{b.Pos, b.Dc, b.Record, b.Values(), true};
      TJpegLayout::DecodePair(L, ma, mb);
      a.Pos = ma.Pos, b.Pos = mb.Pos;
      a.End(ma.Ok);
      b.End(mb.Ok);
    }
    a.Finish();
    b.Finish();
  }

  void MeetNext(const TJpegLayout &L, const TShare &Next) {
    uint64_t pos = Pos;
    int32_t dc[4];
    std::copy(Dc, Dc + 4, dc);
    size_t j = 0;
    while (!L.Cancelled()) {
      while (j < Next.Marks.size() && Next.Marks[j].Pos < pos)
        ++j;
      if (j == Next.Marks.size()) return;
      if (Next.Marks[j].Pos == pos) {
        Met = true;
        MetAt = j;
        std::copy(dc, dc + 4, MetDc);
        return;
      }
      Extra.push_back(TMark{pos, {dc[0], dc[1], dc[2], dc[3]}});
      const size_t n = size_t(L.RecordSize);
      if (!L.DecodeMcu(pos, dc, n ? ExtraRecords.Next(n) : nullptr)) return;
      ExtraRecords.Keep(n);
    }
  }
};

TKeptDecoding::TKeptDecoding(const TJpegLayout &Layout, TShare &Share)
    : L(Layout), S(Share), N(size_t(Layout.RecordSize)), Pos(Share.Start) {}

bool TKeptDecoding::More() const { return Pos < S.Stop && !L.Cancelled(); }

void TKeptDecoding::Begin() {
  FMark = TMark{Pos, {Dc[0], Dc[1], Dc[2], Dc[3]}};
  Record = S.Records.Next(N);
}

void TKeptDecoding::End(bool Ok) {
  if (!Ok) {
    // A wrong start: try again behind the code that failed (see TShare::DecodeShare).
    S.Bad.push_back(FMark.Pos);
    Pos = std::max(Pos, FMark.Pos) + 1;
    return;
  }
  if (FPending != SIZE_MAX) L.TakeTerms(C[Current ^ 1], S.Records.Data() + FPending);
  FPending = S.Records.Used();
  Current ^= 1;
  S.Records.Keep(N);
  S.Marks.push_back(FMark);
}

void TKeptDecoding::Finish() {
  while (More()) {
    Begin();
    End(L.DecodeKeptCodes(Pos, Dc, Record, Values()));
  }
  if (FPending != SIZE_MAX) L.TakeTerms(C[Current ^ 1], S.Records.Data() + FPending);
  FPending = SIZE_MAX;
  S.Pos = Pos;
  std::copy(Dc, Dc + 4, S.Dc);
}

// The first MCU of every MCU row with its DC predictors (absolute), from the shares'
// decodings, and the end of the last MCU in EndPos. false when the shares did not meet or
// the data is damaged. With records, Runs gets the runs of MCUs whose records lie one after
// another, in order.
struct TRecordRun {
  size_t First;           // the run's first MCU
  const int16_t *Records; // its record
  int32_t Base[4];        // the DC sums that make the run's predictors absolute
};
bool JoinShares(const TJpegLayout &L, const std::vector<TShare> &W, std::vector<TMark> &Rows, uint64_t &EndPos,
                std::vector<TRecordRun> *Runs = nullptr) {
  const size_t perRow = size_t(L.McusPerRow), expected = perRow * size_t(L.McuRows);
  Rows.clear();
  Rows.reserve(size_t(L.McuRows));
  int32_t base[4] = {};
  size_t count = 0; // MCUs so far
  EndPos = UINT64_MAX;
  // Where each share's decoding is the true one; shares not reached decode nothing of the picture.
  std::vector<uint64_t> validFrom(W.size(), UINT64_MAX);
  validFrom[0] = 0;
  const size_t n = size_t(L.RecordSize);
  if (Runs) Runs->clear();
  uint64_t last = 0; // the start of the last MCU
  // The picture's next MCUs from Marks, as many as it still has.
  auto add = [&](const TMark *Marks, size_t Count, const int16_t *Records) {
    Count = std::min(Count, expected - count);
    if (!Count) return;
    for (size_t i = (perRow - count % perRow) % perRow; i < Count; i += perRow) {
      const TMark &m = Marks[i];
      Rows.push_back(TMark{m.Pos, {m.Dc[0] + base[0], m.Dc[1] + base[1], m.Dc[2] + base[2], m.Dc[3] + base[3]}});
    }
    if (Runs) Runs->push_back(TRecordRun{count, Records, {base[0], base[1], base[2], base[3]}});
    last = Marks[Count - 1].Pos;
    count += Count;
  };
  for (size_t t = 0; t < W.size() && count < expected; ++t) {
    size_t from = 0;
    if (t > 0) {
      if (!W[t - 1].Met) return false;
      from = W[t - 1].MetAt;
      for (int c = 0; c < 4; ++c)
        base[c] += W[t - 1].MetDc[c] - W[t].Marks[from].Dc[c];
      validFrom[t] = W[t].Marks[from].Pos;
    }
    if (from < W[t].Marks.size())
      add(W[t].Marks.data() + from, W[t].Marks.size() - from, n ? W[t].Records.Data() + from * n : nullptr);
    if (t + 1 < W.size() && !W[t].Extra.empty())
      add(W[t].Extra.data(), W[t].Extra.size(), n ? W[t].ExtraRecords.Data() : nullptr);
  }
  if (count < expected) return false;
  // The picture ends behind its last MCU, decoded once more: the next MCU start found may lie
  // behind codes that failed to decode past the end.
  int32_t dc[4] = {};
  EndPos = last;
  if (!L.DecodeMcu(EndPos, dc) || EndPos > L.DataBits) return false;
  // A whole byte of data behind the last MCU: damaged data that ended the picture early, which
  // libjpeg reports as extraneous bytes unless its bit buffer had read them ahead. One decode
  // then tells which.
  if (L.DataBits - EndPos >= 8) return false;
  // A code not in its table within the picture's MCUs: damaged data.
  for (size_t t = 0; t < W.size(); ++t)
    for (const uint64_t b : W[t].Bad)
      if (b >= validFrom[t] && b < EndPos) return false;
  return true;
}

// Writes bits with byte stuffing.
class TBitWriter {
public:
  // Out has room for every byte written, with its stuffing.
  explicit TBitWriter(uint8_t *Out) : FOut(Out) {}
  void Put(uint32_t Bits, int Count) {
    if (Count == 0) return;
    FAcc = (FAcc << Count) | (Count == 32 ? Bits : Bits & ((uint32_t(1) << Count) - 1));
    FCount += Count;
    while (FCount >= 8) {
      FCount -= 8;
      const uint8_t b = uint8_t(FAcc >> FCount);
      *FOut++ = b;
      if (b == 0xFF) *FOut++ = 0;
    }
  }
  // Pads the last byte with one bits.
  void Flush() {
    if (FCount) Put((uint32_t(1) << (8 - FCount)) - 1, 8 - FCount);
  }
  uint8_t *End() const { return FOut; }

private:
  uint8_t *FOut;
  uint64_t FAcc = 0;
  int FCount = 0;
};

int Category(int32_t V) {
  uint64_t m = uint64_t(V < 0 ? -int64_t(V) : int64_t(V));
  int c = 0;
  for (; m; m >>= 1)
    ++c;
  return c;
}

// One MCU row whose blocks are flat and whose DC differences add up to Dc for each component,
// so that the data behind it decodes with the predictors it has in the whole file.
bool WritePredictorRow(const TJpegLayout &L, const int32_t *Dc, TBitWriter &Out) {
  int32_t left[4];
  std::copy(Dc, Dc + 4, left);
  for (int m = 0; m < L.McusPerRow; ++m)
    for (int b = 0; b < L.BlockCount; ++b) {
      const TBlock &block = L.Blocks[b];
      int32_t &r = left[block.Comp];
      int c = std::min(Category(r), 15);
      while (c > 0 && !block.Dc->Length[c])
        --c;
      if (c == 0 && r != 0) return false;
      const int32_t limit = (int32_t(1) << c) - 1;
      const int32_t v = std::clamp(r, -limit, limit);
      if (!block.Dc->Length[c] || !block.Ac->Length[0]) return false;
      Out.Put(block.Dc->Code[c], block.Dc->Length[c]);
      if (c) Out.Put(uint32_t(v > 0 ? v : v + limit), c);
      Out.Put(block.Ac->Code[0], block.Ac->Length[0]);
      r -= v;
    }
  return left[0] == 0 && left[1] == 0 && left[2] == 0 && left[3] == 0;
}

void CopyBits(const TJpegLayout &L, uint64_t From, uint64_t To, TBitWriter &Out) {
  for (; From + 32 <= To; From += 32)
    Out.Put(L.Peek(From), 32);
  if (From < To) Out.Put(L.Peek(From) >> (32 - int(To - From)), int(To - From));
}

struct TStripError {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

[[noreturn]] void StripErrorExit(j_common_ptr Info) {
  std::longjmp(reinterpret_cast<TStripError *>(Info->err)->Jump, 1);
}
// Any warning means the strip did not decode as the whole file would.
void StripMessage(j_common_ptr Info, int Level) {
  if (Level < 0) std::longjmp(reinterpret_cast<TStripError *>(Info->err)->Jump, 1);
}

struct TStripDecode {
  jpeg_decompress_struct Info;
  TStripError Error;
  const uint8_t *Stream = nullptr;
  size_t Size = 0;
  int Scale = 8, Width = 0;
  int Rows = 0;                     // output rows of the strip's stream
  int FirstKept = 0, KeptCount = 0; // its rows that belong to the picture
  uint8_t *Out = nullptr;           // where the first kept row goes
  uint8_t *Scratch = nullptr;       // a row for the others
  bool *Context = nullptr;          // when set, gets whether the decode upsamples vertically; nothing is decoded
  // With Context: each component's inverse DCT size and the picture's colour space.
  int ScaledSizes[4] = {};
  int ColorSpace = 0;
};

// libjpeg on one strip's stream, or only the question of Context; no C++ object lives here,
// so the error jump skips nothing.
bool GuardedStripDecode(TStripDecode *D) {
  if (setjmp(D->Error.Jump)) return false;
  j_decompress_ptr I = &D->Info;
  jpeg_mem_src(I, D->Stream, static_cast<unsigned long>(D->Size));
  if (jpeg_read_header(I, TRUE) != JPEG_HEADER_OK) return false;
  I->scale_num = unsigned(D->Scale);
  I->scale_denom = 8;
  I->out_color_space = JCS_EXT_BGRA;
  if (D->Context) {
    jpeg_calc_output_dimensions(I);
    *D->Context = false;
    D->ColorSpace = int(I->jpeg_color_space);
    for (int c = 0; c < I->num_components; ++c) {
      const jpeg_component_info &comp = I->comp_info[c];
      if (c < 4) D->ScaledSizes[c] = comp.DCT_scaled_size;
      if (comp.v_samp_factor * comp.DCT_scaled_size != I->max_v_samp_factor * I->min_DCT_scaled_size)
        *D->Context = true;
    }
    return true;
  }
  jpeg_start_decompress(I);
  if (int(I->output_width) != D->Width || int(I->output_height) != D->Rows) return false;
  const size_t stride = size_t(D->Width) * 4;
  constexpr int Batch = 16;
  while (I->output_scanline < I->output_height) {
    JSAMPROW rows[Batch];
    const int first = int(I->output_scanline), want = std::min(Batch, int(I->output_height) - first);
    for (int k = 0; k < want; ++k) {
      const int kept = first + k - D->FirstKept;
      rows[k] = kept >= 0 && kept < D->KeptCount ? D->Out + size_t(kept) * stride : D->Scratch;
    }
    if (jpeg_read_scanlines(I, rows, JDIMENSION(want)) == 0) return false;
  }
  jpeg_finish_decompress(I);
  return true;
}

bool RunStripDecode(TStripDecode &D) {
  std::memset(&D.Info, 0, sizeof D.Info);
  D.Info.err = jpeg_std_error(&D.Error.Pub);
  D.Error.Pub.error_exit = StripErrorExit;
  D.Error.Pub.emit_message = StripMessage;
  jpeg_create_decompress(&D.Info);
  const bool ok = GuardedStripDecode(&D);
  jpeg_destroy_decompress(&D.Info);
  return ok;
}

bool DecodeStrip(const uint8_t *Stream, size_t Size, int Scale, int Width, int Rows, int FirstKept, int KeptCount,
                 uint8_t *Out) {
  std::vector<uint8_t> scratch(size_t(Width) * 4);
  TStripDecode d;
  d.Stream = Stream;
  d.Size = Size;
  d.Scale = Scale;
  d.Width = Width;
  d.Rows = Rows;
  d.FirstKept = FirstKept;
  d.KeptCount = KeptCount;
  d.Out = Out;
  d.Scratch = scratch.data();
  return RunStripDecode(d);
}

// Whether a decode of the file at Scale / 8 upsamples some component vertically: its rows then
// read the rows above and below, and a strip carries one MCU row of context on either side.
// Sizes gets each component's inverse DCT size and ColorSpace the picture's.
bool VerticalContext(const uint8_t *Data, size_t Size, int Scale, bool &Context, int *Sizes, int &ColorSpace) {
  TStripDecode d;
  d.Stream = Data;
  d.Size = Size;
  d.Scale = Scale;
  d.Context = &Context;
  if (!RunStripDecode(d)) return false;
  std::copy(d.ScaledSizes, d.ScaledSizes + 4, Sizes);
  ColorSpace = d.ColorSpace;
  return true;
}

// What the pixels made from MCU records share: a block's samples from its record, and
// libjpeg's colour conversion.
class TRecordPixels {
protected:
  // Whether records make the pixels of L's scan in ColorSpace (grey, or YCbCr in one scan);
  // HMax and VMax get the largest sampling factors.
  static bool Suits(const TJpegLayout &L, int ColorSpace, int &HMax, int &VMax) {
    if (!(ColorSpace == JCS_GRAYSCALE && L.ScanComponents == 1) && !(ColorSpace == JCS_YCbCr && L.ScanComponents == 3))
      return false;
    HMax = VMax = 1;
    for (const TComponent &c : L.Components)
      HMax = std::max(HMax, c.H), VMax = std::max(VMax, c.V);
    return true;
  }

  // What each plan keeps of a plane: its sampling (1 x 1 for grey), its inverse DCT's size, its
  // first block in the MCU, its place in the scan and its DC quantizer.
  struct TPlaneBase {
    int H = 1, V = 1, Size = 1, First = 0, Comp = 0;
    int32_t Q0 = 0;
  };
  // Sets P up for the scan's component S, whose blocks start at block At; false when its
  // quantizer is missing.
  static bool SetPlane(const TJpegLayout &L, const int *Sizes, bool Grey, int S, int At, TPlaneBase &P) {
    const int f = L.ScanFrame[S];
    const TComponent &c = L.Components[size_t(f)];
    if (!L.QuantPresent[L.QuantOf[f]]) return false;
    P.H = Grey ? 1 : c.H, P.V = Grey ? 1 : c.V;
    P.Size = Sizes[f];
    P.First = At;
    P.Comp = S;
    P.Q0 = L.Quant[L.QuantOf[f]][0];
    return true;
  }

  void PrepareColour() {
    for (int i = 0; i < 256; ++i) {
      constexpr int32_t half = 1 << 15;
      const int32_t x = i - 128;
      FCrR[i] = (91881 * x + half) >> 16;
      FCbB[i] = (116130 * x + half) >> 16;
      FCrG[i] = -46802 * x;
      FCbG[i] = -22554 * x + half;
    }
    for (int i = 0; i < 1024; ++i)
      FClamp[i] = Clamp(i - 384);
  }

  // libjpeg's colour conversion of one pixel, with alpha 255.
  void ToBgra(int Y, int Cb, int Cr, uint8_t *Out) const {
    const uint8_t *clamp = FClamp + 384;
    Out[0] = clamp[Y + FCbB[Cb]];
    Out[1] = clamp[Y + ((FCbG[Cb] + FCrG[Cr]) >> 16)];
    Out[2] = clamp[Y + FCrR[Cr]];
    Out[3] = 255;
  }

  // A block's DC coefficient as libjpeg keeps it (16 bits), times its quantizer.
  static int64_t Dequantized(const int16_t *Record, const int32_t *Base, int Comp, int32_t Q0, int Block) {
    return int64_t(int16_t(Record[Block] + Base[Comp]) * int16_t(Q0));
  }
  // The 1 x 1 inverse DCT's sample of a dequantized DC value.
  static uint8_t DcSample(int64_t Dq) { return Limit((Dq + 4) >> 3); }
  // A reduced inverse DCT's sample of a dequantized DC value with its term from ReducedTerms;
  // Ok is cleared where libjpeg's vector code could give another: a DC value beyond the room
  // ReducedTerms left, or a sample beyond the range where its limit and the plain code's agree.
  static uint8_t TermSample(int64_t Dq, int32_t Term, bool &Ok) {
    const int64_t v = (Dq + Term) >> 3;
    Ok = Ok && Dq >= -4095 && Dq <= 4095 && v >= -512 && v <= 511;
    return Limit(v);
  }

  static uint8_t Clamp(int32_t V) { return uint8_t(std::clamp(V, 0, 255)); }
  // libjpeg's limit after the inverse DCT: the value's low 10 bits, signed, centred.
  static uint8_t Limit(int64_t V) {
    const int32_t t = int32_t(V & 1023);
    return Clamp(((t ^ 512) - 512) + 128);
  }

  // MCU I's record, Run moved on to the run holding it (I at or after Run's first); nullptr
  // when a term of the MCU did not fit its record.
  static const int16_t *RecordOf(const TJpegLayout &L, const std::vector<TRecordRun> &Runs,
                                 std::vector<TRecordRun>::const_iterator &Run, size_t I) {
    while (Run + 1 != Runs.end() && Run[1].First <= I)
      ++Run;
    const int16_t *record = Run->Records + (I - Run->First) * size_t(L.RecordSize);
    return record[L.RecordSize - 1] ? nullptr : record;
  }

  // The run of records holding MCU I, from Run on.
  static std::vector<TRecordRun>::const_iterator RunOf(const std::vector<TRecordRun> &Runs, size_t I) {
    return std::upper_bound(Runs.begin(), Runs.end(), I, [](size_t At, const TRecordRun &Run) { return At < Run.First; }) -
           1;
  }

private:
  // libjpeg's tables (their values fit in 32 bits), and a sample from 384 more than its value.
  int32_t FCrR[256], FCbB[256], FCrG[256], FCbG[256];
  uint8_t FClamp[1024];
};

// A decode at 1/8 made from the MCU records: every block gives one sample from its DC value,
// or 2 x 2 from its terms, which are repeated over the pixels they cover as libjpeg's
// upsampling does at this scale, then turned into blue, green, red, alpha as libjpeg's
// colour conversion does.
class TEighthPlan : TRecordPixels {
public:
  // false when the layout is one this does not make (libjpeg then decodes the strips).
  bool Prepare(TJpegLayout &L, const int *Sizes, int ColorSpace) {
    FGrey = ColorSpace == JCS_GRAYSCALE;
    int hMax, vMax;
    if (!Suits(L, ColorSpace, hMax, vMax)) return false;
    FMcuW = FGrey ? 1 : hMax, FMcuH = FGrey ? 1 : vMax;
    int at = 0, terms = 0;
    for (int s = 0; s < L.ScanComponents; ++s) {
      const int f = L.ScanFrame[s];
      TPlane &p = FPlanes[f];
      if (!SetPlane(L, Sizes, FGrey, s, at, p) || (p.Size != 1 && p.Size != 2)) return false;
      if (FMcuW % (p.H * p.Size) || FMcuH % (p.V * p.Size)) return false;
      p.FX = FMcuW / (p.H * p.Size), p.FY = FMcuH / (p.V * p.Size);
      if (p.Size == 2)
        for (int b = 0; b < p.H * p.V; ++b)
          SetTerms(L.Blocks[at + b], 2, L.Quant[L.QuantOf[f]], L.BlockCount + 4 * terms++);
      at += p.H * p.V;
    }
    if (at != L.BlockCount) return false;
    L.RecordSize = L.BlockCount + 4 * terms + 1;
    auto plane = [&](int F, int H, int Size) {
      const TPlane &p = FPlanes[F];
      return p.H == H && p.V == H && p.Size == Size && p.FX == 1 && p.FY == 1;
    };
    F420 = !FGrey && FMcuW == 2 && FMcuH == 2 && plane(0, 2, 1) && plane(1, 1, 2) && plane(2, 1, 2);
    PrepareColour();
    return true;
  }

  // MCU row R of Mcus into Pixels (Width x Height, blue, green, red, alpha); false when a term
  // of the row did not fit its record or a sample could differ from libjpeg's.
  bool Row(const TJpegLayout &L, const std::vector<TRecordRun> &Runs, int R, uint8_t *Pixels, int Width,
           int Height) const {
    const int y0 = R * FMcuH, h = std::min(y0 + FMcuH, Height) - y0;
    // Each plane's samples over the MCU's pixels, row by row.
    uint8_t samples[3][16];
    const int planes = FGrey ? 1 : 3;
    const size_t first = size_t(R) * size_t(L.McusPerRow);
    auto run = RunOf(Runs, first);
    bool ok = true;
    for (int m = 0; m < L.McusPerRow; ++m) {
      const size_t i = first + size_t(m);
      const int16_t *record = RecordOf(L, Runs, run, i);
      if (!record) return false;
      const int x0 = m * FMcuW, w = std::min(x0 + FMcuW, Width) - x0;
      if (F420 && w == 2 && h == 2) {
        uint8_t *out = Pixels + (size_t(y0) * size_t(Width) + size_t(x0)) * 4;
        Pixels420(L, record, run->Base, out, out + size_t(Width) * 4, ok);
        continue;
      }
      for (int f = 0; f < planes; ++f)
        Samples(L, FPlanes[f], record, run->Base, samples[f], ok);
      for (int y = 0; y < h; ++y) {
        uint8_t *out = Pixels + (size_t(y0 + y) * size_t(Width) + size_t(x0)) * 4;
        for (int x = 0; x < w; ++x, out += 4) {
          const int i = y * FMcuW + x;
          if (FGrey) {
            out[0] = out[1] = out[2] = samples[0][i];
            out[3] = 255;
          } else {
            ToBgra(samples[0][i], samples[1][i], samples[2][i], out);
          }
        }
      }
    }
    return ok;
  }

private:
  struct TPlane : TPlaneBase {
    int FX = 1, FY = 1;
  };

  // The common layout, colour with chroma halved both ways, written out: the 2 x 2 pixels of
  // one MCU, each from its own luma block and the chroma blocks' 2 x 2 terms, into the rows
  // Top and Bottom.
  void Pixels420(const TJpegLayout &L, const int16_t *Record, const int32_t *Base, uint8_t *Top, uint8_t *Bottom,
                 bool &Ok) const {
    const TPlane &py = FPlanes[0], &pb = FPlanes[1], &pr = FPlanes[2];
    const int16_t *cbTerms = Record + L.Blocks[pb.First].TermsAt, *crTerms = Record + L.Blocks[pr.First].TermsAt;
    const int64_t cbq = Dequantized(Record, Base, pb, pb.First), crq = Dequantized(Record, Base, pr, pr.First);
    for (int i = 0; i < 4; ++i)
      ToBgra(DcSample(Dequantized(Record, Base, py, py.First + i)), TermSample(cbq, cbTerms[i], Ok),
             TermSample(crq, crTerms[i], Ok), (i < 2 ? Top : Bottom) + (i % 2) * 4);
  }

  static int64_t Dequantized(const int16_t *Record, const int32_t *Base, const TPlane &P, int Block) {
    return TRecordPixels::Dequantized(Record, Base, P.Comp, P.Q0, Block);
  }

  // Plane P's samples of an MCU, each repeated over the FX x FY pixels it covers, into Out
  // (rows of FMcuW).
  void Samples(const TJpegLayout &L, const TPlane &P, const int16_t *Record, const int32_t *Base, uint8_t *Out,
               bool &Ok) const {
    auto fill = [&](int X, int Y, uint8_t V) {
      if (P.FX == 1 && P.FY == 1) {
        Out[Y * FMcuW + X] = V;
        return;
      }
      for (int y = 0; y < P.FY; ++y)
        std::fill_n(Out + (Y + y) * FMcuW + X, P.FX, V);
    };
    for (int by = 0; by < P.V; ++by)
      for (int bx = 0; bx < P.H; ++bx) {
        const int block = P.First + by * P.H + bx;
        const int64_t dq = Dequantized(Record, Base, P, block);
        if (P.Size == 1) {
          fill(bx * P.FX, by * P.FY, DcSample(dq));
          continue;
        }
        const int16_t *terms = Record + L.Blocks[block].TermsAt;
        for (int i = 0; i < 4; ++i)
          fill((bx * 2 + i % 2) * P.FX, (by * 2 + i / 2) * P.FY, TermSample(dq, terms[i], Ok));
      }
  }

  bool FGrey = false, F420 = false;
  int FMcuW = 1, FMcuH = 1;
  TPlane FPlanes[3];
};

// A decode at 2/8 made from the MCU records: every block gives 2 x 2 or 4 x 4 samples from its
// reduced inverse DCT, a plane of half the pixels' width is widened as libjpeg's fancy
// upsampling does (a triangle filter along the row), and the pixels are turned into blue,
// green, red, alpha as libjpeg's colour conversion does. Planes that libjpeg upsamples
// vertically or more than twice are not made here.
class TQuarterPlan : TRecordPixels {
public:
  // false when the layout is one this does not make (libjpeg then decodes the strips).
  bool Prepare(TJpegLayout &L, const int *Sizes, int ColorSpace) {
    FGrey = ColorSpace == JCS_GRAYSCALE;
    int hMax, vMax;
    if (!Suits(L, ColorSpace, hMax, vMax)) return false;
    FMcuW = FGrey ? 2 : 2 * hMax, FMcuH = FGrey ? 2 : 2 * vMax;
    int at = 0, terms = 0;
    for (int s = 0; s < L.ScanComponents; ++s) {
      const int f = L.ScanFrame[s];
      const TComponent &c = L.Components[size_t(f)];
      TPlane &p = FPlanes[f];
      if (!SetPlane(L, Sizes, FGrey, s, at, p) || (p.Size != 2 && p.Size != 4)) return false;
      if (p.V * p.Size != FMcuH) return false;
      p.UpX = FMcuW / (p.H * p.Size);
      if ((p.UpX != 1 && p.UpX != 2) || p.UpX * p.H * p.Size != FMcuW) return false;
      // libjpeg's width of the plane, whose last sample the upsampling repeats.
      p.Width = int((int64_t(L.Width) * c.H * p.Size + hMax * 8 - 1) / (hMax * 8));
      p.Fancy = p.UpX == 2 && p.Width > 2;
      p.RowLength = L.McusPerRow * p.H * p.Size;
      for (int b = 0; b < p.H * p.V; ++b) {
        SetTerms(L.Blocks[at + b], p.Size, L.Quant[L.QuantOf[f]], L.BlockCount + terms);
        terms += p.Size * p.Size;
      }
      at += p.H * p.V;
    }
    if (at != L.BlockCount) return false;
    L.RecordSize = L.BlockCount + terms + 1;
    auto plane = [&](int F, int H, int Size) {
      const TPlane &p = FPlanes[F];
      return p.H == H && p.V == H && p.Size == Size && p.UpX == 1;
    };
    // Row420 reads the record's DC values and terms in the scan's usual order: luma, Cb, Cr.
    F420 = !FGrey && FMcuW == 4 && FMcuH == 4 && plane(0, 2, 2) && plane(1, 1, 4) && plane(2, 1, 4) &&
           FPlanes[0].First == 0 && FPlanes[1].First == 4 && FPlanes[2].First == 5;
    if (F420) {
      const int16_t y = int16_t(FPlanes[0].Q0), cb = int16_t(FPlanes[1].Q0), cr = int16_t(FPlanes[2].Q0);
      FQ0 = _mm_setr_epi16(y, y, y, y, cb, cr, 0, 0);
      for (int f = 0; f < 3; ++f)
        FTerms[f] = L.Blocks[FPlanes[f].First].TermsAt;
    }
    PrepareColour();
    for (int i = 0; i < 1024; ++i)
      FRange[i] = Clamp(i - 512 + 128);
    return true;
  }

  // MCU row R of Mcus into Pixels (Width x Height, blue, green, red, alpha); false when a term
  // of the row did not fit its record or a sample could differ from libjpeg's.
  bool Row(const TJpegLayout &L, const std::vector<TRecordRun> &Runs, int R, uint8_t *Pixels, int Width,
           int Height) const {
    const int y0 = R * FMcuH, h = std::min(y0 + FMcuH, Height) - y0;
    if (F420) return Row420(L, Runs, R, Pixels, Width, h);
    const int planes = FGrey ? 1 : 3;
    // Each plane's samples of the MCU row, h rows, then a row widened to the pixels.
    std::vector<uint8_t> buffer;
    uint8_t *rows[3], *wide[3];
    size_t size = 0;
    for (int f = 0; f < planes; ++f)
      size += size_t(FPlanes[f].RowLength) * size_t(h + 2);
    buffer.resize(size);
    size = 0;
    for (int f = 0; f < planes; ++f) {
      rows[f] = buffer.data() + size;
      wide[f] = rows[f] + size_t(FPlanes[f].RowLength) * size_t(h);
      size += size_t(FPlanes[f].RowLength) * size_t(h + 2);
    }
    const size_t first = size_t(R) * size_t(L.McusPerRow);
    auto run = RunOf(Runs, first);
    // Set by a sample that libjpeg's vector code could make otherwise (see TermSample).
    uint32_t bad = 0;
    for (int m = 0; m < L.McusPerRow; ++m) {
      const size_t i = first + size_t(m);
      const int16_t *record = RecordOf(L, Runs, run, i);
      if (!record) return false;
      for (int f = 0; f < planes; ++f) {
        const TPlane &p = FPlanes[f];
        const int n = p.Size;
        for (int by = 0; by < p.V; ++by) {
          const int count = std::min(n, h - by * n); // the block's rows inside the picture
          for (int bx = 0; bx < p.H && count > 0; ++bx) {
            const int block = p.First + by * p.H + bx;
            const int32_t dq = int32_t(Dequantized(record, run->Base, p.Comp, p.Q0, block));
            const int16_t *terms = record + L.Blocks[block].TermsAt;
            uint8_t *out = rows[f] + size_t(by * n) * size_t(p.RowLength) + size_t((m * p.H + bx) * n);
            bad |= uint32_t(dq + 4095) > 8190u;
            for (int y = 0; y < count; ++y, out += p.RowLength, terms += n)
              for (int x = 0; x < n; ++x) {
                const int32_t v = (dq + terms[x]) >> 3;
                bad |= uint32_t(v + 512) > 1023u;
                out[x] = FRange[(v + 512) & 1023];
              }
          }
        }
      }
    }
    for (int y = 0; y < h; ++y) {
      const uint8_t *in[3];
      for (int f = 0; f < planes; ++f) {
        const TPlane &p = FPlanes[f];
        in[f] = rows[f] + size_t(y) * size_t(p.RowLength);
        if (p.UpX == 2) {
          Widen(p, in[f], wide[f]);
          in[f] = wide[f];
        }
      }
      uint8_t *out = Pixels + size_t(y0 + y) * size_t(Width) * 4;
      if (FGrey) {
        for (int x = 0; x < Width; ++x, out += 4)
          out[0] = out[1] = out[2] = in[0][x], out[3] = 255;
      } else {
        for (int x = 0; x < Width; ++x, out += 4)
          ToBgra(in[0][x], in[1][x], in[2][x], out);
      }
    }
    return !bad;
  }

private:
  struct TPlane : TPlaneBase {
    int UpX = 1, Width = 0, RowLength = 0;
    bool Fancy = false;
  };

  // The common layout, colour with chroma halved both ways, written out: MCU row R, H rows of
  // it, MCU by MCU, each 4 x 4 pixels from its luma blocks' 2 x 2 and its chroma blocks' 4 x 4
  // samples.
  bool Row420(const TJpegLayout &L, const std::vector<TRecordRun> &Runs, int R, uint8_t *Pixels, int Width,
              int H) const {
    const size_t stride = size_t(Width) * 4, first = size_t(R) * size_t(L.McusPerRow);
    uint8_t *row = Pixels + size_t(R) * 4 * stride;
    auto run = RunOf(Runs, first);
    const TRecordRun *sums = nullptr;
    __m128i base = _mm_setzero_si128(), dcs = _mm_setzero_si128(), samples = _mm_setzero_si128();
    for (int m = 0; m < L.McusPerRow; ++m) {
      const size_t i = first + size_t(m);
      const int16_t *record = RecordOf(L, Runs, run, i);
      if (!record) return false;
      if (sums != &*run) {
        // The run's DC sums, in 16 bits as libjpeg keeps the DC values, for the record's DC lanes.
        sums = &*run;
        const int16_t y = int16_t(sums->Base[0]), cb = int16_t(sums->Base[1]), cr = int16_t(sums->Base[2]);
        base = _mm_setr_epi16(y, y, y, y, cb, cr, 0, 0);
      }
      const int w = std::min(4, Width - 4 * m);
      if (w == 4 && H == 4) {
        Pixels420(record, base, row + size_t(m) * 16, stride, dcs, samples);
        continue;
      }
      // An MCU at the right or bottom edge, cut to the picture.
      uint8_t whole[4 * 4 * 4];
      Pixels420(record, base, whole, 16, dcs, samples);
      for (int y = 0; y < H; ++y)
        std::copy(whole + y * 16, whole + y * 16 + w * 4, row + size_t(y) * stride + size_t(m) * 16);
    }
    // The DC values from -4095 to 4096 (room enough, see ReducedTerms): all of them, from -4095
    // on, below 8192; so too the samples before the limit, from -512 on, below 1024.
    const __m128i out =
        _mm_or_si128(_mm_and_si128(dcs, _mm_set1_epi32(~8191)), _mm_and_si128(samples, _mm_set1_epi16(~1023)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(out, _mm_setzero_si128())) == 0xFFFF;
  }

  // The 4 x 4 pixels of the MCU of Record into Out (rows Stride bytes apart), with vectors of
  // eight samples, two pixel rows: the luma blocks' samples from their DC values (the record's
  // predictors plus Base, times the quantizer) and 2 x 2 terms, the chroma blocks' from theirs
  // and 4 x 4 terms, limited and turned into blue, green, red, alpha with libjpeg's arithmetic.
  // Dcs gets the DC values (32 bits) plus 4095, Samples the samples before the limit plus 512,
  // or-ed, for the checks of Row420; where they fail, the pixels do not count.
  void Pixels420(const int16_t *Record, __m128i Base, uint8_t *Out, size_t Stride, __m128i &Dcs,
                 __m128i &Samples) const {
    auto load = [Record](int At) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(Record + At)); };
    // The record's DC lanes: four luma blocks, Cb, Cr (the last two, luma terms, times a zero
    // quantizer).
    const __m128i dc = _mm_add_epi16(load(0), Base);
    const __m128i lo = _mm_mullo_epi16(dc, FQ0), hi = _mm_mulhi_epi16(dc, FQ0);
    const __m128i dq0 = _mm_unpacklo_epi16(lo, hi), dq1 = _mm_unpackhi_epi16(lo, hi);
    const __m128i room = _mm_set1_epi32(4095);
    Dcs = _mm_or_si128(Dcs, _mm_or_si128(_mm_add_epi32(dq0, room), _mm_add_epi32(dq1, room)));
    // In 16 bits, saturated (beyond the room in any case); a sample's sum saturates only where
    // it is beyond the range too.
    const __m128i dq = _mm_packs_epi32(dq0, dq1);
    const __m128i offset = _mm_set1_epi16(512), low = _mm_set1_epi16(-128), high = _mm_set1_epi16(127);
    auto sample = [&](__m128i Dq, __m128i Terms) { // the sample less 128
      const __m128i v = _mm_srai_epi16(_mm_adds_epi16(Dq, Terms), 3);
      Samples = _mm_or_si128(Samples, _mm_add_epi16(v, offset));
      return _mm_min_epi16(_mm_max_epi16(v, low), high);
    };
    // Luma rows 0 and 1 from blocks 0 and 1 (two rows of two terms each), rows 2 and 3 from 2
    // and 3: each block's DC value twice in its lanes, its terms' rows side by side.
    const __m128i centre = _mm_set1_epi16(128);
    auto luma = [&](__m128i Dq, int At) {
      const __m128i terms = _mm_shuffle_epi32(load(At), _MM_SHUFFLE(3, 1, 2, 0));
      return _mm_add_epi16(sample(_mm_unpacklo_epi64(Dq, Dq), terms), centre);
    };
    const __m128i y[2] = {luma(_mm_shufflelo_epi16(dq, _MM_SHUFFLE(1, 1, 0, 0)), FTerms[0]),
                          luma(_mm_shufflelo_epi16(dq, _MM_SHUFFLE(3, 3, 2, 2)), FTerms[0] + 8)};
    const __m128i cbq = _mm_shufflehi_epi16(dq, 0), crq = _mm_shufflehi_epi16(dq, _MM_SHUFFLE(1, 1, 1, 1));
    // x c / 2^16 rounded as libjpeg's tables round it (one half added, then the floor) for c
    // in 16 bits: the product's high half, plus one where its low half is one half or more.
    auto scaled = [](__m128i X, int16_t C) {
      const __m128i c = _mm_set1_epi16(C);
      return _mm_add_epi16(_mm_mulhi_epi16(X, c), _mm_srli_epi16(_mm_mullo_epi16(X, c), 15));
    };
    // Green's sum -FIX(0.34414) cb - FIX(0.71414) cr + one half, >> 16, in 32 bits from lanes of
    // Cb and Cr side by side, with FIX(0.71414) = 2^16 - 18734 (its 2^16 cr taken apart).
    const __m128i greens = _mm_setr_epi16(-22554, 18734, -22554, 18734, -22554, 18734, -22554, 18734);
    auto greenSum = [greens](__m128i CbCr) {
      return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(CbCr, greens), _mm_set1_epi32(1 << 15)), 16);
    };
    __m128i b[2], g[2], r[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i cb = sample(_mm_unpackhi_epi64(cbq, cbq), load(FTerms[1] + 8 * k)),
                    cr = sample(_mm_unpackhi_epi64(crq, crq), load(FTerms[2] + 8 * k));
      // FIX(1.772) = 2^17 - 14942, FIX(1.402) = 2^16 + 26345.
      b[k] = _mm_add_epi16(y[k], _mm_add_epi16(_mm_add_epi16(cb, cb), scaled(cb, -14942)));
      r[k] = _mm_add_epi16(y[k], _mm_add_epi16(cr, scaled(cr, 26345)));
      const __m128i sum = _mm_packs_epi32(greenSum(_mm_unpacklo_epi16(cb, cr)), greenSum(_mm_unpackhi_epi16(cb, cr)));
      g[k] = _mm_add_epi16(y[k], _mm_sub_epi16(sum, cr));
    }
    // The channels limited to bytes, the 16 pixels' blue, green and red, then interleaved.
    const __m128i blue = _mm_packus_epi16(b[0], b[1]), green = _mm_packus_epi16(g[0], g[1]),
                  red = _mm_packus_epi16(r[0], r[1]), alpha = _mm_set1_epi8(-1);
    const __m128i bg01 = _mm_unpacklo_epi8(blue, green), bg23 = _mm_unpackhi_epi8(blue, green);
    const __m128i ra01 = _mm_unpacklo_epi8(red, alpha), ra23 = _mm_unpackhi_epi8(red, alpha);
    auto store = [Out, Stride](int Y, __m128i V) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + size_t(Y) * Stride), V);
    };
    store(0, _mm_unpacklo_epi16(bg01, ra01));
    store(1, _mm_unpackhi_epi16(bg01, ra01));
    store(2, _mm_unpacklo_epi16(bg23, ra23));
    store(3, _mm_unpackhi_epi16(bg23, ra23));
  }

  // A row of plane P (P.Width samples) at twice its width into Out, as libjpeg's upsampling
  // does: each sample three quarters and its neighbour one, rounded alternately down and up,
  // the first and the last kept; repeated where the plane is too narrow for that.
  static void Widen(const TPlane &P, const uint8_t *In, uint8_t *Out) {
    const int n = P.Width;
    if (!P.Fancy) {
      for (int i = 0; i < n; ++i)
        Out[2 * i] = Out[2 * i + 1] = In[i];
      return;
    }
    Out[0] = In[0];
    Out[1] = uint8_t((In[0] * 3 + In[1] + 2) >> 2);
    for (int i = 1; i < n - 1; ++i) {
      const int v = In[i] * 3;
      Out[2 * i] = uint8_t((v + In[i - 1] + 1) >> 2);
      Out[2 * i + 1] = uint8_t((v + In[i + 1] + 2) >> 2);
    }
    Out[2 * n - 2] = uint8_t((In[n - 1] * 3 + In[n - 2] + 1) >> 2);
    Out[2 * n - 1] = In[n - 1];
  }

  bool FGrey = false, F420 = false;
  int FMcuW = 2, FMcuH = 2; // the pixels of an MCU
  TPlane FPlanes[3];
  uint8_t FRange[1024]; // a sample from 512 more than its value before the limit
  // For Row420: the DC lanes' quantizers (libjpeg multiplies in 16 bits) and where the luma
  // blocks' terms (one after another), Cb's and Cr's lie in a record.
  __m128i FQ0 = _mm_setzero_si128();
  int FTerms[3] = {};
};
} // namespace

namespace {
thread_local const std::atomic<bool> *GCancel = nullptr;
} // namespace

TJpegDecodeCancel::TJpegDecodeCancel(const std::atomic<bool> &Flag) { GCancel = &Flag; }
TJpegDecodeCancel::~TJpegDecodeCancel() { GCancel = nullptr; }
bool JpegDecodeCancelled() { return GCancel && GCancel->load(std::memory_order_relaxed); }

bool DecodeJpegInStrips(const uint8_t *Data, size_t Size, int Scale, uint8_t *Pixels, int Width, int Height,
                        size_t &End, const TJpegStripLimits &Limits) {
  if (!Data || !Pixels || Scale < 1 || Scale > 8 || Limits.MinShare < 1) return false;
  TJpegLayout L;
  if (!ParseLayout(Data, Size, L)) return false;
  L.Cancel = GCancel;
  if (int64_t(L.Width) * L.Height < Limits.MinPixels) return false;
  if (Width != (L.Width * Scale + 7) / 8 || Height != (L.Height * Scale + 7) / 8) return false;
  // Several shares and strips a worker, so that a worker held up by others' work delays little.
  const int pool = TRowPool::Instance().WorkerCount();
  int shares = int(std::min<size_t>(size_t(SharesPerWorker * pool), (L.EntropyEnd - L.EntropyStart) / Limits.MinShare));
  // Shares are decoded two a job: as many jobs for every worker, so that none is left with one
  // more at the end while the others wait.
  if (shares >= 2 * pool) shares -= shares % (2 * pool);
  const int strips = std::min(StripsPerWorker * pool, L.McuRows / MinStripRows);
  bool context = true;
  int sizes[4] = {}, colorSpace = 0;
  if (pool < 2 || shares < 2 || strips < 2 || !VerticalContext(Data, Size, Scale, context, sizes, colorSpace))
    return false;
  // At 1/8 and 2/8 the shares' decoding keeps what the pixels need, and libjpeg decodes nothing
  // again.
  TEighthPlan eighth;
  TQuarterPlan quarter;
  const bool records =
      (Scale == 1 && eighth.Prepare(L, sizes, colorSpace)) || (Scale == 2 && quarter.Prepare(L, sizes, colorSpace));
  L.KeptAll = records && std::all_of(L.Blocks, L.Blocks + L.BlockCount, [](const TBlock &B) { return B.TermsAt >= 0; });
  Unstuff(Data, L, shares);
  const size_t bytes = size_t(L.DataBits / 8);

  std::vector<TShare> w(static_cast<size_t>(shares));
  for (int t = 0; t < shares; ++t) {
    w[size_t(t)].Start = uint64_t(bytes * size_t(t) / size_t(shares)) * 8;
    w[size_t(t)].Stop = t + 1 < shares ? uint64_t(bytes * size_t(t + 1) / size_t(shares)) * 8 : L.DataBits;
  }
  // A share's room, made by the job that decodes it.
  auto reserve = [&](int T) {
    TShare &s = w[size_t(T)];
    s.Marks.reserve(size_t(L.McusPerRow) * size_t(L.McuRows) / size_t(shares) + 64);
    s.Records.Reserve(s.Marks.capacity() * size_t(L.RecordSize));
  };
  // Two shares a job, decoded in step. A share meets the next one as soon as both are decoded:
  // inside a job at once, and across two jobs in the one that ends last.
  const int jobs = (shares + 1) / 2;
  std::vector<std::atomic<int>> ended(static_cast<size_t>(jobs));
  auto meet = [&](int T) { w[size_t(T)].MeetNext(L, w[size_t(T) + 1]); };
  ParallelRows(0, jobs, [&](int T) {
    const int first = 2 * T;
    reserve(first);
    if (first + 1 < shares) {
      reserve(first + 1);
      w[size_t(first)].DecodeShareWith(L, w[size_t(first + 1)]);
      meet(first);
    } else {
      w[size_t(first)].DecodeShare(L);
    }
    // ended[j] counts the jobs j and j + 1 that are done; the second of them meets across.
    if (T > 0 && ended[size_t(T - 1)].fetch_add(1, std::memory_order_acq_rel) == 1) meet(first - 1);
    if (T + 1 < jobs && ended[size_t(T)].fetch_add(1, std::memory_order_acq_rel) == 1) meet(first + 1);
  });
  if (L.Cancelled()) return false;
  std::vector<TMark> rowMarks;
  uint64_t endPos = 0;
  if (records) {
    std::vector<TRecordRun> runs;
    if (!JoinShares(L, w, rowMarks, endPos, &runs)) return false;
    std::vector<char> done(size_t(L.McuRows), 0);
    ParallelRows(
        0, L.McuRows,
        [&](int R) {
          if (L.Cancelled()) return;
          done[size_t(R)] = Scale == 1 ? eighth.Row(L, runs, R, Pixels, Width, Height)
                                       : quarter.Row(L, runs, R, Pixels, Width, Height);
        },
        MinRowsFor(L.McusPerRow * L.BlockCount));
    if (std::find(done.begin(), done.end(), 0) != done.end()) return false;
    End = L.End;
    return true;
  }
  if (!JoinShares(L, w, rowMarks, endPos)) return false;
  w.clear();

  const int rows = L.McuRows, mcuH = L.McuHeight;
  const int outPerRow = mcuH * Scale / 8;
  const size_t stride = size_t(Width) * 4;
  std::vector<char> ok(size_t(strips), 0);
  ParallelRows(0, strips, [&](int S) {
    if (L.Cancelled()) return;
    const int r0 = rows * S / strips, r1 = rows * (S + 1) / strips;
    const int a = context ? std::max(r0 - 1, 0) : r0, b = context ? std::min(r1 + 1, rows) : r1;
    const int lead = a > 0 ? 1 : 0; // the row that sets the predictors
    const int local = lead + (b - a);
    const int height = (local - 1) * mcuH + (b == rows ? L.Height - (rows - 1) * mcuH : mcuH);
    const uint64_t from = rowMarks[size_t(a)].Pos;
    const uint64_t to = b < rows ? rowMarks[size_t(b)].Pos : endPos;
    // Room for the headers, the predictor row (a DC code, 15 value bits and an EOB code of at
    // most 16 bits each a block) and the data, every byte stuffed in the worst case.
    const size_t head = L.Prefix.size() + L.Sos.size();
    const size_t room = head + 2 * (size_t(L.McusPerRow) * size_t(L.BlockCount) * 6 + size_t((to - from) / 8) + 16);
    std::unique_ptr<uint8_t[]> stream(new uint8_t[room]);
    std::copy(L.Prefix.begin(), L.Prefix.end(), stream.get());
    std::copy(L.Sos.begin(), L.Sos.end(), stream.get() + L.Prefix.size());
    stream[L.HeightAt] = uint8_t(height >> 8);
    stream[L.HeightAt + 1] = uint8_t(height);
    TBitWriter out(stream.get() + head);
    if (lead && !WritePredictorRow(L, rowMarks[size_t(a)].Dc, out)) return;
    CopyBits(L, from, to, out);
    out.Flush();
    uint8_t *end = out.End();
    *end++ = 0xFF;
    *end++ = 0xD9;
    const int firstOut = r0 * outPerRow, lastOut = std::min(r1 * outPerRow, Height);
    const int localRows = (height * Scale + 7) / 8;
    ok[size_t(S)] = DecodeStrip(stream.get(), size_t(end - stream.get()), Scale, Width, localRows,
                                (lead + r0 - a) * outPerRow, lastOut - firstOut, Pixels + size_t(firstOut) * stride);
  });
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
  End = L.End;
  return true;
}
