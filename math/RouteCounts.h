// Counts of the slower routes, for the route-share report only. A build of
// the core with CM_COUNT_ROUTES defined counts each marked place; every
// other build compiles the mark to nothing, so the product pays nothing.
//
//   CM_COUNT_ROUTE("Exp.re accurate");   // where a part leaves the fast route
//
// The name is "Function.part route", the same text in both builds of a source
// file (split and fused): the report adds their counts.
#pragma once

#if defined(CM_COUNT_ROUTES)
#include <cstdint>

namespace cm::routes {

// One per marked place, linked into one list when the place is first reached.
struct Counter {
    const char* name;
    uint64_t count = 0;
    Counter* next = nullptr;
    explicit Counter(const char* n) noexcept;
};

// Calls fn(name, count) for every place reached since the last Reset, names
// repeated where two builds share one.
void ForEach(void (*fn)(const char* name, uint64_t count, void* context), void* context) noexcept;
void Reset() noexcept;

}  // namespace cm::routes

#define CM_COUNT_ROUTE(name)                                 \
    do {                                                     \
        static ::cm::routes::Counter cm_route_counter{name}; \
        ++cm_route_counter.count;                            \
    } while (0)
#else
#define CM_COUNT_ROUTE(name) ((void)0)
#endif
