/*
 * Runs VZEROUPPER on x86 processors that report AVX, a test made once and then remembered;
 * elsewhere the call does nothing.
 */
#include "platform/core/vectorstate.h"

#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx"))) void ZeroUpper() { __builtin_ia32_vzeroupper(); }
bool HasAvx() {
  static const bool Has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return Has;
}
} // namespace

void ClearVectorUpperState() {
  if (HasAvx()) ZeroUpper();
}
#else
void ClearVectorUpperState() {}
#endif
