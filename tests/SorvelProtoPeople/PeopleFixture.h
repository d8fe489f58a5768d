#pragma once

#include "JournalFiles.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/Turn.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/Voiceprints.h"
#include "support/OwnProcess.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QStringList>
#include <vector>

namespace sorvel::test {

// A people test's world: its own home, the real people directory behind the records library,
// notices and guest notices captured.
class PeopleTest : public HomeTest {
public:
    static QString dataFile(const QString& name);
    static QByteArray dataBytes(const QString& name);

protected:
    PeopleTest();
    ~PeopleTest() override;

    struct Line {
        proto::Voice voice;
        QString time;
        QString text = QStringLiteral("слово");
    };
    // A finished recording with these lines and that audio file (made when missing).
    int addRecord(const QString& title, const std::vector<Line>& lines, const QString& audio = {});
    static proto::Voice voice(int id, const QString& name);
    // A unit vector along axis a; one in the plane of axes a and b at that cosine to a. The
    // model's length by default: the prints file keeps only those.
    static std::vector<float> axis(int a, int size = proto::VoiceEmbedder::dimension);
    static std::vector<float> toward(int a, int b, double cosine, int size = proto::VoiceEmbedder::dimension);
    // axis(a) as the prints file writes it.
    static QString axisJson(int a);
    // A measurement of a voice as if the engine had heard it.
    static void seedKnown(int item, int voice, const std::vector<float>& vector, double purity = 1.0);
    // A print of the person, straight into the store.
    static void seedPrint(const proto::Person& person, int fromItem, const std::vector<float>& vector,
                          std::optional<QString> clip = std::nullopt);
    static void writeData(const QString& name, const QByteArray& bytes);
    static QStringList journal();
    // The journal lines written since the last call.
    QStringList newJournal();
    // Data-folder files whose names start so.
    static QStringList dataFilesStartingWith(const QString& prefix);

    QStringList notices;
    QStringList guests;
    int balinks = 0;

private:
    qsizetype m_seenJournal = 0;
};

} // namespace sorvel::test
