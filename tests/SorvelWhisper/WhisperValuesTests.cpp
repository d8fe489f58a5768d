/*
 * Pins down the observable behaviour of the Whisper value types: JSON coding of transcription
 * results, transcript cleanup, model and path selection, readiness checks and user-facing error
 * texts. Coding is tested as a round trip in which JSON text becomes a result, goes back to JSON
 * and is compared with the first value. Most other tests loop over tables of input and expected
 * output, streaming the input so that a failure names its row. The configuration tests run on a
 * home fixture, because default paths depend on the data directory and one test writes user
 * defaults.
 */
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/BatchSessionCoding.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperModelChoice.h"
#include "SorvelWhisper/WhisperRuntimeReadiness.h"
#include "SorvelWhisper/WhisperTranscriptSanitizer.h"
#include "support/TestHome.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvel;
using namespace sorvel::whisper;
using nlohmann::json;

namespace {

// Parsing and mapping fail differently: malformed text makes json::parse throw nlohmann's own
// exception, while a wrong shape surfaces as DecodingError from get. Inputs meant to test the
// mapping must therefore be syntactically valid JSON.
TranscriptionResult fromJson(const char* text) {
    return json::parse(text).get<TranscriptionResult>();
}

} // namespace

TEST(TranscriptionResultTest, JsonKeysOptionalityAndDefaults) {
    // The input leaves out words, languageCode and emptySpans, and adds an unknown key both at the
    // top level and inside the segment; decoding must tolerate all of this. The integer endTime is
    // also accepted for a floating-point field.
    const auto result =
        fromJson(R"({"text":"Привет","segments":[{"id":3,"startTime":0.5,"endTime":1,"text":"Привет",
        "extra":true}],"unknown":1})");
    // Must be ASSERT rather than EXPECT: the next lines index segments[0], which is undefined
    // behaviour on an empty vector.
    ASSERT_EQ(result.segments.size(), 1u);
    EXPECT_TRUE(result.segments[0].words.empty());
    EXPECT_FALSE(result.languageCode);
    EXPECT_TRUE(result.emptySpans.empty());
    const json written = result;
    // Writing is asymmetric: empty lists are written as [], whereas unset optionals drop their key
    // instead of writing null. Since written is const, operator[] may only be used on keys that
    // exist, hence contains() for the others.
    EXPECT_EQ(written["emptySpans"], json::array());
    EXPECT_FALSE(written.contains("languageCode"));
    EXPECT_EQ(written["segments"][0]["words"], json::array());
    for (const char* key : {"averageLogProbability", "noSpeechProbability", "compressionRatio"})
        EXPECT_FALSE(written["segments"][0].contains(key)) << key;
    EXPECT_EQ(written.get<TranscriptionResult>(), result);
    // An explicit null counts as absent for words, languageCode and emptySpans. An id written as
    // 2.0 is accepted because it has no fractional part, and becomes 2.
    EXPECT_EQ(fromJson(R"({"text":"","segments":[{"id":2.0,"startTime":0,"endTime":1,"text":"","words":null}],
        "languageCode":null,"emptySpans":null})")
                  .segments[0]
                  .id,
              2);

    // Each row breaks one rule: segments missing, segments null, a fractional id, a string where a
    // number belongs, a segment without text, a span with only its start. Unlike words and
    // emptySpans, segments has no default, so null is rejected there.
    for (const char* bad : {R"({"text":""})", R"({"text":"","segments":null})",
                            R"({"text":"","segments":[{"id":1.5,"startTime":0,"endTime":1,"text":""}]})",
                            R"({"text":"","segments":[{"id":1,"startTime":"0","endTime":1,"text":""}]})",
                            R"({"text":"","segments":[{"id":1,"startTime":0,"endTime":1}]})",
                            R"({"text":"","segments":[],"emptySpans":[{"start":0}]})"})
        EXPECT_THROW(fromJson(bad), DecodingError) << bad;
}

