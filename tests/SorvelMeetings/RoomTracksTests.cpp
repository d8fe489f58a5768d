#include "RoomCall.h"
#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelMeetings/MeetingTrackActivity.h"
#include "SorvelMeetings/MeetingTrackSpeakerSplitter.h"
#include "SorvelMeetings/MeetingTrackTones.h"
#include "SpanPrinting.h"
#include "support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

// The call of RoomCallWindowTest as its two tracks hold it, mixed here as capture mixes the
// applications' streams (the system track in AAC): the real voices' lines 2 to 4 s apart, music
// from another application under them, a fan on the microphone, a ringtone and notifications.
// Each decision of the track split shows its margin on them: how far the voices rise over their
// floors and the music and the fan stay under the line, how far the tones' shares stand over the
// tone line and the voices' under it, and that the lines stay with their side when the music is
// 6 and 10 dB louder (8 and 12 dB over the other side's voice) and the fan 6 dB louder than as
// tried.
namespace {

using namespace sorvel::meetings;
using sorvel::test::RoomCall;
namespace Activity = MeetingTrackActivity;
namespace Splitter = MeetingTrackSpeakerSplitter;
using Span = MeetingDiarizationSegment;
using Side = RoomCall::Side;

constexpr double window = MeetingOwnerSpeakerDetector::windowSeconds;

std::size_t at(double seconds) {
    return std::size_t(std::max(0.0, std::floor(seconds / window)));
}

void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

// What plays beside the call's two voices, and how much louder than as tried.
struct Room {
    const char* name;
    bool music = false;
    bool fan = false;
    bool tones = false;
    double louder = 0; // dB, the music's and the fan's
};

double heldWithin(const std::vector<Span>& spans, double start, double end) {
    double held = 0;
    for (const Span& span : spans)
        held += std::max(0.0, std::min(end, span.end) - std::max(start, span.start));
    return held;
}

class RoomTracksTest : public sorvel::test::HomeTest {
protected:
    const RoomCall& call = RoomCall::spokenBy(RoomCall::Voices::real);
    QString microphone = QDir(home.path()).filePath(QStringLiteral("microphone.wav"));
    QString system = QDir(home.path()).filePath(QStringLiteral("system.m4a"));

    // The notifications' times: one in the widest pause, one under the user's second line.
    [[nodiscard]] std::vector<double> chimes() const {
        const auto [from, to] = call.widestPause();
        std::vector<double> times{(from + to) / 2 - 0.25};
        int owners = 0;
        for (const RoomCall::Line& line : call.lines)
            if (line.side == Side::owner && ++owners == 2) times.push_back(line.start + 0.6);
        return times;
    }

    void mix(const Room& room) {
        const QString gain = QString::number(std::pow(10.0, room.louder / 20));
        if (room.fan) {
            // The fan alone (the microphone with it less the microphone), louder, under the lines.
            run(QStringLiteral("sox"), {QStringLiteral("-m"), QStringLiteral("-v"), gain, call.microphoneWithFan,
                                        QStringLiteral("-v"), QString::number(-std::pow(10.0, room.louder / 20)), call.microphone,
                                        QStringLiteral("-v"), QStringLiteral("1"), call.microphone, microphone});
        } else {
            QFile::remove(microphone);
            ASSERT_TRUE(QFile::copy(call.microphone, microphone));
        }
        QStringList inputs{QStringLiteral("-i"), call.otherSide};
        QStringList filters;
        int count = 1;
        if (room.music) {
            inputs << QStringLiteral("-i") << call.music;
            filters << QStringLiteral("[%1]volume=%2[s%1]").arg(count).arg(gain);
            ++count;
        }
        if (room.tones) {
            inputs << QStringLiteral("-i") << call.ringtone;
            filters << QStringLiteral("[%1]anull[s%1]").arg(count);
            ++count;
            for (const double chime : chimes()) {
                inputs << QStringLiteral("-i") << call.notification;
                filters << QStringLiteral("[%1]adelay=%2:all=1[s%1]").arg(count).arg(qint64(chime * 1000));
                ++count;
            }
        }
        QString joined = QStringLiteral("[0]");
        for (int i = 1; i < count; ++i)
            joined += QStringLiteral("[s%1]").arg(i);
        filters << joined + QStringLiteral("amix=inputs=%1:duration=first:normalize=0").arg(count);
        QFile::remove(system);
        run(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + inputs +
                                          QStringList{QStringLiteral("-filter_complex"), filters.join(QLatin1Char(';')),
                                                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                                      QStringLiteral("128k"), system});
    }

