// The phone link's frames: a length prefix and a JSON body, the first byte choosing which the
// body is (an envelope, a receipt, a list of records or a whole snapshot). A frame's length is
// checked against its bound as the link checks it; a body may only fail with DecodingError, and
// what it reads, written again and framed, reads back equal.

#include "FuzzSupport.h"
#include "SorvelProto/Link/Frame.h"
#include "SorvelProto/Link/LinkJson.h"
#include "SorvelProto/Link/LinkProtocol.h"
#include "SorvelStorage/DecodingError.h"

using namespace sorvel;
using namespace sorvel::proto;
namespace L = sorvel::proto::SorvelLink;

namespace {

template <typename Read>
void readBack(const QByteArray& body, Read read) {
    const auto value = fuzz::readOrNothing<DecodingError>([&] { return read(body); });
    if (!value) return;
    const QByteArray framed = L::frame(L::write(*value));
    const std::optional<quint32> length = L::length(framed);
    fuzz::require(length && qsizetype(*length) == framed.size() - 4, "a written frame carries its length");
    const auto again = fuzz::mustRead<DecodingError>([&] { return read(framed.mid(4)); }, "a written body reads");
    fuzz::require(again == *value, "a body survives its rewrite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray stream = fuzz::bytes(data + 1, size - 1);
    const std::optional<quint32> length = L::length(stream);
    const bool snapshot = data[0] % 4 == 3;
    if (!length || *length < 1 || *length > (snapshot ? L::maxSnapshot : L::maxEnvelope)) return 0;
    // What the stream holds of the body: a shorter one is still read, as a fuzzer rarely matches.
    const QByteArray body = stream.mid(4, qsizetype(*length));
    switch (data[0] % 4) {
    case 0:
        readBack(body, [](const QByteArray& json) { return L::readEnvelope(json); });
        break;
    case 1:
        readBack(body, [](const QByteArray& json) { return L::readReceipt(json); });
        break;
    case 2:
        readBack(body, [](const QByteArray& json) { return L::readRecords(json); });
        break;
    default:
        readBack(body, [](const QByteArray& json) { return L::readSnapshot(json); });
        break;
    }
    return 0;
}
