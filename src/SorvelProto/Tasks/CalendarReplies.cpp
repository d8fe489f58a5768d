#include "SorvelProto/Tasks/CalendarReplies.h"

#include <QNetworkReply>

namespace sorvel::proto::CalendarReplies {

void Cap::State::cut(QNetworkReply& reply) {
    over = true;
    pieces.clear();
    size = 0;
    reply.abort();
}

void Cap::State::take(QNetworkReply& reply) {
    if (over || reply.bytesAvailable() <= 0) return;
    QByteArray arrived = reply.readAll();
    size += arrived.size();
    if (size > limit) return cut(reply);
    pieces.append(std::move(arrived));
}

Cap::Cap(QNetworkReply& reply, qint64 limit)
    : m_reply(&reply)
    , m_state(std::make_shared<State>()) {
    m_state->limit = limit;
    // Qt's network thread stops reading the socket once this much waits for the main thread, which
    // takes it at each readyRead; without it Qt reads on into memory while the main thread is busy.
    reply.setReadBufferSize(piece);
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [raw = m_reply, state = m_state] {
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!state->over && announced.isValid() && announced.toLongLong() > state->limit) state->cut(*raw);
    });
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply,
                     [raw = m_reply, state = m_state] { state->take(*raw); });
}

bool Cap::exceeded() const {
    return m_state->over;
}

QByteArray Cap::body() const {
    m_state->take(*m_reply);
    return m_state->pieces.join();
}

} // namespace sorvel::proto::CalendarReplies
