/*
 * Keeps the names given to voices in one map and announces changes to the views. Both assign() and
 * its undo step copy the map, edit the copy and pass it to setAssigned(), which is where
 * assignedChanged is emitted.
 */
#include "SorvelProto/Library/SpeakerNames.h"

#include "SorvelProto/Library/LibraryHooks.h"

#include <QPointer>

namespace sorvel::proto {

SpeakerNames& SpeakerNames::shared() {
    static SpeakerNames* names = new SpeakerNames;
    return *names;
}

void SpeakerNames::assign(const QString& name, const Voice& voice) {
    // Read before the map changes, since the undo step needs the old name, or the fact that there
    // was none.
    const std::optional<QString> previous = this->name(voice.id);
    auto assigned = m_assigned;
    assigned[voice.id] = name;
    setAssigned(std::move(assigned));
    const auto& registerUndo = LibraryHooks::shared().registerUndo;
    if (!registerUndo) return;
    QPointer<SpeakerNames> self(this);
    registerUndo(QStringLiteral("переименование голоса"), [self, id = voice.id, previous] {
        if (!self) return;
        // Starts from the map as it is at undo time, so names given to other voices since then
        // survive.
        auto restored = self->m_assigned;
        if (previous)
            restored[id] = *previous;
        else
            restored.erase(id);
        self->setAssigned(std::move(restored));
    });
}

std::optional<QString> SpeakerNames::name(int voice) const {
    const auto it = m_assigned.find(voice);
    if (it == m_assigned.end()) return std::nullopt;
    return it->second;
}

QString SpeakerNames::shown(int voice, const QString& label) const {
    return name(voice).value_or(label);
}

QVariantMap SpeakerNames::assignedForViews() const {
    QVariantMap map;
    for (const auto& [voice, name] : m_assigned)
        map.insert(QString::number(voice), name);
    return map;
}

void SpeakerNames::setAssigned(std::map<int, QString> assigned) {
    // An unchanged map emits no signal, so views don't refresh for nothing.
    if (assigned == m_assigned) return;
    m_assigned = std::move(assigned);
    Q_EMIT assignedChanged();
}

} // namespace sorvel::proto
