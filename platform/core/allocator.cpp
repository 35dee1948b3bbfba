/*
 * Sets mimalloc's decommit delay, in milliseconds; without ORV_MIMALLOC it does nothing.
 */
#include "platform/core/allocator.h"

#ifdef ORV_MIMALLOC
#include <mimalloc.h>
#endif

void SetUpAllocator() {
#ifdef ORV_MIMALLOC
  mi_option_set(mi_option_decommit_delay, 1000);
#endif
}
