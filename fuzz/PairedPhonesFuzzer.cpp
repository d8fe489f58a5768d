// The paired phones' file ("Link/paired.json"): whatever it holds, what is read is at most eight
// addresses, each an address and each once, and what is read survives its own rewrite with its
// mark; an older list's code digest is read as it stands.

#include "FuzzSupport.h"
#include "SorvelProto/Link/PairedPhones.h"
#include "SorvelProto/Link/PairedPhonesFile.h"

#include <QSet>

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > std::size_t(PairedPhones::largestFile)) return 0;
    const std::optional<PairedPhonesFile::Stored> stored = PairedPhonesFile::decode(fuzz::bytes(data, size), PairedPhones::most);
    if (!stored) return 0;
    fuzz::require(stored->addresses.size() <= PairedPhones::most, "at most eight phones");
    QSet<QString> seen;
    for (const QHostAddress& address : stored->addresses) {
        fuzz::require(!address.isNull(), "every phone has an address");
        fuzz::require(!seen.contains(address.toString()), "each phone once");
        seen.insert(address.toString());
    }
    const QString mark = stored->mark.value_or(QStringLiteral("0123456789abcdef0123456789abcdef"));
    const std::optional<PairedPhonesFile::Stored> again =
        PairedPhonesFile::decode(PairedPhonesFile::encode(mark, stored->addresses), PairedPhones::most);
    fuzz::require(again.has_value(), "the list written reads");
    fuzz::require(again->mark == mark && !again->code, "the list written keeps its mark and no code");
    fuzz::require(again->addresses == stored->addresses, "the list written keeps its phones in order");
    return 0;
}
