#pragma once
// The bound of data inflated from a file. Deflate can pack about 1032 bytes into one; real
// documents and pictures pack a few times, far below this ratio, so data that inflates to more
// than MaxDeflateRatio times its packed size is a bomb.

#include <cstdint>

constexpr uint64_t MaxDeflateRatio = 32;
