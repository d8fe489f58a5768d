#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The sections of the settings screen in their display order, each with its case name (what the
// defaults keep), its title, its one-line subtitle and its system symbol.
struct SettingsSection {
    QString name;
    QString title;
    QString subtitle;
    QString icon;

    friend bool operator==(const SettingsSection&, const SettingsSection&) = default;

    static const QList<SettingsSection>& all();
    // The section of a case name, or of a title (the raw value); nothing for any other text.
    static std::optional<SettingsSection> named(const QString& name);
    static std::optional<SettingsSection> titled(const QString& title);
    // The section a stored text names; the earlier layout's "memory", "link" and "about" are read as
    // the sections that hold those pages now; anything else is the first section.
    static SettingsSection restore(const std::optional<QString>& stored);
};

} // namespace sorvel::proto
