#pragma once

#include "MeetingDetail.h"
#include "MeetingIDs.h"

#include "SorvelStorage/SorvelError.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace sorvel::meetings {

// What a text export writes: the meeting's transcript or its summary.
enum class MeetingTextExportKind { transcript, summary };

namespace MeetingTextExportKinds {
inline constexpr std::array<MeetingTextExportKind, 2> allCases{MeetingTextExportKind::transcript,
                                                               MeetingTextExportKind::summary};
QString rawValue(MeetingTextExportKind kind);
std::optional<MeetingTextExportKind> fromRawValue(const QString& text);
} // namespace MeetingTextExportKinds

// An export asked for from a list row, before the meeting's detail is at hand.
struct MeetingTextExportRequest {
    MeetingID meetingID;
    MeetingTextExportKind kind = MeetingTextExportKind::transcript;
    friend bool operator==(const MeetingTextExportRequest&, const MeetingTextExportRequest&) = default;
};

// Everything one saved file needs.
struct MeetingTextExportPayload {
    MeetingID meetingID;
    MeetingTextExportKind kind = MeetingTextExportKind::transcript;
    QString filename;
    QString text;

    // "<meeting id>-<kind>-<file name>".
    [[nodiscard]] QString id() const;
    friend bool operator==(const MeetingTextExportPayload&, const MeetingTextExportPayload&) = default;
};

struct MeetingTextExportAvailability {
    bool hasTranscript = false;
    bool hasSummary = false;
    [[nodiscard]] bool isAvailable(MeetingTextExportKind kind) const {
        return kind == MeetingTextExportKind::transcript ? hasTranscript : hasSummary;
    }
    friend bool operator==(const MeetingTextExportAvailability&, const MeetingTextExportAvailability&) = default;
};

// The export the list runs now: a row export fetching its detail, or a file being chosen and written.
struct MeetingTextExportOperation {
    struct Preparing {
        std::uint64_t generation = 0;
        std::uint64_t id = 0;
        MeetingTextExportRequest request;
        friend bool operator==(const Preparing&, const Preparing&) = default;
    };
    struct Saving {
        std::uint64_t generation = 0;
        std::uint64_t id = 0;
        MeetingTextExportPayload payload;
        friend bool operator==(const Saving&, const Saving&) = default;
    };
    std::variant<Preparing, Saving> value;
    friend bool operator==(const MeetingTextExportOperation&, const MeetingTextExportOperation&) = default;
};

class MeetingTextExportError final : public SorvelError {
public:
    enum class Kind { writeFailed, destinationUnavailable };

    static MeetingTextExportError writeFailed(QString message) { return {Kind::writeFailed, std::move(message)}; }
    static MeetingTextExportError destinationUnavailable() { return {Kind::destinationUnavailable, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelMeetings.MeetingTextExportError"); }
    [[nodiscard]] int code() const override { return int(m_kind); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }

    friend bool operator==(const MeetingTextExportError& a, const MeetingTextExportError& b) {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    MeetingTextExportError(Kind kind, QString message)
        : m_kind(kind),
          m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

// The one result of a save.
struct MeetingTextExportOutcome {
    struct Saved {
        // The name the user finally accepted.
        QString filename;
        friend bool operator==(const Saved&, const Saved&) = default;
    };
    struct Failed {
        MeetingTextExportError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Saved, Failed, Cancelled> value;

    static MeetingTextExportOutcome saved(QString filename) { return {Saved{std::move(filename)}}; }
    static MeetingTextExportOutcome failed(MeetingTextExportError error) { return {Failed{std::move(error)}}; }
    static MeetingTextExportOutcome cancelled() { return {Cancelled{}}; }
    friend bool operator==(const MeetingTextExportOutcome&, const MeetingTextExportOutcome&) = default;
};

// The pure rules: which text a kind exports, whether it has any, and the file it proposes.
namespace MeetingTextExport {
// The stored string exactly: the transcript, or summaryText when not empty, else summary.
QString textForExport(MeetingTextExportKind kind, const MeetingDetail& detail);
MeetingTextExportAvailability availability(const MeetingDetail& detail);
// Nothing when the text is empty; the file is the sanitized title, "-", the kind, ".txt", the
// title cut at whole characters so the name fits in the file system's 255 bytes.
std::optional<MeetingTextExportPayload> payload(const MeetingID& meetingID, MeetingTextExportKind kind,
                                                const MeetingDetail& detail);
QString filename(const QString& title, MeetingTextExportKind kind);
} // namespace MeetingTextExport

} // namespace sorvel::meetings
