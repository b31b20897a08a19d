#pragma once
// Which sanitizer instruments this translation unit: VELORIN_ASAN and
// VELORIN_TSAN are 1 under the address and thread checkers, else 0. gcc
// names them by __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang (before
// version 18 for the address checker, and the thread one) only answers
// __has_feature, which gcc 12 lacks.
#if defined(__SANITIZE_ADDRESS__)
#define VELORIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELORIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELORIN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELORIN_TSAN 1
#endif
#endif
#ifndef VELORIN_ASAN
#define VELORIN_ASAN 0
#endif
#ifndef VELORIN_TSAN
#define VELORIN_TSAN 0
#endif
