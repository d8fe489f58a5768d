#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace sorvel::speech {

// How the synthesizer obtains the voice files: given the repository folder, the download base
// and a progress callback (a fraction, or none), it installs them or throws. It and the callback
// may be called from any thread. live() installs from the product's model mirror (TTSMirror).
struct SpeechModelDelivery {
    using Progress = std::function<void(std::optional<double>)>;

    std::function<QCoro::Task<>(QString repositoryFolder, QString downloadBase, Progress progress)> fromMirror;

    static SpeechModelDelivery live();
};

} // namespace sorvel::speech
