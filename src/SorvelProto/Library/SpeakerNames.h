#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QObject>
#include <QVariantMap>
#include <map>
#include <optional>

namespace sorvel::proto {

// Names the user gives voices on screen, by voice id across every record; kept in memory only,
// so they last until the application quits. Main thread.
class SpeakerNames : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap assigned READ assignedForViews NOTIFY assignedChanged)
public:
    static SpeakerNames& shared();

    // Sets the name with an undo step that puts the previous one back.
    void assign(const QString& name, const Voice& voice);
    [[nodiscard]] std::optional<QString> name(int voice) const;
    // The entry for the line's voice when there is one, otherwise the line's label.
    [[nodiscard]] QString shown(int voice, const QString& label) const;

    [[nodiscard]] QVariantMap assignedForViews() const;

Q_SIGNALS:
    void assignedChanged();

private:
    void setAssigned(std::map<int, QString> assigned);

    std::map<int, QString> m_assigned;
};

} // namespace sorvel::proto
