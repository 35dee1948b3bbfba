#pragma once
// The program's own lossless byte codec: a delta coder, a frequency-rank coder (each byte
// becomes a 0-, 1-, 4- or 8-bit code by how common its value is) and a run-length coder.
// PackBuffer chains delta + rank, run-length and rank again; UnpackBuffer reverses it.
// The bytes written are part of stored files (.hck pictures, bitmaps inside XML) and must
// never change.
//
// All routines are pure functions of their input and safe to call from several threads.
// Encoders write into a destination the caller sized with the matching *MaxSize bound.
// Decoders check every length, offset and table index they read against the input and the
// destination and raise ECodecError on bad input; they never read or write out of bounds.

#include "platform/core/exception.h"

#include <cstdint>
#include <vector>

// Raised by the decoders for corrupt or hostile input ("Packed data is corrupted") and by
// the encoders when a result would not fit the format's 32-bit lengths.
ORV_DECLARE_EXCEPTION(ECodecError, Exception);

// The working-buffer size stored data was designed around: N + N div 4 + 19. Kept for
// callers that need the value; it is NOT an upper bound of any stage's output (noisy or
// short inputs exceed it), so no buffer is sized with it.
int32_t CodecBufferSize(int32_t N);

// True upper bounds of the encoders' output for an input of N bytes.
// Rank block: 12 + 1 + 256 + (N div 4 + 1) + N + 1 + 1 bytes at most.
int64_t RankBlockMaxSize(int64_t N);
// Run-length packets: every run packet is no longer than the bytes it covers; literal
// segments are separated by runs of at least two bytes, so there are at most (N + 2) / 3
// of them, each taking one header per 127 bytes.
int64_t RunLengthMaxSize(int64_t N);
// The most bytes a packed block of PackedLength bytes can unpack to: each rank block is
// more than a quarter of the bytes it codes (its class stream alone), and each run packet
// of two or more bytes expands to at most 127, so a block packs no better than 1016 : 1.
// Lets readers refuse a length before allocating for it.
int64_t UnpackedMaxSize(int64_t PackedLength);

// Destination[i] = Source[i] - Source[i - 1] (mod 256), Source[-1] = 0. Destination may be
// Source. Returns 0, -2 when Source is null, -3 when Destination is null. Length <= 0 does
// nothing.
int DeltaEncode(const uint8_t *Source, int Length, uint8_t *Destination);
// Destination[i] = running sum of Source (mod 256); same results as DeltaEncode.
int DeltaDecode(const uint8_t *Source, int Length, uint8_t *Destination);

// Writes the rank block of the N source bytes into Destination, which must hold
// RankBlockMaxSize(N) bytes; returns the block length. The source is left unchanged.
int RankEncode(const uint8_t *Source, int N, uint8_t *Destination);
// The number of bytes the rank block codes, after checking that the block's header, table
// and class stream lie inside BlockLength bytes.
int RankDecodedLength(const uint8_t *Block, int BlockLength);
// Decodes the rank block of BlockLength bytes into Destination (Capacity bytes); returns
// the number of bytes written.
int RankDecode(const uint8_t *Block, int BlockLength, uint8_t *Destination, int Capacity);

// Writes run-length packets of the N source bytes into Destination, which must hold
// RunLengthMaxSize(N) bytes; returns their total length.
int RunLengthEncode(const uint8_t *Source, int N, uint8_t *Destination);
// The expanded length of Length bytes of packets, after checking every packet.
int64_t RunLengthDecodedLength(const uint8_t *Packets, int Length);
// Expands Length bytes of packets into Destination (Capacity bytes); returns the count.
int RunLengthDecode(const uint8_t *Packets, int Length, uint8_t *Destination, int Capacity);

// DeltaEncode in place (Source is consumed), then RankEncode into Destination
// (RankBlockMaxSize(Length) bytes); returns the block length.
int DeltaRankEncode(uint8_t *Source, int Length, uint8_t *Destination);
// RankDecode into Destination, then DeltaDecode in place; returns the length.
int RankDeltaDecode(const uint8_t *Block, int BlockLength, uint8_t *Destination, int Capacity);

// With q = N div Planes: Destination[c * Planes + i] = Source[i * q + c] (planes of q bytes
// become q pixels of Planes bytes); the last N - Planes * q bytes are copied unchanged.
// Source and Destination may be the same buffer. Returns 0, or -4 when Planes is not
// 1..8 or a buffer is null.
int InterleavePlanes(const uint8_t *Source, uint8_t *Destination, int N, int Planes);
// The inverse: Destination[i * q + c] = Source[c * Planes + i]; same results.
int DeinterleavePlanes(const uint8_t *Source, uint8_t *Destination, int N, int Planes);

// Packs Length bytes (DeltaRankEncode, RunLengthEncode, RankEncode); the source is left
// unchanged. Returns the packed block.
std::vector<uint8_t> PackBuffer(const uint8_t *Source, int Length);
std::vector<uint8_t> PackBuffer(const std::vector<uint8_t> &Source);
// Unpacks a packed block into exactly Length bytes at Destination. Raises ECodecError when
// the block is corrupt or does not unpack to exactly Length bytes.
void UnpackBuffer(const uint8_t *Packed, int PackedLength, uint8_t *Destination, int Length);
