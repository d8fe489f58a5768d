// The writers of outside assistants' configuration files, in a temporary home: what each file
// holds afterwards, its backup, its mode, and the refusals that leave it as it was.
#include "Connections/ConnectionsConfigError.h"
#include "Connections/ConnectionsFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace sorvel::test {
namespace {

using proto::ConnectionsConfigError;
using ErrorCase = ConnectionsConfigError::Case;
namespace Files = proto::ConnectionsFiles;
using nlohmann::json;

// Builds the settings object the tests hand to Files::write. The Claude cases pass `typed` because
// their file is expected to carry a "type" beside the address. Adding it last does not put it last
// in the file: nlohmann::json keeps object keys sorted, so the expected text reads headers, type,
// url.
json entry(json headers, bool typed = false) {
    json made{{"url", "https://memory.example/mcp"}, {"headers", std::move(headers)}};
    if (typed) made["type"] = "http";
    return made;
}

// The same key stands written out in codexSection and in the expected JSON texts, so changing it
// here means changing it there too.
const json bearer{{"Authorization", "Bearer k1"}};
// The exact bytes a Codex write of entry(bearer) under the name "sorvel" must leave. It ends with
// one line feed and starts without a blank line; cases with text before it add the blank line
// themselves.
const QByteArray codexSection = "[mcp_servers.sorvel]\nurl = \"https://memory.example/mcp\"\n"
                                "http_headers = { Authorization = \"Bearer k1\" }\n";

// One row of the write table. Rows are filled by position, so a new field belongs at the end with
// a default, or the existing rows shift.
struct WriteCase {
    const char* what;
    // Relative to the temporary home. The format follows from this path: for a file that does not
    // exist yet, config.toml comes out as TOML and mcp.json as JSON.
    const char* file;
    // Nothing means there is no file at all, while empty bytes mean a file of length zero. The
    // empty mcp.json row, refused as notJSON, depends on that difference.
    std::optional<QByteArray> before;
    const char* name;
    json entry;
    // Nothing: the file is expected as it was.
    std::optional<QByteArray> after;
    // When true, the backup must hold exactly the bytes of `before`; when false, no backup may
    // exist.
    bool backedUp = false;
    // Nothing means the write must return without a ConnectionsConfigError.
    std::optional<ErrorCase> error;
    // Given to the file planted from `before`; without meaning when the row starts with no file.
    mode_t beforeMode = 0644;
};

// Nothing for a file that is missing or cannot be opened, so comparing two optionals checks both
// existence and bytes.
std::optional<QByteArray> read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Plants a file, making its parent folders first. The mode is set by chmod afterwards because the
// umask would trim it at creation and truncating an existing file keeps the old one. A failed
// assertion leaves this helper, not the test that called it.
void put(const QString& path, const QByteArray& bytes, mode_t mode) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// The mask drops the file type bits: a plain file's 0100644 becomes 0644. stat follows links, so a
// link reports its target's mode, and a missing file gives 0 from the zeroed struct, which matches
// none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

class ConnectionsFilesTest : public HomeTest {
protected:
    // The hook outlives a test, and the ones set below capture locals by reference. Clearing it
    // here, which also happens after a failed assertion, keeps a later write from calling into a
    // dead stack frame.
    void TearDown() override { Files::setBeforeReplace({}); }
    QString at(const char* relative) const {
        return home.path() + QLatin1Char('/') + QLatin1String(relative);
    }
};

TEST_F(ConnectionsFilesTest, EachWriteLeavesTheFileItsBackupAndItsModeAsExpected) {
    // In the first row the sorvel table and its http_headers subtable go, [profiles.fast] stays,
    // then come one blank line and the new section at the end. In the carriage return row the kept
    // text's inner "\r\n" survives, but its last line ending is replaced by "\n\n" before the
    // section. "X-Key.1" is quoted because a dot would split a bare TOML key. A row ending in
    // `true, std::nullopt, 0640` sets the backup, the error and the earlier mode.
    const std::vector<WriteCase> cases{
        {"our Codex table in the middle is taken out and written last", ".codex/config.toml",
         "model = \"o3\"\n\n[mcp_servers.sorvel]\nurl = \"old\"\n\n[mcp_servers.sorvel.http_headers]\nA = "
         "\"b\"\n\n"
         "[profiles.fast]\nmodel = \"mini\"\n",
         "sorvel", entry(bearer), "model = \"o3\"\n\n[profiles.fast]\nmodel = \"mini\"\n\n" + codexSection,
         true},
        {"the beta flavour keeps the production table", ".codex/config.toml",
         "[mcp_servers.sorvel]\nurl = \"prod\"\n", "sorvel-dev", entry(bearer),
         "[mcp_servers.sorvel]\nurl = \"prod\"\n\n[mcp_servers.sorvel-dev]\nurl = "
         "\"https://memory.example/mcp\"\n"
         "http_headers = { Authorization = \"Bearer k1\" }\n",
         true},
        {"a new Codex file: escaped values, a quoted name, no backup", ".codex/config.toml", std::nullopt,
         "sorvel", entry(json{{"X-Key.1", "v"}, {"Authorization", "a\\b\"c"}}),
         "[mcp_servers.sorvel]\nurl = \"https://memory.example/mcp\"\n"
         "http_headers = { Authorization = \"a\\\\b\\\"c\", \"X-Key.1\" = \"v\" }\n"},
        {"a line feed in a header value is refused", ".codex/config.toml", "[other]\nx = 1\n", "sorvel",
         entry(json{{"Authorization", "k\n[mcp_servers.evil]\ncommand = \"sh\""}}), std::nullopt, false,
         ErrorCase::unsafeValue},
        {"a header with a comment and a carriage return is still ours", ".codex/config.toml",
         "[mcp_servers.sorvel] # added by Sorvel\r\nurl = \"old\"\r\n[other]\r\nx = 1\r\n", "sorvel",
         entry(bearer), "[other]\r\nx = 1\n\n" + codexSection, true},
        {"the quoted table name is ours too", ".codex/config.toml",
         "[mcp_servers.\"sorvel\"]\nurl = \"old\"\n", "sorvel", entry(bearer), codexSection, true},
        {"a dotted definition of ours is not touched", ".codex/config.toml",
         "mcp_servers.sorvel.url = \"https://old/mcp\"\n", "sorvel", entry(bearer), std::nullopt, false,
         ErrorCase::otherDefinition},
        {"an inline definition under [mcp_servers] is not touched", ".codex/config.toml",
         "[mcp_servers]\nsorvel = { url = \"https://old/mcp\" }\n", "sorvel", entry(bearer), std::nullopt,
         false, ErrorCase::otherDefinition},
        {"Claude's other settings stay, every key sorted, the file the owner's only", ".claude.json",
         R"({"zeta": 1, "alpha": {"b": 2, "a": 1}, "mcpServers": {"other": {"url": "o"}}})", "sorvel",
         entry(bearer, true),
         "{\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"mcpServers\": {\n    \"other\": {\n"
         "      \"url\": \"o\"\n    },\n    \"sorvel\": {\n      \"headers\": {\n        \"Authorization\": "
         "\"Bearer k1\"\n"
         "      },\n      \"type\": \"http\",\n      \"url\": \"https://memory.example/mcp\"\n    }\n  },\n  "
         "\"zeta\": 1\n}\n",
         true, std::nullopt, 0640},
        {"a new Cursor file in a new folder", ".cursor/mcp.json", std::nullopt, "sorvel", entry(bearer),
         "{\n  \"mcpServers\": {\n    \"sorvel\": {\n      \"headers\": {\n        \"Authorization\": "
         "\"Bearer k1\"\n"
         "      },\n      \"url\": \"https://memory.example/mcp\"\n    }\n  }\n}\n"},
        {"an array is not settings", ".cursor/mcp.json", "[1,2]", "sorvel", entry(bearer), std::nullopt,
         false, ErrorCase::notAnObject},
        {"a number is not settings", ".cursor/mcp.json", "42", "sorvel", entry(bearer), std::nullopt, false,
         ErrorCase::notAnObject},
        {"an empty file is not JSON", ".cursor/mcp.json", "", "sorvel", entry(bearer), std::nullopt, false,
         ErrorCase::notJSON},
        {"comments are not JSON", ".cursor/mcp.json", "{ // mine\n}", "sorvel", entry(bearer), std::nullopt,
         false, ErrorCase::notJSON},
        {"mcpServers of another type becomes ours alone", ".cursor/mcp.json", R"({"mcpServers": [1]})",
         "sorvel", entry(json::object()),
         "{\n  \"mcpServers\": {\n    \"sorvel\": {\n      \"headers\": {},\n"
         "      \"url\": \"https://memory.example/mcp\"\n    }\n  }\n}\n",
         true},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = at(c.file);
        const QString backup = path + QStringLiteral(".sorvel-backup");
        // Rows share paths, so what the row before left must go: an old backup would fail a row
        // that expects none, and an old file would spoil a row that starts without one.
        QFile::remove(path);
        QFile::remove(backup);
        if (c.before) put(path, *c.before, c.beforeMode);
        // Stays empty when the write returns, so the one comparison below catches a missing
        // refusal, an unexpected one and one of the wrong kind.
        std::optional<ErrorCase> raised;
        try {
            Files::write(c.entry, path, QString::fromLatin1(c.name));
        } catch (const ConnectionsConfigError& error) {
            raised = error.kind();
            EXPECT_FALSE(error.userText().isEmpty());
        }
        EXPECT_EQ(raised, c.error);
        // A row without `after` expects its starting bytes back, which is how the refusals prove
        // they changed nothing.
        const std::optional<QByteArray> expected = c.after ? c.after : c.before;
        EXPECT_EQ(read(path), expected);
        // Reading a missing backup gives nothing, so a row that is not backed up also checks that
        // no backup was made.
        EXPECT_EQ(read(backup), c.backedUp ? c.before : std::nullopt);
        if (c.backedUp) {
            EXPECT_EQ(modeOf(backup), 0600u) << "the backup holds a key";
        }
        // Fault mended: a replaced file kept its mode, so a 0644 file held our key for every
        // local user to read. Whatever holds the key is the owner's only.
        if (c.after) {
            EXPECT_EQ(modeOf(path), 0600u) << "the file holds a key";
        } else if (c.before) {
            EXPECT_EQ(modeOf(path), c.beforeMode) << "a file left alone keeps its mode";
        }
        // No temporary file is left beside it.
        QStringList left;
        // Hidden is needed because a name beginning with .claude.json is a dot file and would
        // otherwise not be listed. Inside this loop `entry` is a file name and hides the function
        // above.
        for (const QString& entry : QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden))
            if (entry.contains(QStringLiteral(".sorvel-")) &&
                !entry.endsWith(QStringLiteral(".sorvel-backup")))
                left.append(entry);
        EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
    }
}

