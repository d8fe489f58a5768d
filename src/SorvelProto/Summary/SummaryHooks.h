#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace sorvel::proto {

// An action item as the meeting tasks and the assistant take it: its text and assignee.
using SummaryAction = std::pair<QString, std::optional<QString>>;

// What the summary engine and state hand to other parts of the application. Each hook is empty
// (does nothing) until the part that owns it fills it; all are called on the main thread.
struct SummaryHooks {
    // MeetingTasks.shared.absorb(item, meeting, actions, dueDates, voices)
    std::function<void(int item, const QString& meeting, const QList<SummaryAction>& actions,
                       const std::map<QString, QDateTime>& dueDates, const QList<Voice>& voices)>
        absorbTasks;
    // Agent.shared.summaryReady(item, title, decisions, points, actions, voices)
    std::function<void(int item, const QString& title, const QStringList& decisions,
                       const QStringList& points, const QList<SummaryAction>& actions,
                       const QList<Voice>& voices)>
        summaryReady;
    // NoticeCenter.shared.post(.summary, title, detail, item)
    std::function<void(const QString& title, const QString& detail, std::optional<int> item)> postNotice;
    // AppState.shared.showNotice(text)
    std::function<void(const QString&)> showNotice;
    // AppState.shared.register(title, revert): a step of the application's undo list.
    std::function<void(const QString& title, std::function<void()> revert)> registerUndo;
    // SummaryEdits.shared.byItem[item]?.text: the user's own text of a record's summary.
    std::function<std::optional<QString>(int item)> correction;
    // Sound(rawValue).tap()
    std::function<void(const QString& sound)> tapSound;
    // Sound(rawValue).play()
    std::function<void(const QString& sound)> playSound;

    // The sounds summaries play: Sound.pause and Sound.ready.
    static inline const QString pauseSound = QStringLiteral("tap_click");
    static inline const QString readySound = QStringLiteral("balink");

    static SummaryHooks& shared();
};

} // namespace sorvel::proto
