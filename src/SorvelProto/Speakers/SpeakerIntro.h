#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The one-time card at the top of the speakers tab: shown until "Понятно" is pressed once,
// which the standard defaults keep. The preference is read when the card is made.
class SpeakerIntro : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    static inline const char* const seenKey = "sorvel.proto.speakers.intro.seen";

    explicit SpeakerIntro(QObject* parent = nullptr);

    [[nodiscard]] bool shown() const { return m_shown; }
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void shownChanged();

private:
    bool m_shown = true;
};

} // namespace sorvel::proto
