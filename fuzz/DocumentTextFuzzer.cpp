// An imported document's text, the first byte choosing the reader of the rest: an ODT's
// content.xml, a DOCX's word/document.xml, RTF, plain text. A reader may only refuse with the
// import's failure, and never gives a text past the bound: counts a document names (a run of
// spaces) included.

#include "FuzzSupport.h"
#include "SorvelProto/Processing/DocumentImport.h"
#include "SorvelProto/Processing/ImportFailure.h"

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray document = fuzz::bytes(data + 1, size - 1);
    const auto text = fuzz::readOrNothing<ImportFailure>([&] {
        switch (data[0] % 4) {
        case 0:
            return DocumentImport::openDocumentText(document);
        case 1:
            return DocumentImport::wordText(document);
        case 2:
            return DocumentImport::rtfText(document);
        default:
            return DocumentImport::plainText(document);
        }
    });
    if (!text) return 0;
    fuzz::require(text->size() <= DocumentImport::textCap, "a document's text stays within the bound");
    (void)fuzz::readOrNothing<ImportFailure>([&] { return DocumentImport::tidy(*text); });
    return 0;
}
