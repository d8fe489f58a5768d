// The local model's answers and its cache of proven files: a chat-completion reply of the server
// cleaned into a title, and ".verified.json" as either flavour may have left it.

#include "FuzzSupport.h"
#include "LocalModel/VerifiedModelFiles.h"
#include "SorvelStorage/DecodingError.h"
#include "Titles/AutoTitle.h"

using namespace sorvel;
using namespace sorvel::proto;

namespace {

void checkTitle(const QString& answer) {
    const QString title = AutoTitle::clean(answer);
    fuzz::require(!title.contains(QLatin1Char('\n')), "a title is one line");
    fuzz::require(title.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() <= 5,
                  "a title has at most five words");
    const QString name = AutoTitle::fileName(title);
    for (const QChar c : name)
        fuzz::require(c != u'/' && c.category() != QChar::Other_Control,
                      "a file name holds no slash or control");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    if (const auto answer =
            fuzz::readOrNothing<DecodingError>([&] { return AutoTitle::Answer::decode(input); }))
        for (const QString& content : answer->contents)
            checkTitle(content);
    checkTitle(QString::fromUtf8(input));

    const auto marks = fuzz::readOrNothing<DecodingError>([&] { return VerifiedModelFiles::decode(input); });
    if (!marks) return 0;
    const auto again = fuzz::readOrNothing<DecodingError>(
        [&] { return VerifiedModelFiles::decode(VerifiedModelFiles::encode(*marks)); });
    fuzz::require(again.has_value(), "a written cache reads back");
    fuzz::require(*again == *marks, "a cache survives its rewrite");
    return 0;
}
