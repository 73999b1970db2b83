// Checks of what the code takes for granted and does not test on its fast
// paths.  They cost nothing unless TROVINK_CHECKS is defined (the sanitizer
// and fuzzing builds define it); a failed check is a fault of the program,
// never of its input, and aborts the run.
#pragma once

#ifdef TROVINK_CHECKS
#include <cstdio>
#include <cstdlib>
#define TROVINK_ASSERT(condition)                                                               \
  ((condition) ? static_cast<void>(0)                                                           \
               : (std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition), \
                  std::abort()))
#else
#define TROVINK_ASSERT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif

// Declarations that only the checks use: state they keep beside the
// program's own (TROVINK_IF_CHECKS(bool live_ = false;)).
#ifdef TROVINK_CHECKS
#define TROVINK_IF_CHECKS(...) __VA_ARGS__
#else
#define TROVINK_IF_CHECKS(...)
#endif
