#pragma once
// VX_TEST_SANITIZED: defined in a build under AddressSanitizer or
// ThreadSanitizer, whose runtimes bring allocators of their own (and map
// memory no data limit would allow); VX_TEST_THREAD_SANITIZED under
// ThreadSanitizer, whose runtime also needs threads of its own.
#if defined(__SANITIZE_THREAD__)
#define VX_TEST_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX_TEST_THREAD_SANITIZED 1
#endif
#endif
#if defined(VX_TEST_THREAD_SANITIZED) || defined(__SANITIZE_ADDRESS__)
#define VX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VX_TEST_SANITIZED 1
#endif
#endif
