#include "Voiceprints.h"

#include "Journal/Trace.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/Event.h"
#include "VoiceModelMirror.h"

#include <QDir>
#include <QPointer>
#include <cxxabi.h>
#include <typeinfo>

namespace sorvel::proto {
namespace {

// The name of a failure's type, for the journal.
QString errorTypeName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& known) {
        return known.typeName();
    } catch (const std::exception& other) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(other).name(), nullptr, nullptr, &status);
        const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : typeid(other).name());
        std::free(demangled);
        return name;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

// One preparation that every caller of engine() waits for.
struct Voiceprints::Preparation {
    async::Event done;
    Engine engine;
    std::exception_ptr error;
};

Voiceprints::Voiceprints(QObject* parent)
    : QObject(parent) {
    loadStore();
}

Voiceprints::~Voiceprints() = default;

namespace {
Voiceprints* sharedVoiceprints = nullptr;
}

Voiceprints& Voiceprints::shared() {
    if (!sharedVoiceprints) sharedVoiceprints = new Voiceprints;
    return *sharedVoiceprints;
}

void Voiceprints::reopen() {
    m_prints.clear();
    m_messy.clear();
    m_known.clear();
    m_readOnly = false;
    loadStore();
    if (!m_loading) {
        m_embedder.reset();
        m_brokenInstall = false;
        loadModel = [](PhaseCallback phase) { return loadFromMirror(std::move(phase)); };
        setModel(ModelPhase::idle());
    }
    Q_EMIT printsChanged();
    Q_EMIT messyChanged();
}

Voiceprints* Voiceprints::existing() {
    return sharedVoiceprints;
}

void Voiceprints::setModel(ModelPhase phase) {
    if (m_model == phase) return;
    m_model = std::move(phase);
    Q_EMIT modelChanged();
}

QCoro::Task<Voiceprints::Engine> Voiceprints::engine() {
    if (m_embedder) co_return Engine(m_embedder);
    if (m_model.kind == ModelPhase::Kind::failed) throw ModelUnavailable(m_model.text);
    std::shared_ptr<Preparation> preparation = m_loading;
    const bool starter = !preparation;
    if (starter) {
        preparation = std::make_shared<Preparation>();
        m_loading = preparation;
        async::detach(runPreparation(preparation), QStringLiteral("голоса: подготовка модели"), this);
    }
    co_await preparation->done;
    if (starter && m_loading == preparation) m_loading.reset();
    if (preparation->error) std::rethrow_exception(preparation->error);
    co_return Engine(preparation->engine);
}

QCoro::Task<> Voiceprints::runPreparation(std::shared_ptr<Preparation> preparation) {
    const QPointer<Voiceprints> self(this);
    try {
        auto preparing = prepareModel();
        preparation->engine = co_await std::move(preparing);
    } catch (...) {
        preparation->error = std::current_exception();
    }
    // Over as soon as it ends: its waiters resume a turn of the event loop later, and a retry
    // made in between must start a preparation of its own.
    if (self && self->m_loading == preparation) self->m_loading.reset();
    preparation->done.set();
}

QCoro::Task<Voiceprints::Engine> Voiceprints::prepareModel() {
    const QPointer<Voiceprints> self(this);
    PhaseCallback phase = [self](ModelPhase reported) {
        if (!self) return;
        // A late download report never overwrites loading, ready or failed.
        const auto now = self->m_model.kind;
        if (reported.kind == ModelPhase::Kind::downloading && now != ModelPhase::Kind::idle &&
            now != ModelPhase::Kind::downloading)
            return;
        self->setModel(std::move(reported));
    };
    try {
        auto loading = loadModel(phase);
        Engine loaded = co_await std::move(loading);
        if (!self) co_return loaded;
        m_embedder = loaded;
        setModel(ModelPhase::ready());
        co_return loaded;
    } catch (...) {
        const auto error = std::current_exception();
        if (!self) throw;
        QString text = QStringLiteral("Модель голосов не загрузилась.");
        QString trace = errorTypeName(error);
        m_brokenInstall = false;
        try {
            std::rethrow_exception(error);
        } catch (const VoiceModelMirror::MirrorError& mirrorError) {
            m_brokenInstall = mirrorError.kind() == VoiceModelMirror::MirrorError::Case::loadFailed;
            text = mirrorError.errorDescription();
            trace = mirrorError.traceDescription();
        } catch (...) {
        }
        setModel(ModelPhase::failed(text));
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("голоса: модель отпечатков не поднялась - ") + trace);
        throw;
    }
}

void Voiceprints::resetModel() {
    if (m_model.kind != ModelPhase::Kind::failed) return;
    if (m_brokenInstall) {
        QDir(VoiceModelMirror::installFolder()).removeRecursively();
        m_brokenInstall = false;
    }
    setModel(ModelPhase::idle());
}

} // namespace sorvel::proto
