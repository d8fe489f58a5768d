#pragma once

#include <QCoro/QCoroTask>

namespace sorvel::recorder {

// What the recorder asks before capture starts; each throws a RecorderError on refusal.
class RecorderPermissionChecking {
public:
    virtual ~RecorderPermissionChecking() = default;

    virtual QCoro::Task<> requireMicrophonePermission() = 0;
    virtual QCoro::Task<> requireSystemAudioCapturePermission() = 0;
};

} // namespace sorvel::recorder
