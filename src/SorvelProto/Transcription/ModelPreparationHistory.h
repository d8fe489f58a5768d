#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

// Once per application version: how the meeting model's past preparations ended, counted from
// the tail of the action journal and reported as one diagnostics event.
namespace ModelPreparationHistory {

struct Counts {
    int ready = 0;
    int stallsLoad = 0;
    int stallsDownload = 0;
    int modelFailures = 0;
    int otherBreaks = 0;
    qint64 longestStall = 0;

    [[nodiscard]] QMap<QString, QString> metadata(const QString& version) const;
    friend bool operator==(const Counts&, const Counts&) = default;
};

struct Marks {
    std::function<bool(const QString&)> isMarked;
    std::function<void(const QString&)> mark;

    // Booleans in the standard user defaults.
    static Marks live();
};

using Report = std::function<void(std::optional<Counts>, const QString& version)>;

inline constexpr qint64 tailLimit = 4194304;
inline constexpr const char* markPrefix = "sorvel.proto.preparationHistory.reported.";

// The last bytes of the file (at most limit), its cut first line dropped; none when it cannot be read.
std::optional<QString> readTail(const QString& path, qint64 size, qint64 limit = tailLimit);
Counts count(const QString& text);
// Marks the version first, then reads and counts off the main thread and reports there.
void reportOnce(const QString& version, const QString& journal, const Marks& marks, Report report);
// The journal line and diagnostics event of a history.
void live(std::optional<Counts> counts, const QString& version);

} // namespace ModelPreparationHistory
} // namespace sorvel::proto
