#pragma once

#include "SorvelProto/Library/Item.h"

#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

// What the record screen calls of parts other work builds. Each hook is empty until its owner
// fills it, and an empty hook does nothing and claims nothing: no notice, sound or look of
// success for work that did not happen. Main thread.
struct DetailHooks {
    // Retranscribe.run(item): true when the work started; it posts its own notices.
    std::function<bool(const Item&)> retranscribe;
    // Speech.shared.read(.summary, text)
    std::function<void(const QString& text)> readSummaryAloud;
    // MemoryBank.shared.has(key)
    std::function<bool(const QString& key)> memoryHas;
    // MemoryBank.shared.toggle(key:title:text:item:); tell memoryChanged when its answer lands.
    std::function<void(const QString& key, const QString& title, std::function<QString()> text, std::optional<int> item)>
        memoryToggle;

    static DetailHooks& shared();
};

} // namespace sorvel::proto
