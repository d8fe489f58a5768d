#pragma once

#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"

namespace sorvel::test {

// The models on loopback mirrors, as the application downloads them from the real ones: the
// steady speech model and the random speaker models, which a test may publish others over.
struct ModelMirrors {
    ModelMirrors() {
        speaker.publish(diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx"),
                                                                  QStringLiteral("embedding.onnx")}));
        speaker.publish(voiceModel, SpeakerMirror::archive({QStringLiteral("embedding.onnx")}));
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisper.manifestURL().toString());
        defaults->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                           speaker.manifestURL(diarizationModel).toString());
        defaults->setValue(QLatin1String(proto::VoiceModelMirror::manifestOverrideKey),
                           speaker.manifestURL(voiceModel).toString());
        defaults->sync();
    }

    WhisperMirror whisper{whisperSteadyFixtureDirectory()};
    SpeakerMirror speaker;
};

} // namespace sorvel::test
