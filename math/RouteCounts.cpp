// The route-share report's counters (RouteCounts.h); empty in every other build.
#include "RouteCounts.h"

#if defined(CM_COUNT_ROUTES)
namespace cm::routes {

namespace {
Counter* gFirst = nullptr;  // the report runs on one thread
}

Counter::Counter(const char* n) noexcept : name(n), next(gFirst) {
    gFirst = this;
}

void ForEach(void (*fn)(const char* name, uint64_t count, void* context), void* context) noexcept {
    for (const Counter* c = gFirst; c != nullptr; c = c->next) fn(c->name, c->count, context);
}

void Reset() noexcept {
    for (Counter* c = gFirst; c != nullptr; c = c->next) c->count = 0;
}

}  // namespace cm::routes
#endif
