#pragma once

namespace testing_support
{
// ThreadSanitizer runs the code several times slower; limits that only tell a hang from a wait
// grow with it, so a sanitized run fails on hangs, not on its own pace.
#if defined(__SANITIZE_THREAD__)
inline constexpr int slowdown = 5;
#else
inline constexpr int slowdown = 1;
#endif
} // namespace testing_support
