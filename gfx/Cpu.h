// What the processor offers the pixel loops beyond the build's baseline, asked once.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
// Whether the 256-bit integer instructions (AVX2) can be used.
inline bool CpuHasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif
