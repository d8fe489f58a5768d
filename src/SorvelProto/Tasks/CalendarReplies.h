#pragma once

#include "SorvelStorage/SorvelError.h"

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

// Watches a reply from its start: it is aborted once it announces or brings more than the bound.
class Cap {
public:
    explicit Cap(QNetworkReply& reply, qint64 limit = bound);
    // Whether the reply was cut for its size; then its body is not to be read.
    [[nodiscard]] bool exceeded() const;

private:
    QNetworkReply* m_reply;
    qint64 m_limit;
    std::shared_ptr<bool> m_over = std::make_shared<bool>(false);
};

} // namespace CalendarReplies
} // namespace sorvel::proto
