/*
 * Decides where a new connection goes and how many slots a thread setting yields; Admit looks only
 * at views below the limit, so slots beyond a lowered limit are never handed out.
 */
#include "core/slot_rules.h"

#include "core/setting_checks.h"

Admission Admit(const std::vector<SlotView>& views, int limit) {
    const int existing = static_cast<int>(views.size());
    for (int i = 0; i < existing && i < limit; ++i)
        if (!views[i].inUse)
            return {Admission::Kind::Take, i};
    if (existing < limit)
        return {Admission::Kind::Take, existing};
    int oldest = -1;
    for (int i = 0; i < existing && i < limit; ++i) {
        // The strict comparison keeps the lower slot when two waited equally long.
        if (views[i].inUse && views[i].yields &&
            (oldest < 0 || views[i].waitingSince < views[oldest].waitingSince))
            oldest = i;
    }
    if (oldest >= 0)
        return {Admission::Kind::Evict, oldest};
    return {Admission::Kind::Wait, -1};
}

int SlotLimit(const QString& maxThreadsText) {
    int threads = 0;
    if (!CheckMaxThreads(maxThreadsText, &threads).isEmpty())
        return 1;
    // "8" gives 7; "1" and any refused text give 1.
    return qMax(1, threads - 1);
}