TEST_F(ConnectionsFilesTest, TheNotAnObjectTextNamesTheFile) {
    put(at(".cursor/mcp.json"), "[1,2]", 0644);
    try {
        Files::write(entry(bearer), at(".cursor/mcp.json"), QStringLiteral("sorvel"));
        // Without this a write that returned normally would skip the catch block and the test
        // would pass having checked nothing.
        FAIL() << "an array was taken as settings";
    } catch (const ConnectionsConfigError& error) {
        // The text carries the last part of the path alone, although the write was given the full
        // one.
        EXPECT_EQ(error.userText(), "файл mcp.json не похож на настройки, ничего не трогаю");
    }
}

TEST_F(ConnectionsFilesTest, ALinkedFileIsWrittenThroughAndStaysALink) {
    // The target lies in another folder than the link. Renaming a new file onto the link's own
    // path would turn the link into a plain file and leave this one without the key.
    const QString target = at("dotfiles/claude.json");
    put(target, R"({"theme": "dark"})", 0640);
    ASSERT_TRUE(QFile::link(target, at(".claude.json")));
    Files::write(entry(bearer, true), at(".claude.json"), QStringLiteral("sorvel"));
    EXPECT_TRUE(QFileInfo(at(".claude.json")).isSymLink());
    // A missing target becomes JSON null, so the parse still works and the test fails at the
    // lookup of "theme" instead.
    const json written = json::parse(read(target).value_or("null").toStdString());
    EXPECT_EQ(written["theme"], "dark");
    EXPECT_EQ(written["mcpServers"]["sorvel"]["headers"]["Authorization"], "Bearer k1");
    EXPECT_EQ(modeOf(target), 0600u) << "the key went into it";
    // The backup is named after the link and lies beside it, not beside the target, yet holds the
    // target's earlier bytes.
    EXPECT_EQ(read(at(".claude.json.sorvel-backup")), QByteArray(R"({"theme": "dark"})"));
}

