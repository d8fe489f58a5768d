#pragma once

#include "SorvelMeetings/MeetingRecordingFeature.h"
#include "SorvelMeetings/MeetingRecordingWidgetPresentation.h"
#include "SorvelMeetings/Store/Store.h"
#include "SorvelMeetings/Store/StoreAdaptor.h"

#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace sorvel::meetings {

using MeetingRecordingStore = store::Store<MeetingRecordingFeature>;

// The recording store's face for the floating widget: the widget's presentation for the last
// moment it was given, rebuilt when that moment or a field it reads changes; a press sends the
// action of the presentation on screen.
class MeetingRecordingStoreObject : public store::StoreAdaptor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the host over its store")
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY presentationChanged)
    Q_PROPERTY(QString status READ status NOTIFY presentationChanged)
    Q_PROPERTY(QString timerText READ timerText NOTIFY presentationChanged)
    Q_PROPERTY(QString timerAccessibilityLabel READ timerAccessibilityLabel NOTIFY presentationChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap mainButton READ mainButton NOTIFY presentationChanged)
    Q_PROPERTY(QVariant pauseButton READ pauseButton NOTIFY presentationChanged)
public:
    explicit MeetingRecordingStoreObject(MeetingRecordingStore* store, QObject* parent = nullptr);

    [[nodiscard]] QDateTime now() const { return m_now; }
    void setNow(const QDateTime& now);
    [[nodiscard]] QString status() const;
    [[nodiscard]] QString timerText() const { return m_presentation.timerText; }
    [[nodiscard]] QString timerAccessibilityLabel() const { return m_presentation.timerAccessibilityLabel; }
    [[nodiscard]] QString accessibilityLabel() const { return m_presentation.accessibilityLabel; }
    [[nodiscard]] QVariantMap mainButton() const { return m_presentation.mainButton.toVariant(); }
    // Null when the presentation has no pause button.
    [[nodiscard]] QVariant pauseButton() const;
    [[nodiscard]] const MeetingRecordingWidgetPresentation& presentation() const { return m_presentation; }
    // The store itself, for the other views that read it; null once it is gone.
    [[nodiscard]] MeetingRecordingStore* store() const { return m_store; }

    Q_INVOKABLE void pressMain();
    Q_INVOKABLE void pressPause();

    // The state the widget draws: the fields it reads, every other one at its initial value.
    static MeetingRecordingFeature::State widgetState(const MeetingRecordingFeature::State& state);

Q_SIGNALS:
    void presentationChanged();

private:
    void rebuild();
    void perform(const std::optional<MeetingRecordingWidgetPrimaryAction>& action);

    QPointer<MeetingRecordingStore> m_store;
    QDateTime m_now = QDateTime::currentDateTimeUtc();
    MeetingRecordingWidgetPresentation m_presentation;
};

} // namespace sorvel::meetings
