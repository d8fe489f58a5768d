#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>

namespace sorvel::proto {

// What the people and voice-print stores take from parts built elsewhere. Each hook has a
// harmless default until its owner fills it; all are called on the main thread.
struct PeopleHooks {
    // NoticeCenter.shared.post(.guest, title, detail, nil); the shell fills it.
    std::function<void(const QString& title, const QString& detail)> postGuest;
    // Sound.balink.play()
    std::function<void()> playBalink;
    // CallSpeakers.layout(item:): binds the record's voices to the call's participants and
    // answers a one-line summary, or nothing.
    std::function<QCoro::Task<std::optional<QString>>(int item)> callLayout;
    // CallSpeakers.passports: a participant's account name to a person.
    std::function<std::map<QString, QUuid>()> passports;

    static PeopleHooks& shared();
};

} // namespace sorvel::proto
