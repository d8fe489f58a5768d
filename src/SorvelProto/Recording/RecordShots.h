#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>
#include <utility>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class Library;

// The screenshots of each record: which PNG of a recording's "shots" folder belongs to which
// recording second, in "proto-record-shots.json" in the data folder. Readers see the committed
// screenshots and those the library still holds pending together. The store holds paths only and
// never touches the images. Main thread only.
class RecordShots : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Rises with every change, so views listing screenshots list again.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    // (recording second, absolute path), ordered by second.
    using Shot = std::pair<int, QString>;
    using Seconds = std::map<int, QString>;
    static constexpr auto fileName = "proto-record-shots.json";

    static RecordShots& shared();
    static RecordShots* create(QQmlEngine*, QJSEngine*);
    // A store over this library, reading the file now.
    explicit RecordShots(Library& library, QObject* parent = nullptr);

    [[nodiscard]] QList<Shot> shots(int item) const;
    // Those with from <= second < to, so neighbouring windows never both show one.
    [[nodiscard]] QList<Shot> shots(int item, double from, double to) const;
    // Makes the map the record's committed screenshots and writes the file; on a failed write
    // the record's earlier map is back and the error is thrown. An empty map does nothing.
    void attachDurably(const Seconds& shots, int item);
    [[nodiscard]] int revision() const { return m_revision; }

    // {second, path, clock} of each screenshot, for the views.
    Q_INVOKABLE QVariantList list(int item, double from, double to) const;
    Q_INVOKABLE QVariantList all(int item) const;

    // A decimal key, an optional sign and digits only, within 64 bits.
    static std::optional<qint64> parseKey(const QString& key);
    // One screenshot of the screen into the folder as "shot-<second>.png"; its path, or none.
    static QCoro::Task<std::optional<QString>> capture(QString folder, int second);

Q_SIGNALS:
    void changed();

private:
    void load();
    void write() const;

    Library& m_library;
    std::map<qint64, Seconds> m_byItem;
    // The file was there and could not be read: it is set aside before the first write.
    bool m_damaged = false;
    int m_revision = 0;
};

} // namespace sorvel::proto
