#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

// What processing, retranscription and the speaker bridge call of parts that other work builds.
// Each is empty (does nothing, or answers nothing) until its owner fills it. Main thread only.
struct ProcessingHooks {
    // SpeakerAuto.pass(item, title, tell): the automatic naming of a record's voices once its
    // transcript is stored, its notice posted when told. Cannot fail.
    std::function<QCoro::Task<>(int item, QString title, bool tell)> speakerAutoPass;
    // WidgetController.shared.recordArchived(item, session)
    std::function<void(int item, std::optional<QString> session)> recordArchived;
    // AppState.shared.openItem(item, filter: .all)
    std::function<void(int item)> openItem;
    // AppState.shared: the notes filter, then the library route.
    std::function<void()> openNotes;
    // CallSpeakers.peopleForSplitting(startedAt, length): 2 to 4 people of the logged call that
    // covers the recording, or none.
    std::function<QCoro::Task<std::optional<int>>(QDateTime startedAt, double length)> peopleForSplitting;

    static ProcessingHooks& shared();
};

} // namespace sorvel::proto
