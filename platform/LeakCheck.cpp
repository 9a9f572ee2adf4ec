#include "platform/LeakCheck.h"

// The leak check of the sanitizer builds (address sanitizer, g++ or clang).
#if defined(__SANITIZE_ADDRESS__)
#define QUELDA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELDA_LEAK_CHECK 1
#endif
#endif
#ifdef QUELDA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace LeakCheck {

#ifdef QUELDA_LEAK_CHECK
TLookAway::TLookAway() { __lsan_disable(); }
TLookAway::~TLookAway() { __lsan_enable(); }
#else
TLookAway::TLookAway() = default;
TLookAway::~TLookAway() = default;
#endif

} // namespace LeakCheck
