#pragma once
// Whether this build runs under AddressSanitizer (GCC says so with a macro,
// clang with a feature test): frames are larger then, and memory a program
// keeps for reuse is poisoned while it waits.

#if defined(__SANITIZE_ADDRESS__)
#define VARNITEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNITEL_ADDRESS_SANITIZER 1
#endif
#endif
