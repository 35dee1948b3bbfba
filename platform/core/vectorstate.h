#pragma once
// The upper halves of the AVX registers. A thread starts with a copy of its creator's vector
// registers; while their upper halves count as in use, every legacy-SSE instruction of the
// thread (most compiled code, libm and the image libraries) waits on them, several times
// slower, until a VZEROUPPER runs. Long-lived worker threads call this when they take work.

// Clears the upper halves where the processor has them; nothing elsewhere.
void ClearVectorUpperState();
