#include "SorvelProto/Dictation/ParakeetState.h"

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Services/BackendDiagnostics.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelWhisper/ParakeetMirror.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <cerrno>
#include <cmath>

namespace sorvel::proto {

using whisper::ParakeetEngine;
using ParakeetMirrorError = whisper::ParakeetMirror::MirrorError;

QString ParakeetPreparationFailure::kindName(Kind kind) {
    switch (kind) {
    case Kind::download: return QStringLiteral("download");
    case Kind::modelFiles: return QStringLiteral("model_files");
    case Kind::modelLoad: return QStringLiteral("model_load");
    }
    return {};
}

std::optional<ParakeetPreparationFailure::Kind> ParakeetPreparationFailure::kindNamed(const QString& raw) {
    for (Kind kind : {Kind::download, Kind::modelFiles, Kind::modelLoad})
        if (kindName(kind) == raw) return kind;
    return std::nullopt;
}

bool ParakeetPreparationFailure::isMissingFiles(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const whisper::ParakeetMissingFilesError&) {
        return true;
    } catch (const ForeignError& e) {
        return e.domain() == QLatin1String("NSPOSIXErrorDomain") && e.code() == ENOENT;
    } catch (...) {
    }
    return false;
}

ParakeetPreparationFailure ParakeetPreparationFailure::from(std::exception_ptr error, const QString& home) {
    ParakeetPreparationFailure failure;
    try {
        std::rethrow_exception(error);
    } catch (const ParakeetMirrorError& e) {
        failure = {Kind::download, e.userText(), e.traceText()};
    } catch (const SorvelError& e) {
        const QString own = e.userText();
        failure.detail = own.isEmpty() ? e.traceText() : own;
    } catch (const std::exception& e) {
        failure.detail = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (failure.kind != Kind::download) {
        const bool missing = isMissingFiles(error);
        failure.kind = missing ? Kind::modelFiles : Kind::modelLoad;
        failure.reason = missing ? QStringLiteral("Файлы модели диктовки на диске неполные.")
                                 : QStringLiteral("Модель диктовки не загрузилась.");
    }
    if (!home.isEmpty() && home != QLatin1String("/")) failure.detail.replace(home, QStringLiteral("~"));
    return failure;
}

ParakeetState& ParakeetState::shared() {
    // Lives as long as the application.
    static ParakeetState* state = new ParakeetState(std::make_shared<ParakeetEngine>(
        ParakeetEngine::defaultRoot(),
        mirror::ModelMirrorDownloader::live(whisper::ParakeetMirror::manifestTimeout)));
    return *state;
}

ParakeetState::ParakeetState(std::shared_ptr<ParakeetEngine> engine, Journal journal, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_journal(std::move(journal)) {}

ParakeetState::~ParakeetState() = default;

QString ParakeetState::phaseName() const {
    switch (m_phase.kind) {
    case Phase::Kind::unknown: return QStringLiteral("unknown");
    case Phase::Kind::downloading: return QStringLiteral("downloading");
    case Phase::Kind::loading: return QStringLiteral("loading");
    case Phase::Kind::ready: return QStringLiteral("ready");
    case Phase::Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

QString ParakeetState::statusText(const Phase& phase) {
    switch (phase.kind) {
    case Phase::Kind::unknown: return QStringLiteral("Не готова");
    case Phase::Kind::downloading: {
        if (!phase.progress || !std::isfinite(*phase.progress)) return QStringLiteral("Качается");
        const double p = *phase.progress;
        if (p == 0) return QStringLiteral("Начинаю скачивание");
        if (p < 0.01) return QStringLiteral("Качается <1%");
        return QStringLiteral("Качается ") + QString::number(qint64(std::trunc(p * 100))) + QLatin1Char('%');
    }
    case Phase::Kind::loading: return QStringLiteral("Подготавливается");
    case Phase::Kind::ready: return QStringLiteral("Готова");
    case Phase::Kind::failed: return phase.reason;
    }
    return {};
}

void ParakeetState::setPhase(Phase phase) {
    if (phase == m_phase) return;
    m_phase = std::move(phase);
    emit phaseChanged();
}

ParakeetState::Preparation ParakeetState::prepare() {
    if (m_phase.kind == Phase::Kind::ready) return nullptr;
    if (m_preparation) return m_preparation;
    const bool mustDownload =
        !QFileInfo::exists(QDir(m_engine->root()).filePath(QLatin1String(whisper::ParakeetRecognizer::completeMark)));
    if (mustDownload) {
        m_journal({ParakeetNotice::Kind::fetchingFromMirror, std::nullopt});
        setPhase({Phase::Kind::downloading, 0.0, {}});
    } else {
        setPhase({Phase::Kind::loading, std::nullopt, {}});
    }
    m_preparation = std::make_shared<async::Event>();
    async::detach(run(m_preparation, mustDownload), QStringLiteral("диктовка: подготовка модели"), this);
    return m_preparation;
}

void ParakeetState::applyStage(ParakeetEngine::Stage stage) {
    // Late reports never overwrite loading, ready or failed.
    if (m_phase.kind != Phase::Kind::downloading) return;
    if (stage.kind == ParakeetEngine::Stage::Kind::downloading)
        setPhase({Phase::Kind::downloading, stage.progress, {}});
    else
        setPhase({Phase::Kind::loading, std::nullopt, {}});
}

QCoro::Task<> ParakeetState::run(Preparation done, bool mustDownload) {
    const QPointer<ParakeetState> self(this);
    std::exception_ptr error;
    try {
        auto preparing = m_engine->prepare([self](ParakeetEngine::Stage stage) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, stage] {
                    if (self) self->applyStage(stage);
                },
                Qt::QueuedConnection);
        });
        co_await std::move(preparing);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (!error) {
        if (mustDownload) m_journal({ParakeetNotice::Kind::installedFromMirror, std::nullopt});
        setPhase({Phase::Kind::ready, std::nullopt, {}});
        m_journal({ParakeetNotice::Kind::ready, std::nullopt});
    } else {
        // A damaged folder that still has its completeness mark would never be fetched again.
        if (ParakeetPreparationFailure::isMissingFiles(error))
            QFile::remove(QDir(m_engine->root()).filePath(QLatin1String(whisper::ParakeetRecognizer::completeMark)));
        const auto failure = ParakeetPreparationFailure::from(error, QDir::homePath());
        setPhase({Phase::Kind::failed, std::nullopt, failure.reason});
        m_journal({ParakeetNotice::Kind::failed, failure});
    }
    m_preparation.reset();
    done->set();
}

QCoro::Task<whisper::DictationSpeechResult> ParakeetState::transcribe(std::vector<float> samples) {
    if (m_phase.kind != Phase::Kind::ready) {
        if (Preparation running = prepare()) co_await *running;
        if (m_phase.kind != Phase::Kind::ready) throw ParakeetUnavailableError(statusText());
    }
    auto recognising = m_engine->transcribe(std::move(samples));
    co_return co_await std::move(recognising);
}

void ParakeetState::trace(const ParakeetNotice& notice) {
    switch (notice.kind) {
    case ParakeetNotice::Kind::fetchingFromMirror:
        Trace::write(Trace::Kind::action, QStringLiteral("диктовка: беру модель со своего зеркала"));
        return;
    case ParakeetNotice::Kind::installedFromMirror:
        Trace::write(Trace::Kind::state, QStringLiteral("диктовка: модель приехала с зеркала"));
        return;
    case ParakeetNotice::Kind::ready:
        Trace::write(Trace::Kind::state, QStringLiteral("диктовка: модель Parakeet v3 готова"));
        return;
    case ParakeetNotice::Kind::failed: {
        const auto& failure = *notice.failure;
        const QString kind = ParakeetPreparationFailure::kindName(failure.kind);
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("диктовка: модель Parakeet не подготовлена (") + kind + QStringLiteral("): ") +
                         failure.detail);
        Backend::diagnostics().warning(QStringLiteral("dictation.preparation_failed"),
                                       QStringLiteral("Dictation model preparation failed."),
                                       {{QStringLiteral("error_kind"), kind}});
        return;
    }
    }
}

} // namespace sorvel::proto