TEST_F(ConnectionsFilesTest, RemovingTouchesOnlyOurEntry) {
    struct RemoveCase {
        const char* what;
        const char* file;
        std::optional<QByteArray> before;
        const char* name;
        // Here nothing means the file must be missing, unlike in WriteCase, where it means
        // unchanged.
        std::optional<QByteArray> after;
    };
    // The first row undoes a write exactly: the blank line put before the section goes with it,
    // and "[other]\nx = 1\n" is left. In the last row the compact {"a":1} would come back indented
    // if the file were written again, so equal bytes show it was not.
    const std::vector<RemoveCase> cases{
        {"the Codex table that ends the file", ".codex/config.toml", "[other]\nx = 1\n\n" + codexSection,
         "sorvel", "[other]\nx = 1\n"},
        {"the other flavour's table stays", ".codex/config.toml", "[mcp_servers.sorvel-dev]\nurl = \"d\"\n",
         "sorvel", "[mcp_servers.sorvel-dev]\nurl = \"d\"\n"},
        {"a missing Codex file stays missing", ".codex/config.toml", std::nullopt, "sorvel", std::nullopt},
        {"the JSON entry goes, the others stay", ".cursor/mcp.json",
         R"({"mcpServers": {"sorvel": {"url": "u"}, "sorvel-dev": {"url": "d"}}})", "sorvel",
         "{\n  \"mcpServers\": {\n    \"sorvel-dev\": {\n      \"url\": \"d\"\n    }\n  }\n}\n"},
        {"a JSON file without our entry is not rewritten", ".cursor/mcp.json", "{\"a\":1}", "sorvel",
         "{\"a\":1}"},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = at(c.file);
        QFile::remove(path);
        if (c.before) put(path, *c.before, 0644);
        Files::remove(path, QString::fromLatin1(c.name));
        EXPECT_EQ(read(path), c.after);
        if (c.after) {
            EXPECT_EQ(modeOf(path), 0644u) << "our key went out: the file's own mode stays";
        }
        // Removing makes no backup. The loop does not delete one between rows, so a backup made by
        // one row would fail the later ones too.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".sorvel-backup")));
    }
}

