// The journal upload's sources as the upload finds them: any bytes as the action journal, the
// diagnostics log and the milestones, read from any offset. What leaves is only ever public.

#include "FuzzSupport.h"
#include "Diagnostics/JournalUploadSources.h"
#include "SorvelDiagnostics/DiagnosticsPrivacy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace sorvel;
namespace Sources = proto::JournalUploadSources;

namespace {

// The whole value must be 1 to 40 ASCII letters, digits, dots, underscores or hyphens. An empty
// value fails, and \z, unlike $, also refuses a trailing line feed.
bool plain(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral(R"(\A[A-Za-z0-9._-]{1,40}\z)"));
    return pattern.match(value).hasMatch();
}

// A reader that gives nothing for a line passes, since nothing would leave.
void checkPublic(const std::optional<proto::JournalEventDTO>& event) {
    if (!event) return;
    fuzz::require(!diagnostics::DiagnosticsPrivacy::isPrivate(event->category), "the category is public");
    fuzz::require(!diagnostics::DiagnosticsPrivacy::isPrivate(event->message), "the message is public");
    for (auto it = event->metadata.cbegin(); it != event->metadata.cend(); ++it)
        fuzz::require(plain(it.value()) && !diagnostics::DiagnosticsPrivacy::isPrivate(it.value()),
                      "every value kept is short, plain and public");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once and shared by every input of the process, in memory where /dev/shm is writable.
    static const QTemporaryDir folder(
        (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
        QStringLiteral("/sorvel-fuzz-journal-XXXXXX"));
    const QString path = folder.path() + QStringLiteral("/source.log");
    const QByteArray input = fuzz::bytes(data, size);
    {
        // Truncating drops the previous input's bytes, and the block closes the file so that
        // buffered bytes are written before readNew opens the path.
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                          file.write(input) == input.size(),
                      "the input is written");
    }
    // The first byte picks the stored offset, so resumed and shrunk reads are tried too.
    const qint64 offset = size > 0 ? qint64(data[0]) * qint64(size) / 256 : 0;
    // For 200 bytes starting with 128 the offsets are 0, 100 and 210; the last lies past the end,
    // as after a file shrank.
    for (const qint64 from : {qint64(0), offset, qint64(size) + 10}) {
        const Sources::NewLines read = Sources::readNew(path, from);
        fuzz::require(read.offset >= 0 && read.offset <= qint64(size), "the offset lies within the file");
        // Checked only from 0, as a resumed read may start inside a line. For "a\nbc" offsets 0
        // and 2 pass and 3 fails; testing 0 first avoids index -1.
        if (from == 0 && qint64(size) <= Sources::capBytes)
            fuzz::require(read.offset == 0 || input[read.offset - 1] == '\n',
                          "the offset follows a line feed");
        // Each line goes through all three readers, whichever source it resembles.
        for (const QString& line : read.lines) {
            fuzz::require(!line.isEmpty() && !line.contains(QLatin1Char('\n')),
                          "lines are whole and not empty");
            if (const auto action = Sources::action(line, 1); action)
                fuzz::require(action->category == QLatin1String("mac.action") && action->metadata.isEmpty(),
                              "an action keeps no text");
            checkPublic(Sources::event(line, 1));
            checkPublic(Sources::milestone(line, 1));
        }
    }
    return 0;
}
