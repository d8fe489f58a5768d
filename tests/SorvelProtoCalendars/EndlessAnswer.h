#pragma once

#include "support/EventLoop.h"
#include "support/HttpMessages.h"
#include "support/HttpStream.h"

#include <memory>

namespace sorvel::test {

// An answer that never says its length and goes on as long as the test feeds it.
inline HttpResponse endlessAnswer(std::shared_ptr<HttpStream> stream, int status = 200) {
    HttpResponse answer = HttpResponse::text({}, status).asChunked();
    answer.stream = std::move(stream);
    return answer;
}

// Feeds the answer a mebibyte at a time while this thread's client reads it, until the client
// closes the connection or 64 MiB went out; answers the mebibytes sent.
inline int feedUntilClosed(HttpStream& stream) {
    int sent = 0;
    while (sent < 64 && !stream.closedByClient()) {
        stream.write(QByteArray(1024 * 1024, ' '));
        ++sent;
        waitUntil([&] { return stream.closedByClient(); }, std::chrono::milliseconds(50));
    }
    return sent;
}

} // namespace sorvel::test