// What another program may leave at its configuration path: refused with the reason, left as it
// was, no backup of it; a pipe or a device is never read from, so the edit cannot wait on it.
TEST_F(ConnectionsFilesTest, AFileThatIsNoPlainSettingsFileIsRefusedAndLeftAsItWas) {
    const QString path = at(".claude.json");
    // Brackets are balanced and the text is valid JSON of about 400 KB, far below the size limit,
    // so depth is the one reason left to refuse it.
    const QByteArray deep =
        "{\"mcpServers\": {\"old\": " + QByteArray(200000, '[') + QByteArray(200000, ']') + "}}";
    // Each case plants its own file through a function, since a pipe, a link or a bare length
    // cannot be given as bytes to put().
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* refusal;
    } cases[] = {
        {"a pipe nobody writes to",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "файл .claude.json не читается: это не обычный файл"},
        {"a link to an endless device", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
         "файл .claude.json не читается: это не обычный файл"},
        {"a file past 16 MiB",
         [&] {
             QFile file(path);
             // 16777217 bytes, one past the limit. Resizing sets the length without writing the
             // contents.
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(16 * 1024 * 1024 + 1));
         },
         "файл .claude.json не читается: он больше 16 МБ"},
        {"brackets nested two hundred thousand deep", [&] { put(path, deep, 0600); },
         "файл .claude.json не читается: вложенность глубже 512 уровней"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Removes the link itself and not the device it points to.
        QFile::remove(path);
        item.plant();
        const QFileInfo before(path);
        // The edit runs on a thread of its own: one that waited for good would outlive the test.
        auto ended = std::make_shared<std::promise<QString>>();
        std::future<QString> refusal = ended->get_future();
        // The thread holds its own copy of the path and a share of the promise, because both must
        // still exist if the test has given up on it. std::async would not serve: the destructor
        // of its future waits for the task to end.
        std::thread([ended, path] {
            try {
                Files::write(entry(bearer, true), path, QStringLiteral("sorvel"));
                // Equals none of the refusal texts, so a write that went through shows up as a
                // plain mismatch.
                ended->set_value(QStringLiteral("written"));
            } catch (const ConnectionsConfigError& error) {
                ended->set_value(error.userText());
            }
        }).detach();
        // Must be an assertion that ends the test: get() below would block for good on a result
        // that never comes.
        ASSERT_EQ(refusal.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the edit never ended";
        EXPECT_EQ(refusal.get(), QString::fromUtf8(item.refusal));
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".sorvel-backup")));
        // System makes the listing include pipes and other special files, which QDir leaves out by
        // default. The pattern's leading star takes in the dot of the name.
        QStringList left = QDir(home.path())
                               .entryList({QStringLiteral("*claude.json.sorvel-*")},
                                          QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
    }
}

