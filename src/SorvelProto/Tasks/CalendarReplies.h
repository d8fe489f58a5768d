#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QByteArrayList>
#include <QtGlobal>
#include <memory>

class QNetworkReply;

namespace sorvel::proto {

// The answers of calendar servers (CalDAV, the Google API and its token endpoint) are read whole,
// so each is capped while it arrives: past the cap the reply is aborted and never fills memory.
namespace CalendarReplies {

// A day of a crowded calendar measures tens of KB, an account's calendar list a few.
inline constexpr qint64 bound = 16 * 1024 * 1024;

// What a capped reply ends with.
class TooLarge final : public SorvelError {
public:
    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelProto.CalendarReplies.TooLarge");
    }
    [[nodiscard]] QString userText() const override {
        return QStringLiteral("Сервер календаря прислал ответ больше 16 МБ");
    }
    [[nodiscard]] QString codeName() const override { return QStringLiteral("too_large"); }
};

// What Qt holds of a capped reply at a time before it is taken.
inline constexpr qint64 piece = 256 * 1024;

// Takes a reply's body from its start as it arrives, so Qt holds at most a piece of it: the reply
// is aborted once it announces or brings more than the bound, even while the main thread is busy.
class Cap {
public:
    explicit Cap(QNetworkReply& reply, qint64 limit = bound);
    // Whether the reply was cut for its size; then it has no body.
    [[nodiscard]] bool exceeded() const;
    // The body taken so far: the whole body once the reply finished. The reply itself holds none.
    [[nodiscard]] QByteArray body() const;

private:
    struct State {
        QByteArrayList pieces;
        qint64 size = 0;
        qint64 limit = 0;
        bool over = false;
        void take(QNetworkReply& reply);
        void cut(QNetworkReply& reply);
    };
    QNetworkReply* m_reply;
    std::shared_ptr<State> m_state;
};

} // namespace CalendarReplies
} // namespace sorvel::proto
