#pragma once
// ORV_VECTOR_CLONES before a function with vectorisable loops compiles it for AVX2 beside the
// baseline; the version the processor supports is chosen when the program starts. Not under
// ThreadSanitizer: the choosing functions run while the program is being relocated, before
// the sanitizer's runtime is up, and their instrumented code crashes there.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ORV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORV_VECTOR_CLONES
#endif
