/*
 * Follows a mirror manifest from its address to the files it lists, and checks the error texts on
 * the way. Helpers build a valid JSON document, a test spoils one or more parts of it, and the
 * result goes through decode and then files() for one platform and model. Malformed documents fail
 * in decode with DecodingError; well-formed ones that do not suit the request fail in files() with
 * ModelMirrorError. The address tests store an override in a UserDefaults suite and compare the
 * URL chosen with the built-in one.
 */
#include "SorvelModelMirror/ModelManifest.h"
#include "SorvelModelMirror/ModelMirrorAddress.h"
#include "SorvelModelMirror/ModelMirrorError.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sorvel;
using namespace sorvel::mirror;
using nlohmann::json;

namespace {

// The defaults make an entry that passes validation, so a test names just the field it spoils.
json file(const char* role, const char* url = "https://m.example/a.zip", const char* sha = "abc",
          qint64 size = 10) {
    // nlohmann reads a brace list whose items are pairs starting with a string as an object, which
    // is why this becomes one JSON object and not an array of arrays.
    return {{"role", role}, {"url", url}, {"sha256", sha}, {"size", size}, {"kind", "archive"}};
}

json manifestJson(json files, const char* status = "ready", int schema = 2, const char* model = "whisper") {
    return {{"schema", schema},
            {"model", model},
            {"platforms", {{"linux-x64", {{"status", status}, {"files", files}}}}}};
}

// Goes through text and back, so a document built here takes the same parsing path as downloaded
// bytes.
ModelManifest decode(const json& document) {
    return ModelManifest::decode(QByteArray::fromStdString(document.dump()));
}

// Returns the refusal as a value. When validation passes, the test is marked failed and the
// installFailed result matches no expected row either.
ModelMirrorError validationError(const json& document, const char* model = "whisper") {
    try {
        static_cast<void>(decode(document).files(QStringLiteral("linux-x64"), QLatin1String(model)));
    } catch (const ModelMirrorError& error) {
        return error;
    }
    ADD_FAILURE() << "validation passed";
    return ModelMirrorError::installFailed({});
}

} // namespace

