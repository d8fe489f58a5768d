// The application's own stores in the data folder that have no target of their own, the first
// byte choosing which reads the rest: the voice prints, the summary edits, a worker's marker. Each
// reads through the bounded parser; what one accepts must survive its own rewrite (the prints:
// read back whole, none refused).

#include "FuzzSupport.h"
#include "SorvelProto/Summary/SummaryEdits.h"
#include "SorvelProto/Transcription/WorkerProcessRegistry.h"
#include "SorvelProto/People/Voiceprints.h"

#include <stdexcept>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

void readPrints(const QByteArray& file) {
    std::size_t refused = 0;
    const auto prints = fuzz::readOrNothing<std::exception>([&] { return Voiceprints::decode(file, &refused); });
    if (!prints) return;
    const std::optional<QByteArray> written = Voiceprints::encode(*prints);
    fuzz::require(written.has_value(), "a print read can be written");
    std::size_t again = 0;
    const auto reread = fuzz::mustRead<std::exception>([&] { return Voiceprints::decode(*written, &again); },
                                                       "written prints decode");
    fuzz::require(again == 0 && reread.size() == prints->size(), "written prints all read back");
}

void readEdits(const QByteArray& file) {
    const std::optional<SummaryEdits::Edits> edits = SummaryEdits::decode(file);
    if (!edits) return;
    const QByteArray written = SummaryEdits::encode(*edits);
    const std::optional<SummaryEdits::Edits> reread = SummaryEdits::decode(written);
    fuzz::require(reread.has_value(), "written summary edits decode");
    fuzz::require(SummaryEdits::encode(*reread) == written, "the summary edits survive a rewrite");
}

void readMarker(const QByteArray& file) {
    using WorkerProcessRegistry::Marker;
    const std::optional<Marker> marker = Marker::decode(file);
    if (!marker) return;
    fuzz::require(marker->pid > 0, "a marker names a process");
    fuzz::require(Marker::decode(marker->encoded()) == marker, "a marker survives a rewrite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray file = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        readPrints(file);
        break;
    case 1:
        readEdits(file);
        break;
    default:
        readMarker(file);
        break;
    }
    return 0;
}
