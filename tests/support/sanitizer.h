// Whether the build runs under the address sanitizer, where the heavier
// tests walk smaller trees.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
const bool sanitized_build = true;
#else
const bool sanitized_build = false;
#endif
