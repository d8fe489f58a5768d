/*
 * Builds the mixed track from the recorded ones. renderMixedAudio() picks the input tracks, has
 * wide ones replaced by mono copies and clears the old mix; mix() then sums the tracks block by
 * block into an AAC file under a temporary name and renames it into place. Temporary copies are
 * removed on success and on failure alike, and a failed run leaves no mix behind.
 */
#include "MixedAudioFileRenderer.h"

#include "AacFileEncoder.h"
#include "AudioFileReader.h"
#include "CaptureErrorText.h"
#include "CaptureJournal.h"
#include "MicrophoneDownmix.h"
#include "RecorderError.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>

namespace sorvel::recorder {
namespace {

// One second at 48 kHz. mix() also detects the end of a track by a block shorter than this.
constexpr int64_t kBlockFrames = 48000;
const AudioFormat kMixFormat = AudioFormat::standard(AacFileEncoder::sampleRate, AacFileEncoder::channels);

} // namespace

void MixedAudioFileRenderer::renderMixedAudio(const RecordingSessionPaths& paths,
                                              const RecordingAudioSources& sources) const {
    const std::optional<QString> output = paths.track(RecordingTrackKind::mixed);
    if (!output) throw RecorderError(RecorderError::Case::recoveryFailed);
    QStringList inputs;
    if (sources.includesMicrophone) {
        if (const auto microphone = paths.track(RecordingTrackKind::microphone)) inputs << *microphone;
    }
    if (sources.systemAudio.captures()) {
        if (const auto system = paths.track(RecordingTrackKind::system)) inputs << *system;
    }
    // No selected source has a track path, so there is nothing to mix.
    if (inputs.isEmpty()) throw RecorderError(RecorderError::Case::recoveryFailed);

    // Stays outside the try because composable() deletes its own copies when it throws. The object
    // must live until the mix is done: it holds the locks that keep a sweep in another process
    // from deleting the copies.
    const MicrophoneDownmix::Composable composable = MicrophoneDownmix::composable(inputs);
    try {
        // The old mix has to go first, since QFile::rename in mix() does not overwrite an existing
        // file.
        if (QFile::exists(*output) && !QFile::remove(*output))
            throw RecorderError(RecorderError::Case::writerFailed);
        mix(composable.urls, *output);
    } catch (...) {
        for (const QString& file : composable.temporary)
            QFile::remove(file);
        // A mix cut short by a full disk gives its room back to the session file and the record;
        // it is made again from the tracks once there is room.
        QFile::remove(*output);
        throw;
    }
    for (const QString& file : composable.temporary)
        QFile::remove(file);
}

void MixedAudioFileRenderer::mix(const QStringList& files, const QString& output) const {
    std::vector<std::unique_ptr<AudioFileReader>> readers;
    for (const QString& file : files) {
        QString trouble;
        try {
            if (!QFileInfo(file).isFile()) {
                trouble = QStringLiteral("файла нет");
            } else {
                // Each reader is asked for the mix's sample rate, so the same frame index means
                // the same instant in each track.
                auto reader =
                    std::make_unique<AudioFileReader>(file, AudioFormat::standard(kMixFormat.sampleRate, 0));
                readers.push_back(std::move(reader));
            }
        } catch (const std::exception& error) {
            trouble = QStringLiteral("не читается: ") + CaptureErrorText::describe(error);
        }
        // A track that cannot be opened is reported and left out, and the others are still mixed.
        if (!trouble.isEmpty() && m_journal)
            m_journal->deliver(CaptureEvent::Side::session, CaptureEvent::Level::failure,
                               QStringLiteral("смешанная дорожка без ") + QFileInfo(file).fileName() +
                                   QStringLiteral(" - ") + trouble);
    }
    // Written beside the target and renamed, so a failed mix leaves no half file under its name.
    const QString temporary = QFileInfo(output).dir().filePath(
        QStringLiteral(".mix-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
        QStringLiteral(".m4a"));
    int64_t total = 0;
    try {
        AacFileEncoder encoder(temporary, false);
        auto sum = PcmBuffer::make(kMixFormat, kBlockFrames);
        std::vector<bool> ended(readers.size(), false);
        std::vector<int64_t> lengths(readers.size(), 0);
        // Runs until the longest track ends; one that ended earlier adds silence. Tracks of 100000
        // and 50000 frames give blocks of 48000, 48000 and 4000, 100000 in all.
        while (std::find(ended.begin(), ended.end(), false) != ended.end()) {
            // The buffer is reused for each block and the tracks are added to it, so the previous
            // sum must be cleared.
            std::fill_n(sum->plane(0), kBlockFrames, 0.0f);
            std::fill_n(sum->plane(1), kBlockFrames, 0.0f);
            int64_t longest = 0;
            for (size_t index = 0; index < readers.size(); ++index) {
                if (ended[index]) continue;
                const std::shared_ptr<PcmBuffer> block = readers[index]->read(kBlockFrames);
                // A track of exactly 96000 frames is not marked here until its third read, which
                // returns 0 frames.
                if (block->frameLength() < kBlockFrames) ended[index] = true;
                lengths[index] += block->frameLength();
                longest = std::max(longest, block->frameLength());
                // A mono track plays in both channels at full level.
                for (uint32_t c = 0; c < 2; ++c) {
                    float* out = sum->plane(c);
                    // Stereo keeps its sides: channel 0 goes to the left, channel 1 to the right.
                    const float* in = block->plane(std::min(c, block->format().channels - 1));
                    for (int64_t f = 0; f < block->frameLength(); ++f)
                        out[f] += in[f];
                }
            }
            // Clipped only after the tracks are summed: 0.8 + 0.7 = 1.5 becomes 1.0.
            for (uint32_t c = 0; c < 2; ++c) {
                float* out = sum->plane(c);
                for (int64_t f = 0; f < longest; ++f)
                    out[f] = std::clamp(out[f], -1.0f, 1.0f);
            }
            sum->setFrameLength(longest);
            encoder.write(*sum);
            total += longest;
        }
        for (size_t index = 0; index < readers.size(); ++index) {
            if (lengths[index] == 0 && m_journal)
                m_journal->deliver(CaptureEvent::Side::session, CaptureEvent::Level::failure,
                                   QStringLiteral("смешанная дорожка без ") +
                                       QFileInfo(files[int(index)]).fileName() +
                                       QStringLiteral(" - в дорожке нет звука"));
        }
        // Also reached when no reader could be opened, as the loop then never runs.
        if (total == 0) throw RecorderError(RecorderError::Case::writerFailed);
        // The file has to be completed before the rename below puts it under its final name.
        encoder.finish();
    } catch (const RecorderError&) {
        // The encoder is declared inside the try, so it is already destroyed when its file is
        // removed. This handler must stay ahead of the general one, which would turn each error
        // into writerFailed and lose its case.
        QFile::remove(temporary);
        throw;
    } catch (const std::exception&) {
        QFile::remove(temporary);
        throw RecorderError(RecorderError::Case::writerFailed);
    }
    // Both names are in one folder, so the finished file is moved without leaving its file system.
    if (!QFile::rename(temporary, output) || !QFileInfo(output).isFile()) {
        QFile::remove(temporary);
        throw RecorderError(RecorderError::Case::writerFailed);
    }
}

} // namespace sorvel::recorder
