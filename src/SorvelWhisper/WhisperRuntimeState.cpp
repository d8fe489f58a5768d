/*
 * Translates runtime states into errors and text, and check errors back into states. Both
 * translations out of a state visit the variant with one handler for each alternative. A check
 * error goes through fromCheck to become a state, and blockingError later turns that state into
 * the error shown to whoever needs the runtime.
 */
#include "WhisperRuntimeState.h"

namespace sorvel::whisper {
namespace {

// Merges several lambdas into one callable, so std::visit picks the handler by the alternative's
// type. The uses below have no catch-all, so a new alternative does not compile until it is
// handled.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas in the braces.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The model "large" with the rest "is not loaded." gives "Model 'large' is not loaded."
QString notReady(const QString& model, const char* rest) {
    return QStringLiteral("Model '") + model + QStringLiteral("' ") + QLatin1String(rest);
}

} // namespace

std::optional<WhisperError> WhisperRuntimeState::blockingError() const {
    using Result = std::optional<WhisperError>;
    // std::visit needs the same return type from every handler, hence the explicit Result on each.
    // The four states between invalid and ready all become runtimeUnavailable and differ only in
    // their message.
    return std::visit(
        Overloaded{
            [](const Unavailable& s) -> Result { return WhisperError::runtimeUnavailable(s.reason); },
            [](const ModelMissing& s) -> Result {
                return WhisperError::modelMissing(s.model, s.expectedPath);
            },
            [](const ModelInvalid& s) -> Result { return WhisperError::modelInvalid(s.model, s.reason); },
            [](const Unloaded& s) -> Result {
                return WhisperError::runtimeUnavailable(notReady(s.model, "is not loaded."));
            },
            [](const Downloading& s) -> Result {
                return WhisperError::runtimeUnavailable(notReady(s.model, "is still downloading."));
            },
            [](const Downloaded& s) -> Result {
                return WhisperError::runtimeUnavailable(notReady(s.model, "is downloaded but not loaded."));
            },
            [](const Loading& s) -> Result {
                return WhisperError::runtimeUnavailable(notReady(s.model, "is still loading."));
            },
            [](const Ready&) -> Result { return std::nullopt; },
            [](const Failed& s) -> Result { return s.error; },
        },
        value);
}

WhisperRuntimeState WhisperRuntimeState::fromCheck(const WhisperError& error) {
    // The missing model's path is taken from the error's detail. A modelVerificationFailed, for
    // example, falls to the default and is kept whole in Failed, from where blockingError returns
    // it unchanged.
    switch (error.kind()) {
    case WhisperError::Case::runtimeUnavailable:
        return {Unavailable{error.reason()}};
    case WhisperError::Case::modelMissing:
        return {ModelMissing{error.model(), error.detail()}};
    case WhisperError::Case::modelInvalid:
        return {ModelInvalid{error.model(), error.reason()}};
    default:
        return {Failed{error}};
    }
}

QString WhisperRuntimeState::describe() const {
    // A known progress of 0 prints "0", while an unknown one prints "none".
    auto fraction = [](const std::optional<double>& p) {
        return p ? QString::number(*p) : QStringLiteral("none");
    };
    return std::visit(
        Overloaded{
            [](const Unavailable& s) { return QStringLiteral("unavailable(%1)").arg(s.reason); },
            [](const ModelMissing& s) {
                return QStringLiteral("modelMissing(%1, %2)").arg(s.model, s.expectedPath);
            },
            [](const ModelInvalid& s) {
                return QStringLiteral("modelInvalid(%1, %2)").arg(s.model, s.reason);
            },
            [](const Unloaded& s) { return QStringLiteral("unloaded(%1)").arg(s.model); },
            [&](const Downloading& s) {
                // Passing both values to one arg call fills the places together, so a "%2" inside
                // a model name is not replaced. A half-finished download of "large" reads
                // "downloading(large, 0.5)".
                return QStringLiteral("downloading(%1, %2)").arg(s.model, fraction(s.progress));
            },
            [](const Downloaded& s) { return QStringLiteral("downloaded(%1)").arg(s.model); },
            [&](const Loading& s) {
                return QStringLiteral("loading(%1, %2)").arg(s.model, fraction(s.progress));
            },
            [](const Ready& s) { return QStringLiteral("ready(%1)").arg(s.model); },
            [](const Failed& s) { return QStringLiteral("failed(%1)").arg(s.error.traceText()); },
        },
        value);
}

} // namespace sorvel::whisper
