#include "SorvelProto/Tasks/CalendarReplies.h"

#include <QNetworkReply>

namespace sorvel::proto::CalendarReplies {

Cap::Cap(QNetworkReply& reply, qint64 limit)
    : m_reply(&reply)
    , m_limit(limit) {
    const auto check = [raw = m_reply, over = m_over, limit](qint64 size) {
        if (*over || size <= limit) return;
        *over = true;
        raw->abort();
    };
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [raw = m_reply, check] {
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid()) check(announced.toLongLong());
    });
    QObject::connect(m_reply, &QNetworkReply::downloadProgress, m_reply,
                     [check](qint64 received, qint64) { check(received); });
}

bool Cap::exceeded() const {
    return *m_over || m_reply->bytesAvailable() > m_limit;
}

} // namespace sorvel::proto::CalendarReplies
