/*
 * Hands a notice to one process-wide replaceable sink, or writes it to the journal while that sink
 * is empty.
 */
#include "Services/TransientNotice.h"

#include "Journal/Trace.h"

namespace sorvel::proto::TransientNotice {

namespace {

// Built on first use, so setSink works however early it is called.
std::function<void(const QString&)>& noticeSink() {
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void show(const QString& text) {
    if (const auto& sink = noticeSink())
        sink(text);
    else
        Trace::write(Trace::Kind::notice, text);
}

void setSink(std::function<void(const QString&)> sink) {
    noticeSink() = std::move(sink);
}

} // namespace sorvel::proto::TransientNotice
