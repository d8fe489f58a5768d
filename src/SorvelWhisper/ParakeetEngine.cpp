/*
 * Brings a speech model into memory on demand and runs recognition on a worker thread. A
 * transcription first awaits preparation, which returns at once when a recognizer is held, joins a
 * running load, or starts one that downloads if needed and then creates the recognizer. Waiters
 * share a Load object that carries the completion event and any error.
 */
#include "ParakeetEngine.h"

#include "ParakeetMirror.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/EngineCall.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace sorvel::whisper {

ParakeetEngine::ParakeetEngine(QString root, mirror::ModelMirrorDownloader downloader, int threads, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_downloader(std::move(downloader))
    , m_threads(threads) {
    m_thread.setObjectName(QStringLiteral("ParakeetEngine"));
    m_thread.start();
}

ParakeetEngine::~ParakeetEngine() {
    // A QThread must not be destroyed while running, so the thread is stopped and joined before
    // the members go.
    m_thread.quit();
    m_thread.wait();
}

QString ParakeetEngine::defaultRoot() {
    return QDir(storage::Xdg::dataHome()).filePath(QStringLiteral("SorvelSpeech/Models/") +
                                                   QLatin1String(ParakeetMirror::model));
}

QCoro::Task<> ParakeetEngine::prepare(StageHandler stage) {
    if (m_manager) co_return;
    std::shared_ptr<Load> running = m_loading;
    if (!running) {
        running = std::make_shared<Load>();
        // Set before load() is called: a QCoro task starts running immediately, and load() clears
        // this field at its end.
        m_loading = running;
        async::detach(load(running, std::move(stage)), QStringLiteral("диктовка: загрузка модели"), this);
    }
    co_await running->done;
    // Each waiter gets the same error. Neither field stays set after a failure, so the next call
    // starts a new load.
    if (running->error) std::rethrow_exception(running->error);
}

QCoro::Task<> ParakeetEngine::load(std::shared_ptr<Load> load, StageHandler stage) {
    const QPointer<ParakeetEngine> self(this);
    const QString root = m_root;
    try {
        if (!QFileInfo::exists(QDir(root).filePath(QLatin1String(ParakeetRecognizer::completeMark)))) {
            auto installing = ParakeetMirror::install(root, m_downloader, [stage](std::optional<double> progress) {
                if (stage) stage({Stage::Kind::downloading, progress});
            });
            co_await std::move(installing);
        }
        if (stage) stage({Stage::Kind::loading, std::nullopt});
        // Root and the thread count are copied into the job, so the worker reads no engine
        // members.
        auto creating = async::offThread(m_thread, [root, threads = m_threads] {
            const async::EngineCall call;
            return std::shared_ptr<ParakeetRecognizer>(ParakeetRecognizer::create(root, threads));
        });
        std::shared_ptr<ParakeetRecognizer> made = co_await std::move(creating);
        if (!self) co_return;
        m_manager = std::move(made);
    } catch (...) {
        load->error = std::current_exception();
    }
    // The engine may have been destroyed during an await, after which its members must not be
    // touched.
    if (!self) co_return;
    // Cleared before the event is set, so a waiter that resumes and prepares again cannot join a
    // finished load.
    m_loading.reset();
    load->done.set();
}

QCoro::Task<DictationSpeechResult> ParakeetEngine::transcribe(std::vector<float> samples) {
    auto preparing = prepare();
    co_await std::move(preparing);
    // The job's own shared pointer keeps the recognizer alive until recognition ends.
    auto recognising = async::offThread(m_thread, [manager = m_manager, samples = std::move(samples)] {
        const async::EngineCall call;
        return manager->transcribe(samples);
    });
    co_return co_await std::move(recognising);
}

} // namespace sorvel::whisper
