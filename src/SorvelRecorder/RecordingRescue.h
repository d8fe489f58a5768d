#pragma once

#include "RecordingFileRegistry.h"
#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <vector>

namespace sorvel::recorder {

// Saves the sound of a recording whose stop did not complete, and rebuilds a session's mixed
// track with the microphone. Works only on the fixed track files of one session folder.
class RecordingRescue {
public:
    static constexpr double leastSeconds = 1.0;

    struct Outcome {
        // unmixed: the tracks hold sound but the mix could not be written (a full disk); `url` is
        // where it goes once it can be made.
        enum class Kind { found, rebuilt, unmixed, nothing };
        Kind kind = Kind::nothing;
        QString url;
        // The source tracks of a rebuilt mix, microphone before system.
        std::vector<RecordingTrackKind> from;

        bool operator==(const Outcome&) const = default;
    };

    class RemixError final : public SorvelError {
    public:
        explicit RemixError(QString reason, bool diskFull = false)
            : m_reason(std::move(reason))
            , m_diskFull(diskFull) {}
        [[nodiscard]] QString typeName() const override {
            return QStringLiteral("SorvelRecorder.RemixError");
        }
        [[nodiscard]] QString userText() const override {
            if (m_diskFull)
                return QStringLiteral("На диске не осталось места - звук записи не собрался из дорожек");
            return QStringLiteral("Не удалось собрать звук записи заново - подробности в журнале");
        }
        [[nodiscard]] QString traceText() const override { return m_reason; }
        [[nodiscard]] const QString& reason() const { return m_reason; }
        // The mix found no room on its disk.
        [[nodiscard]] bool diskFull() const { return m_diskFull; }
        bool operator==(const RemixError& other) const { return m_reason == other.m_reason; }

    private:
        QString m_reason;
        bool m_diskFull = false;
    };

    explicit RecordingRescue(RecordingFileRegistry registry)
        : m_registry(std::move(registry)) {}

    // Never throws: a problem is nothing. A rebuilt mix takes the mixed track's place in one
    // rename, as `makeMixNow`'s does.
    QCoro::Task<Outcome> rescue(RecordingSessionID session) const;
    // Throws RemixError; the previous mixed track stays until the new one is complete.
    QCoro::Task<std::vector<RecordingTrackKind>> remix(RecordingSessionID session) const;
    [[nodiscard]] bool microphoneIsMultichannel(const RecordingSessionID& session) const;
    [[nodiscard]] bool isMixedTrack(const QString& url, const RecordingSessionID& session) const;

    static QCoro::Task<bool> hasSound(QString url);
    static QCoro::Task<> mix(QStringList sources, QString output);

    // The blocking forms of the above, for callers with a thread of their own.
    [[nodiscard]] Outcome rescueNow(const RecordingSessionID& session) const;
    [[nodiscard]] std::vector<RecordingTrackKind> remixNow(const RecordingSessionID& session) const;
    static bool hasSoundNow(const QString& url);
    // Every source from time zero, summed at full level and clamped, into an AAC .m4a.
    static void mixNow(const QStringList& sources, const QString& output);

    // A session's mixed track that a full disk kept from being written at the stop, or cut short:
    // whether `url` is a session folder's mixed track that is missing, unreadable or more than a
    // little shorter than the longest track beside it that holds sound.
    static bool mixIsMissingNow(const QString& url);
    // Makes it again from the tracks beside it into a temporary there (".mixed.m4a.tmp-<pid>-…",
    // AtomicFile's name, so a sweep knows whether its writer is gone), flushed to disk, then one
    // rename and the folder flushed. Throws RemixError, saying whether the disk was full.
    static void makeMixNow(const QString& url);
    // What a mix killed on its way left in a session's folder: its temporaries whose writer is
    // gone, and the ".remix-<UUID>.m4a" of an earlier build, which nothing writes any more. Every
    // mix sweeps its folder first, and the recordings folder's look at start sweeps every folder.
    // Returns how many went.
    static int sweep(const QString& folder);
    static QCoro::Task<bool> mixIsMissing(QString url);
    static QCoro::Task<> makeMix(QString url);

private:
    RecordingFileRegistry m_registry;
};

} // namespace sorvel::recorder
