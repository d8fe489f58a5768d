/*
 * Maps each case to a fixed diagnostic text with the shared prefix invalid_signal, which also
 * serves as the trace text.
 */
#include "DictationSignalError.h"

namespace sorvel::whisper {

QString DictationSignalError::diagnosticDescription() const {
    switch (m_case) {
    case Case::nonFiniteSample:
        return QStringLiteral("invalid_signal non_finite_sample");
    case Case::nonFiniteConfidence:
        return QStringLiteral("invalid_signal non_finite_confidence");
    case Case::analysisUnavailable:
        return QStringLiteral("invalid_signal analysis_unavailable");
    }
    return {};
}

} // namespace sorvel::whisper
