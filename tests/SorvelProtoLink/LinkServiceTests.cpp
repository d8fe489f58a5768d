// The link service on 127.0.0.1 against the phone double, in a temporary home with the real
// import queue and library: the secure channel and its guards, and the four conversations.

#include "../SorvelProto/JournalFiles.h"
#include "PhoneClient.h"
#include "Platform/Link/ServicePublisher.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Link/Link.h"
#include "SorvelProto/Link/LinkJson.h"
#include "SorvelProto/Link/LinkProtocol.h"
#include "SorvelProto/Link/PairingCode.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Settings/Preferences.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDir>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <thread>

namespace sorvel::proto {
namespace {

using namespace std::chrono_literals;
using phone::PhoneConnection;
using phone::PhoneOptions;
namespace L = SorvelLink;

// Visible at once under the name it was given.
class InstantPublisher final : public platform::ServicePublisher {
public:
    void publish(const QString& name, quint16) override {
        QTimer::singleShot(0, this, [this, name] { Q_EMIT established(name); });
    }
    void withdraw() override {}
};

// What one phone conversation ended with.
struct Outcome {
    std::optional<QByteArray> answer;
    std::string error;
    int version = 0;
    int cipher = 0;
};

class LinkServiceTest : public test::HomeTest {
protected:
    LinkServiceTest() {
        ImportQueue::Dependencies parts;
        parts.file = home.path() + QStringLiteral("/queue.json");
        parts.library = &library;
        parts.keepAwake = &keeper;
        parts.processJob = [](QUuid, std::stop_token) -> QCoro::Task<> { co_return; };
        queue = std::make_unique<ImportQueue>(std::move(parts));
        Link::Seams seams;
        seams.clock = clock.clock();
        seams.publisher = [] { return std::make_unique<InstantPublisher>(); };
        seams.computerName = [] { return QStringLiteral("Рабочий"); };
        seams.importedFolder = [this] { return imported(); };
        seams.queue = [this]() -> ImportQueue& { return *queue; };
        seams.library = [this]() -> Library& { return library; };
        seams.note = [](int) { return std::optional<QString>(); };
        seams.address = QHostAddress::LocalHost;
        link = std::make_unique<Link>(std::move(seams));
        link->setIsOn(true);
        EXPECT_TRUE(test::waitUntil([&] { return link->state() == Link::State::listening; }));
    }
    ~LinkServiceTest() override {
        EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
        link.reset();
    }

