#pragma once
// ORV_VECTOR_CLONES before a function with vectorisable loops compiles it for AVX2 beside the
// baseline; the version the processor supports is chosen when the program starts.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORV_VECTOR_CLONES
#endif