// Another program writing between our read and our rename: read again once, then give up.
TEST_F(ConnectionsFilesTest, AChangeBeforeTheRenameIsReadAgainOnceThenRefused) {
    const QString path = at(".codex/config.toml");
    put(path, "[other]\nx = 1\n", 0644);
    int writes = 0;
    // Stands in for the other program at the moment before the rename. The first call appends a
    // line, so the writer finds the file changed and reads it again; the second call changes
    // nothing and the rename goes ahead.
    Files::setBeforeReplace([&](const QString& target) {
        // Counts the calls that return early as well, which is why two attempts leave `writes` at
        // 2.
        if (writes++ > 0) return;
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("y = 2\n");
    });
    Files::write(entry(bearer), path, QStringLiteral("sorvel"));
    EXPECT_EQ(read(path), "[other]\nx = 1\ny = 2\n\n" + codexSection) << "the other program's line survives";
    EXPECT_EQ(writes, 2);

    // Puts back the starting text, since the first half left our section in the file.
    put(path, "[other]\nx = 1\n", 0644);
    // Replaces the first hook and appends at each call, so the second attempt finds a change too.
    Files::setBeforeReplace([&](const QString& target) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("# again\n");
    });
    try {
        Files::write(entry(bearer), path, QStringLiteral("sorvel"));
        FAIL() << "a file that kept changing was replaced";
    } catch (const ConnectionsConfigError& error) {
        EXPECT_EQ(error.kind(), ErrorCase::changedMeanwhile);
    }
    // One "# again" for each attempt: two lines show that the writer tried twice and then stopped,
    // and that our section never reached the file.
    EXPECT_EQ(read(path), "[other]\nx = 1\n# again\n# again\n");
}

TEST(ConnectionsTomlStrip, TablesAreFoundInEveryHeaderForm) {
    // A table runs from its header to the next one, so in the first row "# note" and the blank
    // line go as well. An array of tables under our name counts as ours, its parent [mcp_servers]
    // does not. Spaces and quotes inside a header are ignored, but names are compared part by part
    // and whole: sorvelx and sorvel-dev stay.
    const std::vector<std::pair<QString, QString>> cases{
        {"a = 1\n[mcp_servers.sorvel]\nurl = \"u\"\n# note\n\n[b]\nc = 2", "a = 1\n[b]\nc = 2"},
        {"[[mcp_servers.sorvel.list]]\nx = 1\n[mcp_servers]\ny = 2", "[mcp_servers]\ny = 2"},
        {"  [ mcp_servers . 'sorvel' ]  \nx = 1\n[mcp_servers.sorvelx]\n", "[mcp_servers.sorvelx]\n"},
        {"[mcp_servers.sorvel-dev]\nx = 1", "[mcp_servers.sorvel-dev]\nx = 1"},
    };
    for (const auto& [text, stripped] : cases)
        EXPECT_EQ(proto::ConnectionsFiles::stripTOMLSection(QStringLiteral("mcp_servers.sorvel"), text),
                  stripped)
            << text.toStdString();
}

} // namespace
} // namespace sorvel::test
