#pragma once

#include <QString>
#include <optional>

namespace sorvel::whisper {

// What kept a speech model from being prepared, where the user can do something about it: the
// mirror did not answer or offer the model, its files did not come down whole, or the disk had no
// room for them. Travels with a worker's failure as the bare case name.
enum class ModelPreparationProblem { mirror, download, space };

namespace ModelPreparationProblems {

inline QString rawValue(ModelPreparationProblem problem) {
    switch (problem) {
    case ModelPreparationProblem::mirror:
        return QStringLiteral("mirror");
    case ModelPreparationProblem::download:
        return QStringLiteral("download");
    case ModelPreparationProblem::space:
        return QStringLiteral("space");
    }
    return {};
}

inline std::optional<ModelPreparationProblem> fromRawValue(const QString& raw) {
    for (const auto problem :
         {ModelPreparationProblem::mirror, ModelPreparationProblem::download, ModelPreparationProblem::space})
        if (raw == rawValue(problem)) return problem;
    return std::nullopt;
}

} // namespace ModelPreparationProblems
} // namespace sorvel::whisper
