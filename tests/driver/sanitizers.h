#pragma once
// VX_TEST_SANITIZED: defined in a build under AddressSanitizer or
// ThreadSanitizer, whose runtimes bring allocators and threads of their own
// (and map memory no data limit would allow).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VX_TEST_SANITIZED 1
#endif
#endif
