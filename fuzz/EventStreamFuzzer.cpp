// A server-sent event stream arriving in pieces. The first byte chooses where the body is cut;
// the lines (and so the events) must not depend on the cuts.

#include "FuzzSupport.h"
#include "SorvelAPI/SSELineSplitter.h"
#include "SorvelAPI/SSEParser.h"

#include <vector>

using namespace sorvel::api;

namespace {

QStringList lines(const std::vector<QByteArray>& pieces) {
    SSELineSplitter splitter;
    QStringList all;
    for (const QByteArray& piece : pieces)
        all += splitter.feed(piece);
    if (auto last = splitter.finish()) all.append(*last);
    return all;
}

std::vector<SSEEvent> events(const QStringList& lines) {
    SSEParser parser;
    std::vector<SSEEvent> all;
    for (const QString& line : lines)
        if (auto event = parser.consume(line)) all.push_back(*event);
    if (auto event = parser.finish()) all.push_back(*event);
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray body = sorvel::fuzz::bytes(data + 1, size - 1);
    // Pieces of 0 to 4 bytes, empty ones included as a socket may deliver them, drawn from the
    // first byte; never two empty pieces in a row.
    std::vector<QByteArray> pieces;
    std::uint32_t state = data[0] | 1u;
    bool lastEmpty = false;
    for (qsizetype at = 0; at < body.size();) {
        state = state * 1103515245u + 12345u;
        qsizetype length = qsizetype((state >> 16) % 5);
        if (length == 0 && lastEmpty) length = 1;
        lastEmpty = length == 0;
        pieces.push_back(body.mid(at, length));
        at += length;
    }
    const QStringList whole = lines({body});
    sorvel::fuzz::require(lines(pieces) == whole, "lines do not depend on where the body is cut");
    for (const QString& line : whole)
        sorvel::fuzz::require(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')),
                              "a line holds no line end");
    for (const SSEEvent& event : events(whole))
        (void)event;
    return 0;
}
