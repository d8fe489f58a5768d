#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::meetings {

// The names the user typed for meeting speakers, newest first, offered again when naming. Kept in
// the standard defaults, or in a named suite's defaults file. Each call opens the file once; two
// calls at the same moment can lose one name.
class MeetingSpeakerDirectory {
public:
    static constexpr const char* namesKey = "meetings.speaker-directory.names";
    static constexpr int capacity = 60;

    // No suite, or one that cannot be a defaults file (an empty name, "/", "..", control
    // characters), means the standard defaults.
    explicit MeetingSpeakerDirectory(std::optional<QString> suiteName = std::nullopt)
        : m_suiteName(std::move(suiteName)) {}

    [[nodiscard]] const std::optional<QString>& suiteName() const { return m_suiteName; }
    // The file the names are read from and written to.
    [[nodiscard]] QString storePath() const;

    // Empty when nothing, or anything but a list of texts, is stored.
    [[nodiscard]] QStringList knownNames() const;
    // Puts the trimmed name in front, dropping any stored name equal to it in another letter case,
    // and keeps the newest 60. Placeholder labels ("Вы", "Не определён", "Microphone",
    // "Собеседник …") and blank names are not remembered. Never fails.
    void remember(const QString& name) const;

private:
    std::optional<QString> m_suiteName;
};

} // namespace sorvel::meetings
