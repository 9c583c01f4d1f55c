// QZV_TEST_ASAN is defined when the tests are built with AddressSanitizer,
// whose shadow memory cannot live under a small limit on the address space.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QZV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZV_TEST_ASAN 1
#endif
#endif
