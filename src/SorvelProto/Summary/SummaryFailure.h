#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QString>

namespace sorvel::proto {

// Every way a summary request can fail, with the Russian text the user sees.
class SummaryFailure final : public SorvelError {
public:
    enum class Case { tooLong, service, transport, noKey, badKey, tooShort, tooSlow, empty };

    // The text's characters, over the 200,000 the summariser takes.
    static SummaryFailure tooLong(qint64 count) { return {Case::tooLong, count, {}}; }
    // The service's own sentence, shown as it is.
    static SummaryFailure service(QString text) { return {Case::service, 0, std::move(text)}; }
    // What the connection failed with.
    static SummaryFailure transport(QString text) { return {Case::transport, 0, std::move(text)}; }
    static SummaryFailure noKey() { return {Case::noKey, 0, {}}; }
    static SummaryFailure badKey() { return {Case::badKey, 0, {}}; }
    static SummaryFailure tooShort() { return {Case::tooShort, 0, {}}; }
    static SummaryFailure tooSlow() { return {Case::tooSlow, 0, {}}; }
    static SummaryFailure empty() { return {Case::empty, 0, {}}; }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] const QString& text() const { return m_text; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SummaryService.Failure"); }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString traceText() const override;

    friend bool operator==(const SummaryFailure& a, const SummaryFailure& b) {
        return a.m_case == b.m_case && a.m_count == b.m_count && a.m_text == b.m_text;
    }

private:
    SummaryFailure(Case kind, qint64 count, QString text)
        : m_case(kind)
        , m_count(count)
        , m_text(std::move(text)) {}

    Case m_case;
    qint64 m_count;
    QString m_text;
};

} // namespace sorvel::proto