    [[nodiscard]] QString imported() const { return home.dataHome() + QStringLiteral("/Imported"); }
    [[nodiscard]] QStringList importedFiles() const {
        return QDir(imported()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    [[nodiscard]] QStringList journal() const {
        return test::withoutTimes(test::readLines(Trace::filePath()));
    }

    // Runs the phone's side on a thread of its own while this thread serves.
    Outcome phone(const std::function<QByteArray(PhoneConnection&)>& talk, PhoneOptions options = {}) {
        if (options.code.isEmpty()) options.code = link->code();
        Outcome outcome;
        std::atomic_bool done = false;
        const quint16 port = link->port();
        std::thread thread([&] {
            try {
                PhoneConnection connection(QStringLiteral("127.0.0.1"), port, options);
                outcome.version = connection.protocolVersion();
                outcome.cipher = connection.cipherId();
                outcome.answer = talk(connection);
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done.load(); }, 30s));
        thread.join();
        // The service's own end of the conversation.
        EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
        test::spin(20ms);
        return outcome;
    }

    static L::Envelope envelope(L::Kind kind, const QString& title = QStringLiteral("Звонок")) {
        return {L::version, QStringLiteral("call.m4a"), 0,    QDateTime::currentDateTimeUtc(),
                title,      QStringLiteral("Пиксель"),  kind, {},
                {}};
    }

    Outcome upload(const QString& name, qint64 bytes, qint64 sent, const std::optional<QString>& uuid = {}) {
        return phone([&](PhoneConnection& c) {
            L::Envelope request = envelope(L::Kind::audio);
            request.name = name;
            request.bytes = bytes;
            request.uuid = uuid;
            c.sendFrame(L::write(request));
            QByteArray audio(sent, 'a');
            for (qint64 i = 0; i < sent; ++i)
                audio[i] = char(i % 251);
            c.send(audio);
            if (sent < bytes) return QByteArray("cut");
            return c.receiveFrame();
        });
    }

    // An hour ahead of the library's own clock, so clamped phone times still lie after its stamps.
    test::ManualClock clock{QDateTime::currentDateTimeUtc().addSecs(3600)};
    KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    Library library;
    std::unique_ptr<ImportQueue> queue;
    std::unique_ptr<Link> link;
};

TEST_F(LinkServiceTest, OnlyThePairedCodeGetsThroughTheHandshake) {
    EXPECT_EQ(Link::stateLine(link->state(), link->failure(), link->publishedName()),
              QStringLiteral("Виден в сети как «Рабочий»"));
    QString wrong = link->code();
    wrong[0] = wrong[0] == u'2' ? u'3' : u'2';
    struct Case {
        const char* what;
        PhoneOptions options;
        bool through;
    };
    const Case cases[] = {
        {"the paired code", {link->code(), PhoneOptions::Tls::phone, {}}, true},
        {"the code with a space", {link->code().insert(3, u' '), PhoneOptions::Tls::phone, {}}, true},
        {"another code", {wrong, PhoneOptions::Tls::phone, {}}, false},
        {"another identity", {link->code(), PhoneOptions::Tls::phone, "stranger"}, false},
        {"TLS 1.2 with the same key", {link->code(), PhoneOptions::Tls::tls12Only, {}}, false},
        {"no key at all", {link->code(), PhoneOptions::Tls::noPsk, {}}, false},
    };
    for (const Case& c : cases) {
        const Outcome outcome = phone(
            [&](PhoneConnection& connection) {
                L::Envelope request = envelope(L::Kind::link, QStringLiteral("https://example.com/v"));
                connection.sendFrame(L::write(request));
                return connection.receiveFrame();
            },
            c.options);
        EXPECT_EQ(outcome.answer.has_value(), c.through) << c.what << ": " << outcome.error;
        if (c.through) {
            EXPECT_EQ(outcome.version, TLS1_3_VERSION) << c.what;
            EXPECT_EQ(outcome.cipher, 0x1301) << c.what;
            EXPECT_EQ(*outcome.answer, QByteArray(R"({"accepted":true})"));
        }
    }
    // Two links got through; nothing of the refused ones reached the queue.
    EXPECT_EQ(queue->jobs().size(), 2);
    EXPECT_EQ(journal().filter(QStringLiteral("связка: приём не удался - ")).size(), 4);
}

TEST_F(LinkServiceTest, TheCodeIsKeptPrivateAndABadStoredOneIsReplaced) {
    const QString settings = UserDefaults::standard()->fileName();
    const auto mode = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(settings).constData(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(), 0600u);
    Preferences::setFlag(QStringLiteral("sorvel.proto.sounds"), false);
    EXPECT_EQ(mode(), 0600u) << "a later write keeps it";

    for (const char* stored : {"abcdef", "123456", "2345"}) {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QStringLiteral("sorvel.proto.link.code"), QString::fromUtf8(stored));
        UserDefaults::sync(*defaults);
        defaults.reset();
        const QString code = link->code();
        EXPECT_TRUE(L::isCode(code)) << stored;
        EXPECT_EQ(link->code(), code) << "made once, then kept";
    }
}

TEST_F(LinkServiceTest, FailedHandshakesCloseTheDoorForAMinuteAndIdleOnesAreCut) {
    QString wrong = link->code();
    wrong[5] = wrong[5] == u'2' ? u'3' : u'2';
    const auto pull = [](PhoneConnection& c) {
        c.sendFrame(L::write(envelope(L::Kind::pull)));
        return c.receiveFrame();
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(phone(pull, {wrong, {}, {}}).answer);
    EXPECT_EQ(
        journal()
            .filter(QStringLiteral("связка: слишком много неудачных попыток связи - приём закрыт на 60 с"))
            .size(),
        1);
    EXPECT_FALSE(phone(pull).answer) << "even the right code waits out the block";
    clock.advance(61s);
    EXPECT_TRUE(phone(pull).answer);

    // A connection that never says a word is cut when the handshake's 10 s are up, and counts
    // as no transfer meanwhile.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, link->port());
    ASSERT_TRUE(idle.waitForConnected(5000));
    const int sleeping = clock.pendingSleeps();
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() > sleeping; }));
    EXPECT_EQ(link->receiving(), 0);
    clock.advance(9s);
    test::spin(50ms);
    EXPECT_EQ(idle.state(), QAbstractSocket::ConnectedState);
    clock.advance(1s);
    EXPECT_TRUE(test::waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(LinkServiceTest, AtMostEightConnectionsAndAStalledPhoneIsCutAfterAMinute) {
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < Link::maxConnections + 2; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, link->port());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
    }
    const auto cut = [&] {
        return std::count_if(idle.cbegin(), idle.cend(),
                             [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    EXPECT_TRUE(test::waitUntil([&] { return cut() == 2; })) << cut();
    EXPECT_EQ(journal().filter(QStringLiteral("связка: лишнее соединение отклонено - открыто 8")).size(), 1);
    clock.advance(10s);
    EXPECT_TRUE(test::waitUntil([&] { return cut() == qsizetype(idle.size()); }));
    // Handshakes that ran out of time count as failed ones: the address waits out its block.
    clock.advance(61s);

    // Past the handshake, a phone that sends nothing holds a transfer until a minute without a
    // byte has passed.
    std::atomic_bool done = false;
    const quint16 port = link->port();
    const QString code = link->code();
    std::string error;
    std::thread thread([&] {
        try {
            PhoneConnection connection(QStringLiteral("127.0.0.1"), port, {code, {}, {}});
            connection.receiveFrame();
        } catch (const std::exception& e) {
            error = e.what();
        }
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return link->receiving() == 1; }));
    clock.advance(59s);
    test::spin(50ms);
    EXPECT_FALSE(done.load());
    clock.advance(2s);
    EXPECT_TRUE(test::waitUntil([&] { return done.load(); }));
    thread.join();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
}

TEST_F(LinkServiceTest, UploadsLandInImportedUnderFreeNamesAndQueue) {
    const Outcome first = upload(QStringLiteral("call.m4a"), 200'000, 200'000, QStringLiteral("PHONE-1"));
    ASSERT_TRUE(first.answer) << first.error;
    EXPECT_EQ(*first.answer, QByteArray(R"({"accepted":true})"));
    EXPECT_EQ(importedFiles(), QStringList{QStringLiteral("call.m4a")});
    EXPECT_EQ(QFileInfo(imported() + QStringLiteral("/call.m4a")).size(), 200'000);
    ASSERT_EQ(queue->jobs().size(), 1);
    EXPECT_EQ(queue->jobs().front().title, QStringLiteral("Звонок"));
    EXPECT_EQ(link->received(), 1);
    EXPECT_EQ(link->last(), QStringLiteral("Звонок · с телефона «Пиксель»"));
    EXPECT_EQ(journal().filter(QStringLiteral("связка: принял «Звонок» с телефона «Пиксель»")).size(), 1);

    ASSERT_TRUE(upload(QStringLiteral("call.m4a"), 10, 10).answer);
    ASSERT_TRUE(upload(QStringLiteral("call.m4a"), 10, 10).answer);
    EXPECT_EQ(importedFiles(), (QStringList{QStringLiteral("call 2.m4a"), QStringLiteral("call 3.m4a"),
                                            QStringLiteral("call.m4a")}));
    EXPECT_EQ(queue->jobs().size(), 3);
    EXPECT_EQ(link->received(), 3);
}

TEST_F(LinkServiceTest, BadNamesEmptyAndCutUploadsLeaveNothing) {
    struct Case {
        QString name;
        qint64 bytes;
        qint64 sent;
        const char* line;
    };
    const Case cases[] = {
        {QStringLiteral("../call.m4a"), 10, 10, "Заголовок посылки не разобран"},
        {QStringLiteral("a\u0001b.m4a"), 10, 10, "Заголовок посылки не разобран"},
        {QStringLiteral(".."), 10, 10, "Заголовок посылки не разобран"},
        {QString(256, u'a'), 10, 10, "Заголовок посылки не разобран"},
        {QStringLiteral("call.m4a"), 0, 0, "Заголовок посылки не разобран"},
        {QStringLiteral("call.m4a"), qint64(1) << 60, 0, "На диске не хватает места для записи"},
        {QStringLiteral("call.m4a"), 200'000, 70'000, "Связь оборвалась"},
    };
    for (const Case& c : cases) {
        const qsizetype before = journal().filter(QStringLiteral("связка: приём не удался - ")).size();
        const Outcome outcome = upload(c.name, c.bytes, c.sent);
        EXPECT_TRUE(!outcome.answer || *outcome.answer == "cut") << c.line;
        EXPECT_TRUE(test::waitUntil([&] {
            return journal().filter(QStringLiteral("связка: приём не удался - ")).size() == before + 1;
        })) << c.line;
        EXPECT_TRUE(journal()
                        .filter(QStringLiteral("связка: приём не удался - "))
                        .constLast()
                        .endsWith(QString::fromUtf8(c.line)))
            << journal().constLast().toStdString();
        EXPECT_EQ(importedFiles(), QStringList()) << c.name.toStdString();
    }
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(link->received(), 0);
    EXPECT_EQ(link->last(), QString());
}

TEST_F(LinkServiceTest, LinksNeedExactlyHttpOrHttps) {
    struct Case {
        const char* title;
        bool taken;
    };
    const Case cases[] = {
        {"https://www.example.com/watch?v=1", true},
        {"http://example.com/v", true},
        {"httpx://example.com/v", false},
        {"HTTP://example.com/v", false},
        {"ftp://example.com/v", false},
        {"просто слова", false},
        {"https://", false},
    };
    int taken = 0;
    for (const Case& c : cases) {
        const Outcome outcome = phone([&](PhoneConnection& connection) {
            connection.sendFrame(L::write(envelope(L::Kind::link, QString::fromUtf8(c.title))));
            return connection.receiveFrame();
        });
        EXPECT_EQ(outcome.answer.has_value(), c.taken) << c.title;
        taken += c.taken;
        EXPECT_EQ(queue->jobs().size(), taken) << c.title;
    }
    EXPECT_TRUE(queue->jobs().front().isLink());
    EXPECT_EQ(link->last(), QStringLiteral("ссылка с телефона «Пиксель»"));
    EXPECT_EQ(link->received(), 0);
}

L::Record phoneRecord(const QString& uuid, const QDateTime& date, const QDateTime& changedAt) {
    L::Record record;
    record.uuid = uuid;
    record.changedAt = changedAt;
    record.title = QStringLiteral("С телефона ") + uuid;
    record.date = date;
    record.duration = QStringLiteral("01:00");
    record.turns = {{0, QStringLiteral("Ты"), QStringLiteral("Привет"), QStringLiteral("00:00")}};
    return record;
}

TEST_F(LinkServiceTest, PullsAnswerRecordsAndSyncsMergeWithClampedTimes) {
    const QDateTime march(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    library.absorb({{phoneRecord(QStringLiteral("A"), march, march),
                     phoneRecord(QStringLiteral("B"), march.addDays(2), march)},
                    {},
                    {},
                    {}});

    const auto pull = [&](std::optional<QDateTime> since) {
        return phone([&](PhoneConnection& c) {
            L::Envelope request = envelope(L::Kind::pull);
            request.since = since;
            c.sendFrame(L::write(request));
            return c.receiveFrame();
        });
    };
    const Outcome all = pull(std::nullopt);
    ASSERT_TRUE(all.answer) << all.error;
    const QList<L::Record> records = L::readRecords(*all.answer);
    QStringList uuids;
    for (const L::Record& r : records)
        uuids.append(r.uuid);
    EXPECT_TRUE(uuids.contains(QStringLiteral("A")) && uuids.contains(QStringLiteral("B")))
        << uuids.join(u',').toStdString();
    for (const L::Record& r : records) {
        EXPECT_TRUE(r.id && r.id->startsWith(QStringLiteral("linux:")));
        EXPECT_FALSE(r.madeOn);
    }
    const Outcome later = pull(march);
    ASSERT_TRUE(later.answer);
    const QList<L::Record> after = L::readRecords(*later.answer);
    EXPECT_FALSE(std::any_of(after.cbegin(), after.cend(), [](const L::Record& r) { return r.uuid == u"A"; }))
        << "a record dated exactly at since is not sent";

    // A grave removes A; a record from a phone whose clock runs years ahead is clamped to now.
    const QDateTime farFuture(QDate(2090, 1, 1), QTime(0, 0), Qt::UTC);
    L::Snapshot offered{{phoneRecord(QStringLiteral("C"), march.addDays(5), farFuture)},
                        {{QStringLiteral("A"), farFuture}},
                        std::nullopt,
                        std::nullopt};
    const Outcome synced = phone([&](PhoneConnection& c) {
        c.sendFrame(L::write(envelope(L::Kind::sync)));
        c.sendFrame(L::write(offered));
        return c.receiveFrame();
    });
    ASSERT_TRUE(synced.answer) << synced.error;
    const L::Snapshot answer = L::readSnapshot(*synced.answer);
    QStringList answered;
    for (const L::Record& r : answer.records) {
        answered.append(r.uuid);
        if (r.uuid == u"C") EXPECT_LE(r.changedAt, clock.now().addSecs(1));
    }
    EXPECT_TRUE(answered.contains(QStringLiteral("C")));
    EXPECT_FALSE(answered.contains(QStringLiteral("A")));
    EXPECT_TRUE(std::any_of(answer.graves.cbegin(), answer.graves.cend(), [&](const L::Grave& g) {
        return g.uuid == u"A" && g.at <= clock.now().addSecs(1);
    }));
    EXPECT_FALSE(answer.summaryKey);
    ASSERT_TRUE(answer.look);
    EXPECT_EQ(journal().filter(QStringLiteral("связка: свёл с телефоном «Пиксель» - принял 1, отдал")).size(),
              1);
}

TEST_F(LinkServiceTest, BadFramesAndOtherVersionsAreRefusedWithTheirReason) {
    struct Case {
        QByteArray bytes;
        const char* line;
    };
    QByteArray v2 = L::write(envelope(L::Kind::pull));
    v2.replace("\"version\":1", "\"version\":2");
    const Case cases[] = {
        {QByteArray::fromHex("00000000"), "Заголовок посылки не разобран"},
        {QByteArray::fromHex("0000fa00"), "Заголовок посылки не разобран"},
        {L::frame(v2), "Телефон другой версии - обнови приложение"},
    };
    for (const Case& c : cases) {
        const qsizetype before = journal().filter(QStringLiteral("связка: приём не удался - ")).size();
        EXPECT_FALSE(phone([&](PhoneConnection& connection) {
                         connection.send(c.bytes);
                         return connection.receiveFrame();
                     }).answer);
        const QStringList failures = journal().filter(QStringLiteral("связка: приём не удался - "));
        ASSERT_EQ(failures.size(), before + 1) << c.line;
        EXPECT_TRUE(failures.constLast().endsWith(QString::fromUtf8(c.line)))
            << failures.constLast().toStdString();
    }
}

} // namespace
} // namespace sorvel::proto