    // Where nothing but the room's background plays: 0.5 s clear of every line and tone.
    [[nodiscard]] std::vector<bool> quiet(std::size_t count, const Room& room) const {
        std::vector<bool> out(count, true);
        const auto clear = [&](double from, double to) {
            for (std::size_t i = at(from - 0.5); i < std::min(count, at(to + 0.5)); ++i)
                out[i] = false;
        };
        for (const RoomCall::Line& line : call.lines)
            clear(line.start, line.end);
        if (room.tones) {
            clear(0, 3);
            for (const double chime : chimes())
                clear(chime, chime + 0.5);
        }
        // The recording's first and last second: the music's own start and end.
        clear(0, 1);
        clear(call.seconds - 1.5, call.seconds);
        return out;
    }
};

// How far each track's voices rise over its floor, and its background (the fan, the music) stays
// under the line, as tried and louder.
TEST_F(RoomTracksTest, VoicesRiseFarOverTheirTracksFloorAndTheFanAndTheMusicStayUnderTheLine) {
    for (const Room& room : {Room{"as tried", true, true, false, 0}, Room{"louder", true, true, false, 6}}) {
        SCOPED_TRACE(room.name);
        mix(room);
        for (const bool onMicrophone : {true, false}) {
            const auto envelope = MeetingOwnerSpeakerDetector::envelope(onMicrophone ? microphone : system);
            ASSERT_TRUE(envelope);
            const std::vector<double> level = Activity::levels(*envelope);
            const std::vector<double> floor = Activity::floors(level);
            double lowestLine = 1e9;
            for (const RoomCall::Line& line : call.lines) {
                if ((line.side == Side::owner) != onMicrophone) continue;
                double highest = -1e9;
                for (std::size_t i = at(line.start); i < std::min(level.size(), at(line.end)); ++i)
                    highest = std::max(highest, level[i] - floor[i]);
                lowestLine = std::min(lowestLine, highest);
            }
            const std::vector<bool> background = quiet(level.size(), room);
            double background_highest = -1e9;
            for (std::size_t i = 0; i < level.size(); ++i)
                if (background[i]) background_highest = std::max(background_highest, level[i] - floor[i]);
            std::cout << room.name << (onMicrophone ? ", microphone" : ", system track")
                      << ": the least of the lines' highest rises " << lowestLine << " dB, the background's highest "
                      << background_highest << " dB over the floor\n";
            EXPECT_LE(background_highest, Activity::voiceAboveFloor - 3);
            // Over the music the other side's voice stays hidden (her lines are the engine's); the
            // user's rises over the fan, 6 dB louder too.
            if (onMicrophone) EXPECT_GE(lowestLine, Activity::voiceAboveFloor + 5);
        }
    }
}

// The tone line's margin on the room's own sounds: the ringtone and the notifications stand far
// over it, every stretch of the real voices under it.
TEST_F(RoomTracksTest, TheTonesStandOverTheToneLineAndTheVoicesStretchesUnderIt) {
    mix({"tones", false, false, true, 0});
    const auto systemShares = MeetingTrackTones::peakShares(system);
    const auto microphoneShares = MeetingTrackTones::peakShares(microphone);
    ASSERT_TRUE(systemShares && microphoneShares);
    const double line = MeetingTrackTones::toneShareAtLeast;
    const auto share = [](const std::vector<double>& shares, double from, double to) {
        return Activity::toneShare(shares, at(from), at(to)).value_or(-1);
    };
    const double ringtone = share(*systemShares, 0.2, 2.8);
    std::cout << "the ringtone: " << ringtone << '\n';
    EXPECT_GE(ringtone, line + 0.05);
    const double pause = chimes().front();
    const double chime = share(*systemShares, pause, pause + 0.4);
    std::cout << "a notification: " << chime << '\n';
    EXPECT_GE(chime, line + 0.05);
    double highest = 0;
    for (const RoomCall::Line& said : call.lines) {
        const double voice = share(said.side == Side::owner ? *microphoneShares : *systemShares, said.start, said.end);
        std::cout << "«" << said.text.toStdString() << "»: " << voice << '\n';
        highest = std::max(highest, voice);
    }
    EXPECT_LE(highest, line - 0.05);
}

// Fault mended: the user's lines went to the other side where the engine drew one span over a
// line of each, or over the whole call (music from another application), and a fan on the
// microphone made the ringtone the user's. With the engine's spans at their worst, every line of
// the user's is the user's and none of hers, the ringtone and the notification in a pause are
// nobody's, as tried and with the music 6 and 10 dB and the fan 6 dB louder. (A tone under music is
// not told from the music: the room as tried had them apart.)
TEST_F(RoomTracksTest, EveryLineStaysWithItsSideBesideMusicAFanAndTones) {
    const QString owner = Splitter::ownerSpeaker;
    const Room rooms[] = {
        {"a plain room"},
        {"music", true, false, false, 0},
        {"louder music", true, false, false, 6},
        {"music louder still", true, false, false, 10},
        {"a fan and tones", false, true, true, 0},
        {"a louder fan and tones", false, true, true, 6},
        {"music and a fan", true, true, false, 0},
    };
    for (const Room& room : rooms) {
        mix(room);
        // The engine's spans: one over the whole call, or each line of the user's joined to the
        // line after it, hers left alone, under one label.
        std::vector<Span> joined;
        for (std::size_t l = 0; l < call.lines.size(); ++l) {
            const RoomCall::Line& line = call.lines[l];
            if (line.side == Side::owner && l + 1 < call.lines.size()) {
                joined.emplace_back(QStringLiteral("s1"), line.start - 0.1, call.lines[l + 1].end + 0.1);
                ++l;
            } else {
                joined.emplace_back(line.side == Side::owner ? QStringLiteral("s1") : QStringLiteral("s2"), line.start - 0.1,
                                    line.end + 0.1);
            }
        }
        for (const auto& [spans, name] : {std::pair{std::vector<Span>{{QStringLiteral("s1"), 0.05, call.seconds - 0.05}}, "one span"},
                                          std::pair{joined, "lines joined"}}) {
            SCOPED_TRACE(testing::Message() << room.name << ", " << name);
            const auto result = Splitter::relabelled(spans, microphone, system);
            ASSERT_TRUE(result);
            for (const RoomCall::Line& line : call.lines) {
                const QString held = holder(result->segments, line.start, line.end);
                if (line.side == Side::owner) {
                    EXPECT_EQ(held, owner) << line.text.toStdString();
                } else {
                    EXPECT_NE(held, owner) << line.text.toStdString();
                    EXPECT_FALSE(held.isEmpty()) << line.text.toStdString();
                }
            }
            if (room.tones) {
                EXPECT_LT(heldWithin(result->segments, 0.1, 2.9), 0.3) << testing::PrintToString(result->segments);
                const double pause = chimes().front();
                EXPECT_LT(heldWithin(result->segments, pause, pause + 0.5), 0.15) << testing::PrintToString(result->segments);
            }
        }
    }
}

} // namespace

