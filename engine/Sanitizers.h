// Whether this build runs under AddressSanitizer: VEL_ASAN is 1 there and 0 elsewhere, for GCC
// (__SANITIZE_ADDRESS__) and clang (__has_feature) alike.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEL_ASAN 1
#endif
#endif
#ifndef VEL_ASAN
#define VEL_ASAN 0
#endif
