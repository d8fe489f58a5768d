#pragma once

#include "FirstFailureNote.h"
#include "MicrophoneDownmix.h"

struct SwrContext;

namespace sorvel::recorder {

// Between the microphone stream and the track writer: every buffer is downmixed by the plan,
// then resampled to the file's format when the rates differ. Trouble is journaled once; the
// buffer is skipped.
class MicrophoneTapConversion {
public:
    MicrophoneTapConversion(AudioFormat input, AudioFormat file, MicrophoneDownmix::Plan plan,
                            CaptureJournal* journal);
    ~MicrophoneTapConversion();
    MicrophoneTapConversion(const MicrophoneTapConversion&) = delete;
    MicrophoneTapConversion& operator=(const MicrophoneTapConversion&) = delete;

    [[nodiscard]] bool converts() const { return m_converter != nullptr; }
    // Nothing: no buffer is written for this one.
    std::shared_ptr<PcmBuffer> convert(const std::shared_ptr<PcmBuffer>& buffer);

private:
    MicrophoneDownmix::Plan m_plan;
    AudioFormat m_fileFormat;
    AudioFormat m_downmixed;
    SwrContext* m_converter = nullptr;
    FirstFailureNote m_failure;
};

} // namespace sorvel::recorder
