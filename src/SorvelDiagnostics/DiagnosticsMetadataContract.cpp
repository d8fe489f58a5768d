/*
 * Fills in the standard metadata keys that an event lacks, with the category text as the source
 * for event, step and status. A category ending in a known status word is split into step and
 * status; one without it is its own step with the status "observed". normalized works on its own
 * copy of the map and returns that.
 */
#include "DiagnosticsMetadataContract.h"

#include <array>

namespace sorvel::diagnostics::DiagnosticsMetadataContract {
namespace {

const std::array<QLatin1StringView, 7> eventStatusSuffixes = {
    QLatin1StringView("started"),          QLatin1StringView("succeeded"), QLatin1StringView("failed"),
    QLatin1StringView("skipped"),          QLatin1StringView("requested"), QLatin1StringView("denied"),
    QLatin1StringView("restart_required"),
};

// The last non-empty dotted piece when it is one of the status words.
std::optional<QString> statusSuffix(const QString& category) {
    const QStringList pieces = category.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    // The comparison is exact, so "Failed" is not a status word.
    for (const auto suffix : eventStatusSuffixes) {
        if (pieces.last() == suffix) return pieces.last();
    }
    return std::nullopt;
}

} // namespace

QString inferredStatus(const QString& category) {
    return statusSuffix(category).value_or(QStringLiteral("observed"));
}

QString inferredStep(const QString& category) {
    const auto suffix = statusSuffix(category);
    if (!suffix) return category;
    // In "import.file.failed" the dot before "failed" is at 11, which gives the step
    // "import.file". A bare "failed" has no such dot and ".failed" has nothing before it; both are
    // returned whole.
    const qsizetype at = category.lastIndexOf(QLatin1Char('.') + *suffix);
    if (at > 0) return category.left(at);
    return category;
}

DiagnosticsMetadata normalized(const QString& category, DiagnosticsMetadata metadata) {
    // A key with an empty value counts as present and stays empty.
    if (!metadata.contains(QStringLiteral("event"))) metadata.insert(QStringLiteral("event"), category);
    if (!metadata.contains(QStringLiteral("step")))
        metadata.insert(QStringLiteral("step"), inferredStep(category));
    if (!metadata.contains(QStringLiteral("status")))
        metadata.insert(QStringLiteral("status"), inferredStatus(category));
    if (!metadata.contains(QStringLiteral("duration_ms")))
        metadata.insert(QStringLiteral("duration_ms"), QStringLiteral("0"));
    // The session wins over the import when both are present, and its value is taken as it stands.
    if (!metadata.contains(QStringLiteral("flow_id"))) {
        QString flow = QStringLiteral("global");
        if (const auto it = metadata.constFind(QStringLiteral("session_id")); it != metadata.cend())
            flow = *it;
        else if (const auto it2 = metadata.constFind(QStringLiteral("import_id")); it2 != metadata.cend())
            flow = *it2;
        metadata.insert(QStringLiteral("flow_id"), flow);
    }
    return metadata;
}

} // namespace sorvel::diagnostics::DiagnosticsMetadataContract
