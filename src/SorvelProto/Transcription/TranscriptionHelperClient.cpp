#include "SorvelProto/Transcription/TranscriptionHelperClient.h"

#include "SorvelProto/Transcription/LiveTranscriptionHelperProcess.h"

namespace sorvel::proto {

TranscriptionHelperClient TranscriptionHelperClient::live(std::optional<QString> executableURL,
                                                          QStringList arguments, double terminationGrace,
                                                          std::function<void(const QString&)> trace,
                                                          std::function<QCoro::Task<>(double)> sleep) {
    return {[=](std::stop_token stop) {
        return LiveTranscriptionHelperProcess::launch(executableURL, arguments, terminationGrace, trace,
                                                      sleep, std::move(stop));
    }};
}

} // namespace sorvel::proto
