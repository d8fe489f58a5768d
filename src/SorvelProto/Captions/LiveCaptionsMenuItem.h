#pragma once

#include "SorvelProto/Transcription/BatchTranscriptionRuntimeState.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QQmlApplicationEngine;

namespace sorvel::proto {

class BatchTranscriptionRuntime;
class LiveCaptions;

// The live-captions item of the "Запись" menu: its title follows the captions and the meeting
// model, and choosing it turns captions on or off. Never disabled. Main thread.
class LiveCaptionsMenuItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    LiveCaptionsMenuItem(LiveCaptions& captions, BatchTranscriptionRuntime& runtime,
                         QObject* parent = nullptr);

    [[nodiscard]] QString title() const;
    // Stops running captions, else starts them (the start refuses by itself while the meeting
    // model is loaded).
    Q_INVOKABLE void toggle();

    static QString title(bool running, const BatchTranscriptionRuntimeState& meetingModel, bool keptForWork);
    // Gives the main window the item over the shared captions and runtime, as its initial
    // property "captionsMenu".
    static void offerTo(QQmlApplicationEngine& engine);

Q_SIGNALS:
    void titleChanged();

private:
    QPointer<LiveCaptions> m_captions;
    QPointer<BatchTranscriptionRuntime> m_runtime;
};

} // namespace sorvel::proto
