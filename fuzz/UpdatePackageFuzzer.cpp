// The texts an update package carries, the first byte choosing which: the signed statement
// ("payload.sig", "share/sorvel/SIGNATURE") or the tree's file list ("share/sorvel/MANIFEST"). A
// statement reads strictly, its signed text is the input's first five lines, and checking its
// signature against any key never passes for a valid one by accident; a list survives its own
// composition.

#include "FuzzSupport.h"
#include "SorvelProto/Updates/UpdateStatement.h"

using namespace sorvel;
using namespace sorvel::proto;

namespace {

void readStatement(const QByteArray& bytes) {
    const std::optional<UpdateStatement> statement = UpdateStatement::parse(bytes);
    if (!statement) return;
    fuzz::require(bytes.startsWith(statement->signedText) && statement->signedText.count('\n') == 5,
                  "the signed text is the statement's first five lines");
    // A key of zeros is no signer's: nothing fuzzed can be valid under it.
    fuzz::require(statement->verify(QByteArray(32, '\0')) != UpdateStatement::Verdict::valid,
                  "no statement is valid under a key nobody holds");
    (void)statement->verify(bytes.left(32));
}

void readManifest(const QByteArray& bytes) {
    const std::optional<QList<UpdateManifestEntry>> entries = UpdateManifest::parse(bytes);
    if (!entries) return;
    const QByteArray composed = UpdateManifest::compose(*entries);
    const std::optional<QList<UpdateManifestEntry>> again = UpdateManifest::parse(composed);
    fuzz::require(again.has_value(), "a composed list parses");
    fuzz::require(*again == *entries, "a list survives its composition");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray text = fuzz::bytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        readStatement(text);
    else
        readManifest(text);
    return 0;
}
