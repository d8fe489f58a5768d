/*
 * Translates preparation failure kinds to machine codes and back through one table, so both
 * directions agree. A kind without a row gives an empty string, an unknown code gives none.
 */
#include "SpeechPreparationNotice.h"

#include <array>

namespace sorvel::speech {
namespace {

using Kind = SpeechPreparationNotice::PreparationFailureKind;

// A new kind needs a row and a larger array size.
constexpr std::array<std::pair<Kind, const char*>, 4> failureKindNames{{
    {Kind::download, "download"},
    {Kind::modelFiles, "model_files"},
    {Kind::modelLoad, "model_load"},
    {Kind::other, "other"},
}};

} // namespace

QString rawValue(Kind kind) {
    for (const auto& [each, name] : failureKindNames)
        if (each == kind) return QLatin1String(name);
    return {};
}

std::optional<Kind> preparationFailureKind(const QString& raw) {
    for (const auto& [each, name] : failureKindNames)
        if (raw == QLatin1String(name)) return each;
    return std::nullopt;
}

} // namespace sorvel::speech
