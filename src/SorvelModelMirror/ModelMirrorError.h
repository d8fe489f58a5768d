/*
 * Defines a single value type for the mirror client's failures: a case plus a flat set of payload
 * fields. The private constructor forces creation through the named factories, which pair each
 * case with its payload. Callers branch on kind() and read the matching accessors, while code that
 * knows only the base class uses the type name, code and trace text.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QString>
#include <variant>

namespace sorvel::mirror {

// The one error of the model mirror client. It has no user text: callers wrap it in their own
// errors and put its trace text into their journal lines.
class ModelMirrorError final : public SorvelError {
public:
    // The position of a case is its public code(), from 0 for manifestUnsupported to 8 for
    // installFailed. Inserting or reordering cases changes the codes of those after it, so new
    // ones belong at the end.
    enum class Case {
        manifestUnsupported,
        manifestUnreachable,
        platformUnavailable,
        platformNotReady,
        badResponse,
        checksumMismatch,
        notEnoughSpace,
        archiveBroken,
        installFailed,
    };

    static ModelMirrorError manifestUnsupported(QString reason);
    static ModelMirrorError manifestUnreachable(QString reason);
    static ModelMirrorError platformUnavailable(QString platform);
    static ModelMirrorError platformNotReady(QString platform, QString status);
    static ModelMirrorError badResponse(int status);
    static ModelMirrorError checksumMismatch(QString role, QString expected, QString actual);
    static ModelMirrorError notEnoughSpace(qint64 needBytes, qint64 freeBytes);
    static ModelMirrorError archiveBroken(QString role, QString reason);
    static ModelMirrorError installFailed(QString reason);

    [[nodiscard]] Case kind() const { return m_case; }
    // Payload fields; those the case does not carry are empty or 0.
    [[nodiscard]] const QString& reason() const { return m_reason; }
    [[nodiscard]] const QString& platform() const { return m_platform; }
    // The platform's state as text, set by platformNotReady; the HTTP number is in httpStatus().
    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] int httpStatus() const { return m_httpStatus; }
    [[nodiscard]] const QString& role() const { return m_role; }
    // The hash as the manifest spells it, possibly in upper case, whereas the comparison in the
    // downloader ignores its case.
    [[nodiscard]] const QString& expected() const { return m_expected; }
    [[nodiscard]] const QString& actual() const { return m_actual; }
    // Both byte counts are set by notEnoughSpace; a 0 in another case means that the field is not
    // carried.
    [[nodiscard]] qint64 needBytes() const { return m_needBytes; }
    [[nodiscard]] qint64 freeBytes() const { return m_freeBytes; }

    [[nodiscard]] QString traceDescription() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelModelMirror.ModelMirrorError");
    }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    // Forwards to traceDescription, so code holding the base type gets the same text.
    [[nodiscard]] QString traceText() const override { return traceDescription(); }

    // Compares every payload field whatever the case. That works because unused fields keep their
    // defaults, and it means that a new field has to be added here too, or errors differing in it
    // would compare equal.
    friend bool operator==(const ModelMirrorError& a, const ModelMirrorError& b) {
        return a.m_case == b.m_case && a.m_reason == b.m_reason && a.m_platform == b.m_platform &&
               a.m_status == b.m_status && a.m_httpStatus == b.m_httpStatus && a.m_role == b.m_role &&
               a.m_expected == b.m_expected && a.m_actual == b.m_actual && a.m_needBytes == b.m_needBytes &&
               a.m_freeBytes == b.m_freeBytes;
    }

private:
    explicit ModelMirrorError(Case kind)
        : m_case(kind) {}

    // Has no default value: the constructor must supply the case.
    Case m_case;
    QString m_reason;
    QString m_platform;
    QString m_status;
    int m_httpStatus = 0;
    QString m_role;
    QString m_expected;
    QString m_actual;
    qint64 m_needBytes = 0;
    qint64 m_freeBytes = 0;
};

} // namespace sorvel::mirror