// Fault mended: with no headset, the other side's voice heard again by the microphone made the
// microphone «voiced» at her lines' starts, and her first words went to the user. What the
// speakers play is read off the system track at the leak's lag and gain: none of her lines' time
// is the user's own voice, from 6 dB fainter to 6 dB louder than the corpus's -18 dB and at 20 to
// 80 ms, and the user's own voice loses almost nothing to it. Nor where the system track is laid
// 100 to 300 ms late, so that the echo comes first (a call under load: a third of her lines' time
// at 100 ms went to the user, and her words to «Ты»).
TEST_F(RoomTracksTest, WhatTheSpeakersPlayIntoTheMicrophoneIsNeverTheUsersOwnVoice) {
    mix({"no leak", false, false, false, 0});
    const auto systemEnvelope = MeetingOwnerSpeakerDetector::envelope(system);
    const auto clean = MeetingOwnerSpeakerDetector::envelope(call.microphone);
    ASSERT_TRUE(systemEnvelope && clean);
    const std::size_t count = std::max(systemEnvelope->size(), clean->size());
    const std::vector<bool> alone = Activity::ownVoice({*clean, {}}, {*systemEnvelope, {}}, count);
    // A lag under 0: the system track laid that much later, its copy of a word after the echo's.
    for (const auto& [db, ms] : {std::pair{-24, 40}, {-18, 20}, {-18, 40}, {-18, 80}, {-12, 40}, {-18, -100},
                                 {-18, -200}, {-18, -300}}) {
        SCOPED_TRACE(std::to_string(db) + " dB, " + std::to_string(ms) + " ms");
        QFile::remove(microphone);
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), call.microphone,
             QStringLiteral("-i"), call.otherSide, QStringLiteral("-filter_complex"),
             QStringLiteral("[1]pan=mono|c0=0.5*c0+0.5*c1,adelay=%1,volume=%2dB[l];[0][l]amix=inputs=2:"
                            "duration=first:normalize=0")
                 .arg(std::max(ms, 0))
                 .arg(db),
             microphone});
        const auto leaked = MeetingOwnerSpeakerDetector::envelope(microphone);
        ASSERT_TRUE(leaked);
        std::vector<double> late = *systemEnvelope;
        late.insert(late.begin(), at(std::max(0, -ms) / 1000.0), late.front());
        const std::vector<bool> own = Activity::ownVoice({*leaked, {}}, {late, {}}, count);
        // The leak as read: its lag within a window of the one mixed, its gain within 1 dB.
        const std::optional<Activity::Leak> read =
            Activity::leakOf(Activity::levels(*leaked), Activity::levels(late), Activity::sounds({late, {}}, late.size()));
        ASSERT_TRUE(read);
        const double readMs = double(read->lag) * window * 1000;
        EXPECT_NEAR(readMs, ms, 1000 * window);
        EXPECT_NEAR(read->gain, db, 1.0);
        int hers = 0;
        int herOwn = 0;
        int users = 0;
        int kept = 0;
        for (const RoomCall::Line& line : call.lines)
            for (std::size_t i = at(line.start); i < std::min(count, at(line.end)); ++i) {
                if (line.side == Side::other) {
                    ++hers;
                    herOwn += own[i] ? 1 : 0;
                } else if (alone[i]) {
                    ++users;
                    kept += own[i] ? 1 : 0;
                }
            }
        std::cout << db << " dB, " << ms << " ms: read at " << read->gain << " dB, " << readMs << " ms; of her lines' windows " << herOwn << " of " << hers
                  << " the user's own; of the user's own voice " << kept << " of " << users << " kept\n";
        EXPECT_EQ(herOwn, 0);
        EXPECT_GE(kept, 0.95 * users);
    }
}
