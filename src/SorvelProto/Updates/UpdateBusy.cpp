/*
 * Answers whether an update may be installed now and, if not, gives the user the reason in
 * Russian. current polls the application's services and two optional hooks into a plain Snapshot,
 * and reason turns that snapshot into one sentence, so the wording depends on nothing but the
 * flags. busy joins the two for an install during use. quitBusy takes a shorter path that asks
 * only about recording and an offered call. Nothing is cached: each call reads the services again.
 */
#include "Updates/UpdateBusy.h"

#include "Agent/AgentRuntime.h"
#include "Captions/LiveCaptions.h"
#include "Connections/Connections.h"
#include "Design/ModalPopups.h"
#include "Detail/ShotCaptions.h"
#include "Dictation/Dictation.h"
#include "Link/Link.h"
#include "Memory/MemoryBank.h"
#include "People/VoiceRecognition.h"
#include "Processing/ImportQueue.h"
#include "Processing/ProcessingState.h"
#include "Processing/Reprocessing.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingState.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "Summary/SummaryEngine.h"
#include "Summary/SummaryService.h"
#include "Titles/AutoTitle.h"
#include "Transcription/BatchTranscriptionRuntime.h"
#include "People/Voiceprints.h"

#include <QGuiApplication>

namespace sorvel::proto {
namespace {

// An empty std::function throws when called, so a hook that was not set has to be tested first and
// counts as no.
bool ask(const std::function<bool()>& hook) {
    return hook && hook();
}

// Wider than the recording flag alone: a pause, a start still under way and a recorder that is
// still running all count. Both current and quitBusy use it, so the two checks agree on what a
// recording is.
bool recordingNow() {
    return RecordingState::shared().isRecording() || RecordingState::shared().isPaused() ||
           (RootStateHooks::shared().startingRecording && RootStateHooks::shared().startingRecording()) ||
           Recorder::shared().isRunning();
}

bool callOffering() {
    return ask(ShellHooks::shared().callOffering);
}

// The shared middle has no space at its end, so the ending must bring its own leading space and
// the opening its trailing one. "Сейчас идёт запись — " and " она закончится." give "Сейчас идёт
// запись — установить обновление можно, когда она закончится."
QString waitFor(const char* opening, const char* ending) {
    return QString::fromUtf8(opening) + QStringLiteral("установить обновление можно, когда") + QString::fromUtf8(ending);
}

} // namespace

// Starts with both hooks empty. Whoever owns the answer assigns a field through this reference,
// and until then the flag reads false.
UpdateBusyHooks& UpdateBusyHooks::shared() {
    static UpdateBusyHooks hooks;
    return hooks;
}

UpdateBusy::Snapshot UpdateBusy::current() {
    const UpdateBusyHooks& hooks = UpdateBusyHooks::shared();
    Snapshot snapshot;
    snapshot.recording = recordingNow();
    snapshot.callStarting = callOffering();
    snapshot.inCall = ask(hooks.inCall);
    // Three separate owners can be transcribing; any one of them is enough.
    snapshot.transcribing = ProcessingState::shared().isBusy() || Reprocessing::shared().running() ||
                            BatchTranscriptionRuntime::shared().activeTranscriptions() > 0;
    snapshot.importing = ImportQueue::shared().inWork() > 0;
    snapshot.receiving = Link::shared().receiving() > 0;
    snapshot.voices = VoiceRecognition::shared().running() || Voiceprints::shared().busy();
    snapshot.memory = !MemoryBank::shared().busy().isEmpty();
    snapshot.summary = SummaryEngine::shared().building().has_value() || SummaryService::shared().busy();
    snapshot.assistant = AgentRuntime::shared().running();
    snapshot.titling = AutoTitle::shared().busy().has_value() || ShotCaptions::shared().busy().has_value();
    snapshot.connecting = !Connections::shared().busy().empty();
    snapshot.dictation = Dictation::shared().active();
    snapshot.liveCaptions = LiveCaptions::shared().running();
    snapshot.models = ask(hooks.modelsDownloading);
    // Qt reports only modal windows here, so popups tracked by ModalPopups have to be asked about
    // separately.
    snapshot.windowOpen = QGuiApplication::modalWindow() != nullptr || ModalPopups::shared().anyOpen();
    return snapshot;
}

// The row order is the priority: with both recording and windowOpen set, the recording sentence is
// returned. The open window comes last, as its sentence asks the user to act rather than wait. A
// flag added to Snapshot needs a row here, or it will not hold back the update.
std::optional<QString> UpdateBusy::reason(const Snapshot& snapshot) {
    const std::pair<bool, QString> sentences[] = {
        {snapshot.recording, waitFor("Сейчас идёт запись — ", " она закончится.")},
        {snapshot.callStarting, waitFor("Сейчас начинается запись созвона — ", " она закончится.")},
        {snapshot.inCall, QStringLiteral("Сейчас идёт созвон — установить обновление можно после него.")},
        {snapshot.transcribing, waitFor("Сейчас идёт расшифровка — ", " она закончится.")},
        {snapshot.importing, waitFor("Сейчас разбираются файлы — ", " разбор закончится.")},
        {snapshot.receiving, waitFor("Сейчас принимается запись с телефона — ", " приём закончится.")},
        {snapshot.voices, waitFor("Сейчас узнаются голоса — ", " это закончится.")},
        {snapshot.memory, waitFor("Сейчас запись отправляется в память — ", " отправка закончится.")},
        {snapshot.summary, waitFor("Сейчас собирается саммари — ", " оно будет готово.")},
        {snapshot.assistant, waitFor("Сейчас SORVEL AI готовит ответ — ", " он ответит.")},
        {snapshot.titling, waitFor("Сейчас нейросеть подписывает запись — ", " она закончит.")},
        {snapshot.connecting, waitFor("Сейчас подключается помощник — ", " подключение закончится.")},
        {snapshot.dictation, waitFor("Сейчас идёт диктовка — ", " она закончится.")},
        {snapshot.liveCaptions, waitFor("Сейчас идут живые субтитры — ", " они выключатся.")},
        {snapshot.models, waitFor("Сейчас скачиваются модели — ", " загрузка закончится.")},
        {snapshot.windowOpen, QStringLiteral("Поверх SORVEL открыто окно — закройте его и нажмите «Установить» снова.")},
    };
    for (const auto& [set, sentence] : sentences)
        if (set) return sentence;
    return std::nullopt;
}

// Returns lower-case fragments without a full stop, unlike the complete sentences of reason.
// Recording wins when both are true.
std::optional<QString> UpdateBusy::quitReason(bool recording, bool callStarting) {
    if (recording) return QStringLiteral("идёт запись");
    if (callStarting) return QStringLiteral("начинается запись созвона");
    return std::nullopt;
}

std::optional<QString> UpdateBusy::busy() {
    return reason(current());
}

// Skips current, so a transcription or download under way does not hold back an update on quit.
std::optional<QString> UpdateBusy::quitBusy() {
    return quitReason(recordingNow(), callOffering());
}

} // namespace sorvel::proto