TEST(ModelManifestTest, ValidationFailsAtTheFirstCheckInOrder) {
    // Two faults at once: the wrong model and no platforms. The model message is expected, which
    // shows that the model is checked before the platform is looked up.
    json otherModelNoPlatform = manifestJson(json::array({file("model")}), "ready", 2, "other");
    otherModelNoPlatform["platforms"] = json::object();
    json noPlatform = manifestJson(json::array({file("model")}));
    // Moves the valid entry under another platform, so the document stays well formed and lacks
    // just linux-x64.
    noPlatform["platforms"] = {{"macos-arm64", noPlatform["platforms"]["linux-x64"]}};
    // Rows with two faults pin the order of the checks: schema 1 together with model other must
    // report the schema. The status is compared with its case, so Ready is not ready. In the row
    // with two files the first one is good, so the check has to reach the second. Zero and
    // negative sizes give the same message.
    const struct {
        const char* name;
        json document;
        ModelMirrorError expected;
    } cases[] = {
        {"schema 1 before the model", manifestJson(json::array({file("model")}), "ready", 1, "other"),
         ModelMirrorError::manifestUnsupported("Версия формата 1, ожидалась 2.")},
        {"other model", manifestJson(json::array({file("model")}), "ready", 2, "other"),
         ModelMirrorError::manifestUnsupported("Манифест описывает модель other, а нужна whisper.")},
        {"other model without the platform", otherModelNoPlatform,
         ModelMirrorError::manifestUnsupported("Манифест описывает модель other, а нужна whisper.")},
        {"no linux-x64 entry", noPlatform, ModelMirrorError::platformUnavailable("linux-x64")},
        {"status Ready", manifestJson(json::array({file("model")}), "Ready"),
         ModelMirrorError::platformNotReady("linux-x64", "Ready")},
        {"no files", manifestJson(json::array()),
         ModelMirrorError::manifestUnsupported("Для платформы не перечислены файлы.")},
        {"second digest empty",
         manifestJson(json::array({file("model"), file("tokenizer", "https://m/t.zip", "")})),
         ModelMirrorError::manifestUnsupported("У файла tokenizer нет контрольной суммы.")},
        {"size 0", manifestJson(json::array({file("model", "https://m/a", "abc", 0)})),
         ModelMirrorError::manifestUnsupported("У файла model не указан размер.")},
        {"negative size", manifestJson(json::array({file("model", "https://m/a", "abc", -5)})),
         ModelMirrorError::manifestUnsupported("У файла model не указан размер.")},
        {"relative without baseUrl", manifestJson(json::array({file("model", "model.zip")})),
         ModelMirrorError::manifestUnsupported("Относительный адрес model.zip без baseUrl.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validationError(c.document), c.expected)
            << c.name << ": " << validationError(c.document).traceDescription().toStdString();
}

TEST(ModelManifestTest, ResolvesFileAddresses) {
    // The base counts as a folder with or without its final slash, where ordinary URL resolution
    // would drop the last segment, whisper, when the slash is absent. A leading slash replaces the
    // whole path but keeps the host, and an absolute address ignores the base.
    const struct {
        const char* base;
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://mirror.example/models/v2/whisper", "model.zip",
         "https://mirror.example/models/v2/whisper/model.zip"},
        {"https://mirror.example/models/v2/whisper/", "model.zip",
         "https://mirror.example/models/v2/whisper/model.zip"},
        {"https://mirror.example/models/v2/whisper", "/files/model.zip",
         "https://mirror.example/files/model.zip"},
        {"https://mirror.example/base", "https://cdn.example/x.zip", "https://cdn.example/x.zip"},
    };
    for (const auto& c : cases) {
        json document = manifestJson(json::array({file("model", c.url)}));
        document["baseUrl"] = c.base;
        const auto files = decode(document).files("linux-x64", "whisper");
        // ASSERT, since the next line indexes the first element.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].url.toString().toStdString(), c.expected) << c.base << " + " << c.url;
    }
    // One byte is the smallest size accepted; 0 is refused in the validation table.
    const auto sized = decode(manifestJson(json::array({file("model", "https://m/a", "abc", 1)})))
                           .files("linux-x64", "whisper");
    EXPECT_EQ(sized[0].size(), 1);
}

TEST(ModelManifestTest, DecodingIsStrictAboutRequiredKeysAndTypes) {
    // Each document has one fault: a missing key, a kind that is not known, a fractional size, a
    // number given as text. None of them may be converted or filled in quietly, so "2" does not
    // pass for schema 2.
    json missingSha = manifestJson(json::array({file("model")}));
    missingSha["platforms"]["linux-x64"]["files"][0].erase("sha256");
    json badKind = manifestJson(json::array({file("model")}));
    badKind["platforms"]["linux-x64"]["files"][0]["kind"] = "tarball";
    json fractionalSize = manifestJson(json::array({file("model")}));
    fractionalSize["platforms"]["linux-x64"]["files"][0]["size"] = 1.5;
    json textSchema = manifestJson(json::array({file("model")}));
    textSchema["schema"] = "2";
    for (const json& document : {missingSha, badKind, fractionalSize, textSchema})
        EXPECT_THROW(decode(document), DecodingError) << document.dump();
    EXPECT_THROW(ModelManifest::decode("<html>oops</html>"), DecodingError);
    // One byte past the limit.
    EXPECT_THROW(ModelManifest::decode(QByteArray(ModelManifest::maximumBytes + 1, ' ')), DecodingError);

    // Unknown keys are ignored, so a mirror can add fields without breaking this decoder, and an
    // explicit null version reads the same as a missing one.
    json extra = manifestJson(json::array({file("model")}));
    extra["unknown"] = 1;
    extra["version"] = nullptr;
    const auto manifest = decode(extra);
    EXPECT_FALSE(manifest.version.has_value());
    EXPECT_EQ(manifest.platforms.at("linux-x64").files[0].kind, ModelManifest::File::Kind::archive);
}

TEST(ModelMirrorErrorTest, TraceTexts) {
    // Digests are cut to their first 12 characters in the trace: 0123456789abcdef becomes
    // 0123456789ab, while short is already shorter and stays whole.
    const std::pair<ModelMirrorError, const char*> cases[] = {
        {ModelMirrorError::manifestUnsupported("x"), "манифест не подходит: x"},
        {ModelMirrorError::manifestUnreachable("timeout"), "манифест не отдался: timeout"},
        {ModelMirrorError::platformUnavailable("linux-x64"), "нет файлов для linux-x64"},
        {ModelMirrorError::platformNotReady("linux-x64", "building"), "linux-x64 в состоянии building"},
        {ModelMirrorError::badResponse(404), "ответ сервера 404"},
        {ModelMirrorError::checksumMismatch("model", "0123456789abcdef", "short"),
         "model: ожидали 0123456789ab, получили short"},
        {ModelMirrorError::notEnoughSpace(200, 150), "нужно 200 байт, свободно 150"},
        {ModelMirrorError::archiveBroken("model", "bad"), "model не распаковался: bad"},
        {ModelMirrorError::installFailed("disk"), "не удалось положить файлы: disk"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.traceDescription().toStdString(), text);
    // The status code goes to the trace; the text meant for the user stays empty.
    EXPECT_TRUE(ModelMirrorError::badResponse(500).userText().isEmpty());
}

class ModelMirrorAddressTest : public sorvel::test::HomeTest {};

TEST_F(ModelMirrorAddressTest, OverrideAcceptsOnlySecureOrLoopbackAddresses) {
    // A refused override falls back quietly to the built-in address instead of throwing.
    // Surrounding spaces and the newline are trimmed before the check. Plain http is accepted for
    // the loopback address when SORVEL_TEST_SERVER is defined and refused otherwise, so the
    // expected value of that row depends on the build.
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"  https://mirror.example/m/manifest.json \n", "https://mirror.example/m/manifest.json"},
#ifdef SORVEL_TEST_SERVER
        {"http://127.0.0.1:8080/m/manifest.json", "http://127.0.0.1:8080/m/manifest.json"},
#else
        {"http://127.0.0.1:8080/m/manifest.json",
         "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
#endif
        {"http://mirror.example/m/manifest.json",
         "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
        {"file:///srv/mirror/manifest.json",
         "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
        {"/srv/mirror/manifest.json", "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
        {"", "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
    };
    auto defaults = UserDefaults::suite(QStringLiteral("mirror-test"));
    for (const auto& c : cases) {
        // Each row overwrites the same key, so nothing carries over from the row before.
        defaults->setValue("sorvel.test.manifest", QString::fromUtf8(c.value));
        EXPECT_EQ(ModelMirrorAddress::manifestURL("whisper-large-v3-turbo", "sorvel.test.manifest", *defaults)
                      .toString()
                      .toStdString(),
                  c.expected)
            << c.value;
    }
    // A key that is absent is a different case from the empty string in the table, yet it gives
    // the same fallback. The model name becomes a segment of the built-in path.
    defaults->remove("sorvel.test.manifest");
    EXPECT_EQ(ModelMirrorAddress::manifestURL("m", "sorvel.test.manifest", *defaults).toString(),
              QStringLiteral("https://sorvel.ru/models/v2/m/manifest.json"));
}