TEST(TranscriptionResultTest, WorkerCodingCarriesNonFiniteNumbers) {
    // The initializer is positional, so reordering the fields of TranscriptionSegment would change
    // its meaning. The last three values cover both infinities and NaN, with NaN landing in
    // compressionRatio.
    TranscriptionSegment segment{0,
                                 0.0,
                                 2.5,
                                 "раз два",
                                 {{" раз", 0.0, 1.0}, {" два", 1.0, 2.5}},
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
    const TranscriptionResult result{"раз два", {segment}, QStringLiteral("ru"), {{2.5, 4.0}}};
    // JSON has no literal for infinities or NaN, and nlohmann's ordinary dump turns them into
    // null, losing the value. This coding writes them as the strings checked below.
    const QByteArray bytes = BatchSessionCoding::encode(json(result));
    EXPECT_TRUE(bytes.contains("\"-inf\"") && bytes.contains("\"+inf\"") && bytes.contains("\"nan\""))
        << bytes.constData();

    const auto back = BatchSessionCoding::decode<TranscriptionResult>(bytes);
    EXPECT_NE(back, result); // NaN never equals itself
    EXPECT_TRUE(std::isnan(*back.segments[0].compressionRatio));
    auto comparable = result;
    auto backComparable = back;
    // Replacing NaN with 1.0 in both copies lets the remaining fields be compared with ==,
    // including the infinities, which do equal themselves.
    comparable.segments[0].compressionRatio = backComparable.segments[0].compressionRatio = 1.0;
    EXPECT_EQ(backComparable, comparable);
    // Only BatchSessionCoding::decode understands the string forms; the plain mapping sees a
    // string in a numeric field and throws.
    EXPECT_THROW(json::parse(bytes.toStdString()).get<TranscriptionResult>(), DecodingError);
}

TEST(WhisperTranscriptSanitizerTest, CleansRecognizerText) {
    // A service token such as <|ru|> acts as a space, so the words around it don't fuse, and
    // surrounding spaces don't double up. A single line break becomes a space, while longer runs
    // collapse to one blank line: "один", "два" and "три" end up as "один два\n\nтри". Closing
    // punctuation is pulled back to the preceding word even across a paragraph break, and a
    // leading > on a line is dropped.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"Привет ,\n\n> как дела ?\n\n", "Привет,\n\nкак дела?"},
        {"раз<|ru|>два", "раз два"},
        {"раз <|0.00|> два", "раз два"},
        {"раз\tдва\f три\vчетыре", "раз два три четыре"},
        {"\n> \n   \n>\n", ""},
        {"Конец\n.", "Конец."},
        {"a\r\nb\rc", "a b c"},
        {"  один  \n  два  \n\n\n\n  три ", "один два\n\nтри"},
        {"Вопрос\n\n?", "Вопрос?"},
        {"<|startoftranscript|><|ru|><|transcribe|> Да.", "Да."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhisperTranscriptSanitizer::sanitize(QString::fromUtf8(c.input)).toStdString(), c.expected)
            << c.input;
}

TEST(WhisperModelChoiceTest, PrefersTurbo) {
    // The turbo model is listed second, so this shows preference rather than list order. The
    // openai_whisper- prefix is stripped from the returned name.
    EXPECT_EQ(WhisperModelChoice::model(QStringList{"openai_whisper-large-v3-v20240930_626MB",
                                                    "openai_whisper-large-v3-v20240930_turbo"}),
              "large-v3-v20240930_turbo");
    EXPECT_EQ(WhisperModelChoice::model(QStringList{"openai_whisper-large-v3-v20240930_626MB"}),
              "large-v3-v20240930_626MB");
    // With nothing to choose from, the result is the approved default checked on the next line.
    EXPECT_EQ(WhisperModelChoice::model(QStringList{}), "large-v3-v20240930_turbo");
    EXPECT_EQ(WhisperRuntimeConfiguration::approvedDefaultModel(), "large-v3-v20240930_turbo");
}

class WhisperConfigurationTest : public sorvel::test::HomeTest {};

TEST_F(WhisperConfigurationTest, DefaultsAndOverride) {
    const QString root = WhisperRuntimeConfiguration::defaultModelStorageRootPath();
    EXPECT_EQ(root, home.dataHome() + "/Sorvel/WhisperModels");
    const WhisperRuntimeConfiguration turbo("large-v3-v20240930_turbo", root, false);
    // The model directory follows the full model name, but the tokenizer directory carries neither
    // the date nor the turbo suffix.
    EXPECT_EQ(turbo.modelDirectoryPath, root + "/large-v3-v20240930_turbo");
    EXPECT_EQ(turbo.tokenizerDirectoryPath, root + "/models/openai/whisper-large-v3");
    EXPECT_FALSE(turbo.languageCode);
    EXPECT_EQ(turbo.mirrorManifestURL.toString(),
              "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json");
    EXPECT_TRUE(turbo.usesApprovedModel());

    // The known name gains a whisper- prefix and is lowercased, so 626MB becomes 626mb. Matching
    // happens before lowercasing and is case-sensitive: LARGE-... is not recognised and falls back
    // to the turbo mirror, as does large-v3.
    EXPECT_EQ(WhisperRuntimeConfiguration::mirrorModelName("large-v3-v20240930_626MB"),
              "whisper-large-v3-v20240930-626mb");
    EXPECT_EQ(WhisperRuntimeConfiguration::mirrorModelName("LARGE-v3-v20240930_626MB"),
              "whisper-large-v3-turbo");
    EXPECT_EQ(WhisperRuntimeConfiguration::mirrorModelName("large-v3"), "whisper-large-v3-turbo");
    EXPECT_FALSE(WhisperRuntimeConfiguration("large-v3", root, false).usesApprovedModel());
    EXPECT_FALSE(WhisperRuntimeConfiguration("Large-v3-v20240930_turbo", root, false).usesApprovedModel());

    // Explicit paths and URL replace the derived values instead of being combined with root.
    const WhisperRuntimeConfiguration explicitOne("large-v3-v20240930_turbo", root, true, "/elsewhere/m",
                                                  "/elsewhere/t", QUrl("https://x.example/m.json"), "ru");
    EXPECT_EQ(explicitOne.modelDirectoryPath, "/elsewhere/m");
    EXPECT_EQ(explicitOne.tokenizerDirectoryPath, "/elsewhere/t");
    EXPECT_EQ(explicitOne.mirrorManifestURL, QUrl("https://x.example/m.json"));

    // Surrounding whitespace in the override is trimmed. A value without a scheme or with ftp is
    // ignored, and the default manifest for the model is used.
    const std::pair<const char*, const char*> overrides[] = {
        {"  https://mirror.example/w/manifest.json ", "https://mirror.example/w/manifest.json"},
        {"/bare/path.json", "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
        {"", "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
        {"ftp://mirror.example/m.json", "https://sorvel.ru/models/v2/whisper-large-v3-turbo/manifest.json"},
    };
    for (const auto& [value, expected] : overrides) {
        // The setting is read on every call, so each row takes effect without rebuilding anything.
        UserDefaults::standard()->setValue("sorvel.whisper.manifest", QString::fromUtf8(value));
        EXPECT_EQ(WhisperRuntimeConfiguration::defaultMirrorManifestURL("large-v3-v20240930_turbo")
                      .toString()
                      .toStdString(),
                  expected)
            << value;
    }
}

TEST_F(WhisperConfigurationTest, ReadinessBlockingErrors) {
    const WhisperRuntimeConfiguration configuration("large-v3-v20240930_turbo", "/r", false);
    const QString m = configuration.model;
    using S = WhisperRuntimeState;
    // Ready is the only state without a blocking error. Missing, invalid and failed models keep
    // their specific error, and the remaining states become runtimeUnavailable with a message
    // describing the state.
    const std::pair<S::Value, std::optional<WhisperError>> cases[] = {
        {S::Unavailable{"no"}, WhisperError::runtimeUnavailable("no")},
        {S::ModelMissing{m, "/r/x"}, WhisperError::modelMissing(m, "/r/x")},
        {S::ModelInvalid{m, "bad"}, WhisperError::modelInvalid(m, "bad")},
        {S::Unloaded{m}, WhisperError::runtimeUnavailable("Model 'large-v3-v20240930_turbo' is not loaded.")},
        {S::Downloading{m, 0.4},
         WhisperError::runtimeUnavailable("Model 'large-v3-v20240930_turbo' is still downloading.")},
        {S::Downloaded{m},
         WhisperError::runtimeUnavailable("Model 'large-v3-v20240930_turbo' is downloaded but not loaded.")},
        {S::Loading{m, std::nullopt},
         WhisperError::runtimeUnavailable("Model 'large-v3-v20240930_turbo' is still loading.")},
        {S::Ready{m}, std::nullopt},
        {S::Failed{WhisperError::modelDownloadFailed(m, "net")}, WhisperError::modelDownloadFailed(m, "net")},
    };
    for (const auto& [state, expected] : cases) {
        const WhisperRuntimeReadiness readiness{configuration, {state}};
        EXPECT_EQ(readiness.blockingError(), expected) << readiness.state.describe().toStdString();
        EXPECT_EQ(readiness.isReady(), !expected.has_value());
        if (expected) {
            try {
                readiness.requireReady();
                // Reached only if requireReady returns normally. A try block is used because the
                // caught error itself has to be compared with the expected one.
                ADD_FAILURE();
            } catch (const WhisperError& error) {
                EXPECT_EQ(error, *expected);
            }
        }
    }
    // Progress takes part in equality, so a known 0.1 differs from unknown progress. The extra
    // parentheses keep the commas inside the braces from splitting the macro arguments.
    EXPECT_NE((S{S::Downloading{m, 0.1}}), (S{S::Downloading{m, std::nullopt}}));
    EXPECT_EQ(WhisperError::runtimeUnavailable("x").userText(),
              "Распознавание речи на этом компьютере пока не готово. Открой «Настройки» → «Транскрибация» и "
              "дождись, "
              "пока модель будет готова.");
    EXPECT_EQ(WhisperError::modelUnsupportedOnDevice(m, "ThinkPad X1").userText(),
              "Модель распознавания речи не работает на этом компьютере (ThinkPad X1). Напиши нам — подберём "
              "подходящую.");
    // Both verification failures show the user the same text, whatever their details.
    EXPECT_EQ(WhisperError::modelArchiveVerificationFailed("model", "x").userText(),
              WhisperError::modelVerificationFailed(m, "y").userText());
    QSet<QString> busy;
    for (auto activity : {WhisperRuntimeActivity::liveCaptions, WhisperRuntimeActivity::batchTranscription,
                          WhisperRuntimeActivity::inProcess})
        busy.insert(WhisperError::runtimeBusy(activity).userText());
    // Three distinct entries mean that each activity has its own busy message.
    EXPECT_EQ(busy.size(), 3);
    EXPECT_EQ(activityFromText("batchTranscription"), WhisperRuntimeActivity::batchTranscription);
    EXPECT_FALSE(activityFromText("BatchTranscription"));
}

TEST(TranscriptionSupervisionErrorTest, TextsAndStageForms) {
    QSet<QString> stalledTexts;
    for (auto stage : {TranscriptionStallStage::provisioning, TranscriptionStallStage::preparation,
                       TranscriptionStallStage::firstProgress, TranscriptionStallStage::decoding,
                       TranscriptionStallStage::finalization}) {
        stalledTexts.insert(TranscriptionSupervisionError::stalled(stage).userText());
        EXPECT_EQ(stallStageFromText(toText(stage)), stage);
    }
    // The reverse of the busy check: all five stages must collapse into one text, so the stage is
    // not revealed to the user.
    EXPECT_EQ(stalledTexts.size(), 1);
    EXPECT_EQ(toText(TranscriptionStallStage::firstProgress), "first_progress");
    // The text form is snake_case, and the enumerator's own spelling is not accepted when parsing.
    EXPECT_FALSE(stallStageFromText("firstProgress"));
    using Code = BatchTranscriptionFailureCode;
    EXPECT_EQ(TranscriptionSupervisionError::workerFailed(Code::runtimeUnavailable).userText(),
              TranscriptionSupervisionError::workerFailed(Code::modelUnavailable).userText());
    EXPECT_NE(TranscriptionSupervisionError::workerFailed(Code::transcriptionFailed).userText(),
              WhisperError::transcriptionFailed("x").userText());
}
