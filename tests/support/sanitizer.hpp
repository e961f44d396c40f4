#pragma once

// Set when the tests are built with AddressSanitizer, whose shadow memory
// needs far more address space than a limited process has, and whose
// mappings make a scan of a process's memory meaningless.
#if defined(__SANITIZE_ADDRESS__)
#define QEB_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEB_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
