#include "SorvelProto/Transcription/TranscriptionHelperEvents.h"

#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelError.h"

#include <QCoreApplication>

namespace sorvel::proto {
namespace {
// A transcript's terminal line runs to megabytes: decoding it must not hold the main thread.
constexpr qsizetype offThreadLineSize = 64 * 1024;
} // namespace

std::shared_ptr<TranscriptionHelperEvents> TranscriptionHelperEvents::read(platform::UniqueFd output) {
    auto events = std::make_shared<TranscriptionHelperEvents>();
    TranscriptionHelperEvents* raw = events.get();
    events->m_reader = std::make_unique<platform::PipeLineReader>(
        std::move(output), [raw](QByteArray line) { raw->take(std::move(line)); },
        [raw](int error) { raw->end(error); });
    events->m_self = events;
    return events;
}

void TranscriptionHelperEvents::take(QByteArray line) {
    if (m_finished) return;
    m_lines.push_back(std::move(line));
    m_changed.set();
}

void TranscriptionHelperEvents::end(int error) {
    m_outputEnded = true;
    m_readError = error;
    m_changed.set();
    // Let go of ourselves outside the reader's own call, which is part of us.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self = std::move(m_self)] {}, Qt::QueuedConnection);
}

QCoro::Task<std::optional<whisper::BatchSessionEvent>> TranscriptionHelperEvents::next() {
    for (;;) {
        if (m_finished) co_return std::nullopt;
        if (!m_lines.empty()) {
            QByteArray line = std::move(m_lines.front());
            m_lines.pop_front();
            try {
                if (line.size() < offThreadLineSize) co_return whisper::BatchSessionEvent::decode(line);
                auto decoding = async::offThread(
                    [line = std::move(line)] { return whisper::BatchSessionEvent::decode(line); });
                co_return co_await decoding;
            } catch (...) {
                m_finished = true;
                m_lines.clear();
                if (m_reader) m_reader->discardRest();
                throw;
            }
        }
        if (m_outputEnded) {
            m_finished = true;
            if (m_readError != 0)
                throw ForeignError::fromErrno(m_readError, QStringLiteral("transcription worker output"));
            co_return std::nullopt;
        }
        m_changed.reset();
        co_await m_changed;
    }
}

} // namespace sorvel::proto
