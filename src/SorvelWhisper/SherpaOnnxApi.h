/*
 * Declares the C structs and functions through which speech recognition, speaker embedding and
 * speaker diarization are reached. Callers fill a config struct, pass it to a Create function and
 * get an opaque handle, which goes back to the matching Destroy function. Recognition then runs
 * through a stream: create it, give it samples, decode, read the result, and destroy result and
 * stream. Diarization processes a whole sample buffer in one call and returns a result from which
 * sorted segments are taken. Field order and types are part of the binary contract, so no field
 * may be moved, dropped or resized alone.
 */
#pragma once

// Our declarations of the parts of the sherpa-onnx 1.13.4 C API we use, written from
// sherpa-onnx/c-api/c-api.h at tag v1.13.4 (the npm package ships the library without a header).
// The structs are passed by pointer, so their layout must match the library exactly: the
// static_asserts below hold the sizes and offsets that header gives on x86-64 and fail the build
// on any drift. Nothing outside the engine wrappers (WhisperRecognizer, SpeakerDiarizer,
// SpeakerEmbedder) includes this file.

#include <cstddef>
#include <cstdint>

extern "C" {

// Two 4-byte fields make 8 bytes, so the pointer-aligned model_config follows without padding.
typedef struct SherpaOnnxFeatureConfig {
    int32_t sample_rate;
    int32_t feature_dim;
} SherpaOnnxFeatureConfig;

// Embedded by value as the last member of the recognizer config, filling bytes 584 to 608.
typedef struct SherpaOnnxHomophoneReplacerConfig {
    const char* dict_dir;
    const char* lexicon;
    const char* rule_fsts;
} SherpaOnnxHomophoneReplacerConfig;

// ParakeetRecognizer fills these three paths. They are borrowed pointers, so the caller's buffers
// must live through the create call.
typedef struct SherpaOnnxOfflineTransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
} SherpaOnnxOfflineTransducerModelConfig;

typedef struct SherpaOnnxOfflineParaformerModelConfig {
    const char* model;
} SherpaOnnxOfflineParaformerModelConfig;

typedef struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
    const char* model;
} SherpaOnnxOfflineNemoEncDecCtcModelConfig;

// Four pointers and three 4-byte fields make 44 bytes, which pointer alignment rounds up to 48.
typedef struct SherpaOnnxOfflineWhisperModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    const char* task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
} SherpaOnnxOfflineWhisperModelConfig;

// Four pointers and one int32_t take 36 bytes, padded to 40.
typedef struct SherpaOnnxOfflineCanaryModelConfig {
    const char* encoder;
    const char* decoder;
    const char* src_lang;
    const char* tgt_lang;
    int32_t use_pnc;
} SherpaOnnxOfflineCanaryModelConfig;

// Three pointers and two int32_t fill exactly 32 bytes, with no padding.
typedef struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    int32_t use_punct;
    int32_t use_itn;
} SherpaOnnxOfflineCohereTranscribeModelConfig;

typedef struct SherpaOnnxOfflineFireRedAsrModelConfig {
    const char* encoder;
    const char* decoder;
} SherpaOnnxOfflineFireRedAsrModelConfig;

typedef struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
    const char* model;
} SherpaOnnxOfflineFireRedAsrCtcModelConfig;

typedef struct SherpaOnnxOfflineMoonshineModelConfig {
    const char* preprocessor;
    const char* encoder;
    const char* uncached_decoder;
    const char* cached_decoder;
    const char* merged_decoder;
} SherpaOnnxOfflineMoonshineModelConfig;

typedef struct SherpaOnnxOfflineTdnnModelConfig {
    const char* model;
} SherpaOnnxOfflineTdnnModelConfig;

// The 12 bytes of content are padded to 16, which puts decoding_method at 512 + 16 = 528 in the
// recognizer config.
typedef struct SherpaOnnxOfflineLMConfig {
    const char* model;
    float scale;
} SherpaOnnxOfflineLMConfig;

// Takes 24 bytes, the last 4 of them padding after use_itn.
typedef struct SherpaOnnxOfflineSenseVoiceModelConfig {
    const char* model;
    const char* language;
    int32_t use_itn;
} SherpaOnnxOfflineSenseVoiceModelConfig;

typedef struct SherpaOnnxOfflineDolphinModelConfig {
    const char* model;
} SherpaOnnxOfflineDolphinModelConfig;

typedef struct SherpaOnnxOfflineZipformerCtcModelConfig {
    const char* model;
} SherpaOnnxOfflineZipformerCtcModelConfig;

typedef struct SherpaOnnxOfflineWenetCtcModelConfig {
    const char* model;
} SherpaOnnxOfflineWenetCtcModelConfig;

typedef struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
    const char* model;
} SherpaOnnxOfflineOmnilingualAsrCtcModelConfig;

// Order matters more here because pointers and 4-byte fields alternate. The four numbers fill
// bytes 48 to 64, language follows at 64, and itn at 72 needs 4 bytes of padding before hotwords
// at 80, for 88 in total.
typedef struct SherpaOnnxOfflineFunASRNanoModelConfig {
    const char* encoder_adaptor;
    const char* llm;
    const char* embedding;
    const char* tokenizer;
    const char* system_prompt;
    const char* user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* language;
    int32_t itn;
    const char* hotwords;
} SherpaOnnxOfflineFunASRNanoModelConfig;

// Five 4-byte fields end at byte 52, so 4 bytes of padding come before hotwords at 56, and the
// struct is 64 bytes long.
typedef struct SherpaOnnxOfflineQwen3ASRModelConfig {
    const char* conv_frontend;
    const char* encoder;
    const char* decoder;
    const char* tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* hotwords;
} SherpaOnnxOfflineQwen3ASRModelConfig;

typedef struct SherpaOnnxOfflineMedAsrCtcModelConfig {
    const char* model;
} SherpaOnnxOfflineMedAsrCtcModelConfig;

// Holds the settings of each model family side by side, not in a union, so the unused ones take
// space too and need to be zeroed. A change in one nested struct shifts the members after it.
typedef struct SherpaOnnxOfflineModelConfig {
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineParaformerModelConfig paraformer;
    SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineTdnnModelConfig tdnn;
    // The five structs above take 24 + 8 + 8 + 48 + 8 bytes, so this pointer lies at 96.
    const char* tokens;
    // Shares one 8-byte slot with debug, so provider needs no padding.
    int32_t num_threads;
    int32_t debug;
    const char* provider;
    const char* model_type;
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* telespeech_ctc;
    // Starts at 152. This struct and the families after it add 352 bytes, giving the asserted
    // total of 504.
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
    SherpaOnnxOfflineDolphinModelConfig dolphin;
    SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
    SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
    SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
} SherpaOnnxOfflineModelConfig;

// Passed by address to the create function, with the nested configs stored inline. Starting from a
// zeroed value, as ParakeetRecognizer does, leaves unset pointers null.
typedef struct SherpaOnnxOfflineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;
    const char* decoding_method;
    // Ends at 540, so 4 bytes of padding put hotwords_file at 544. The two floats below are padded
    // the same way before the pointers that follow them.
    int32_t max_active_paths;
    const char* hotwords_file;
    float hotwords_score;
    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;
    SherpaOnnxHomophoneReplacerConfig hr;
} SherpaOnnxOfflineRecognizerConfig;

// Left incomplete on purpose of use through pointers: callers can pass a handle around but cannot
// create, copy or look into one.
typedef struct SherpaOnnxOfflineRecognizer SherpaOnnxOfflineRecognizer;
typedef struct SherpaOnnxOfflineStream SherpaOnnxOfflineStream;

// Memory belongs to the library and is given back through the destroy function for results, so
// text and arrays must be copied or read before that call.
typedef struct SherpaOnnxOfflineRecognizerResult {
    const char* text;
    float* timestamps;
    // Gives the number of tokens, and ParakeetRecognizer uses it as the bound when it reads
    // ys_log_probs.
    int32_t count;
    const char* tokens;
    const char* const* tokens_arr;
    const char* json;
    const char* lang;
    const char* emotion;
    const char* event;
    float* durations;
    // Natural logarithms, which ParakeetRecognizer turns into probabilities with exp(). It checks
    // for null first.
    float* ys_log_probs;
    const float* segment_timestamps;
    const float* segment_durations;
    const char* segment_texts;
    const char* const* segment_texts_arr;
    // Ends at 124, and 4 bytes of tail padding bring the struct to 128.
    int32_t segment_count;
} SherpaOnnxOfflineRecognizerResult;

const char* SherpaOnnxGetVersionStr();
const char* SherpaOnnxGetGitSha1();
// ParakeetRecognizer takes a null return as a model that did not load.
const SherpaOnnxOfflineRecognizer*
SherpaOnnxCreateOfflineRecognizer(const SherpaOnnxOfflineRecognizerConfig* config);
void SherpaOnnxDestroyOfflineRecognizer(const SherpaOnnxOfflineRecognizer* recognizer);
// A stream carries the audio and result of one recording, so ParakeetRecognizer creates a new one
// for each call.
const SherpaOnnxOfflineStream* SherpaOnnxCreateOfflineStream(const SherpaOnnxOfflineRecognizer* recognizer);
void SherpaOnnxDestroyOfflineStream(const SherpaOnnxOfflineStream* stream);
// The count is 32-bit, so a caller holding a std::size_t must limit it before converting.
void SherpaOnnxAcceptWaveformOffline(const SherpaOnnxOfflineStream* stream, int32_t sample_rate,
                                     const float* samples, int32_t n);
// Comes after the samples are accepted and before the result is read.
void SherpaOnnxDecodeOfflineStream(const SherpaOnnxOfflineRecognizer* recognizer,
                                   const SherpaOnnxOfflineStream* stream);
// The returned struct needs its own destroy call, separate from that of the stream.
const SherpaOnnxOfflineRecognizerResult*
SherpaOnnxGetOfflineStreamResult(const SherpaOnnxOfflineStream* stream);
void SherpaOnnxDestroyOfflineRecognizerResult(const SherpaOnnxOfflineRecognizerResult* r);

} // extern "C"

// Sizes and offsets computed from the v1.13.4 header (gcc, x86-64).
static_assert(sizeof(void*) == 8, "the layout below is that of a 64-bit build");
static_assert(sizeof(SherpaOnnxFeatureConfig) == 8);
static_assert(sizeof(SherpaOnnxHomophoneReplacerConfig) == 24);
// Covers the tail padding as well: 44 bytes of fields, rounded up to 48.
static_assert(sizeof(SherpaOnnxOfflineWhisperModelConfig) == 48);
static_assert(offsetof(SherpaOnnxOfflineWhisperModelConfig, tail_paddings) == 32);
static_assert(offsetof(SherpaOnnxOfflineWhisperModelConfig, enable_token_timestamps) == 36);
static_assert(offsetof(SherpaOnnxOfflineWhisperModelConfig, enable_segment_timestamps) == 40);
// Sums all nested configs, so a pointer added to any family changes this total even where no
// single offset is asserted.
static_assert(sizeof(SherpaOnnxOfflineModelConfig) == 504);
// The transducer, paraformer and nemo_ctc structs come first: 24 + 8 + 8.
static_assert(offsetof(SherpaOnnxOfflineModelConfig, whisper) == 40);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, tokens) == 96);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, num_threads) == 104);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, debug) == 108);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, provider) == 112);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, model_type) == 120);
// Made up of 512 bytes up to lm_config, 16 for it, 56 for the scalar fields with their padding,
// and 24 for hr.
static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 608);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config) == 8);
// 8 bytes of feat_config plus the 504 of model_config.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config) == 512);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method) == 528);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hr) == 584);
static_assert(sizeof(SherpaOnnxOfflineRecognizerResult) == 128);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, timestamps) == 8);
// The 4 bytes after count are padding, so the next pointer starts at 24.
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, count) == 16);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, tokens_arr) == 32);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, lang) == 48);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, durations) == 72);
// ParakeetRecognizer reads this array for its confidence, and a wrong offset would make it follow
// some other field as a pointer.
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, ys_log_probs) == 80);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, segment_timestamps) == 88);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, segment_durations) == 96);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, segment_texts_arr) == 112);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, segment_count) == 120);

// Offline speaker diarization and the speaker embedding extractor, from the same header.
extern "C" {

// A separate type from the offline stream, so the compiler refuses to mix the two. The embedding
// functions below take this one.
typedef struct SherpaOnnxOnlineStream SherpaOnnxOnlineStream;

// Serves on its own for the extractor and by value inside the diarization config, so one layout
// change affects both.
typedef struct SherpaOnnxSpeakerEmbeddingExtractorConfig {
    const char* model;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
} SherpaOnnxSpeakerEmbeddingExtractorConfig;

typedef struct SherpaOnnxSpeakerEmbeddingExtractor SherpaOnnxSpeakerEmbeddingExtractor;

const SherpaOnnxSpeakerEmbeddingExtractor*
SherpaOnnxCreateSpeakerEmbeddingExtractor(const SherpaOnnxSpeakerEmbeddingExtractorConfig* config);
void SherpaOnnxDestroySpeakerEmbeddingExtractor(const SherpaOnnxSpeakerEmbeddingExtractor* p);
// Tells how many floats a computed embedding holds, as the array itself comes without a length.
int32_t SherpaOnnxSpeakerEmbeddingExtractorDim(const SherpaOnnxSpeakerEmbeddingExtractor* p);
const SherpaOnnxOnlineStream*
SherpaOnnxSpeakerEmbeddingExtractorCreateStream(const SherpaOnnxSpeakerEmbeddingExtractor* p);
// Asked before computing, to learn whether the stream has enough audio for an embedding.
int32_t SherpaOnnxSpeakerEmbeddingExtractorIsReady(const SherpaOnnxSpeakerEmbeddingExtractor* p,
                                                   const SherpaOnnxOnlineStream* s);
// Returns library memory, to be released with the DestroyEmbedding function below and not with
// free() or delete.
const float* SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(const SherpaOnnxSpeakerEmbeddingExtractor* p,
                                                                 const SherpaOnnxOnlineStream* s);
void SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(const float* v);
void SherpaOnnxOnlineStreamAcceptWaveform(const SherpaOnnxOnlineStream* stream, int32_t sample_rate,
                                          const float* samples, int32_t n);
// Marks the end of the audio, so it follows the last accepted samples and precedes the
// computation.
void SherpaOnnxOnlineStreamInputFinished(const SherpaOnnxOnlineStream* stream);
void SherpaOnnxDestroyOnlineStream(const SherpaOnnxOnlineStream* stream);

typedef struct SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig {
    const char* model;
} SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig;

// One 8-byte struct, two int32_t and a pointer pack into 24 bytes without padding.
typedef struct SherpaOnnxOfflineSpeakerSegmentationModelConfig {
    SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig pyannote;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
} SherpaOnnxOfflineSpeakerSegmentationModelConfig;

// A num_clusters above zero fixes the number of speakers; otherwise threshold decides how voices
// are grouped.
typedef struct SherpaOnnxFastClusteringConfig {
    int32_t num_clusters;
    float threshold;
} SherpaOnnxFastClusteringConfig;

// The two model configs, the clustering settings and two floats add up as 24 + 24 + 8 + 4 + 4 =
// 64, with no padding.
typedef struct SherpaOnnxOfflineSpeakerDiarizationConfig {
    SherpaOnnxOfflineSpeakerSegmentationModelConfig segmentation;
    SherpaOnnxSpeakerEmbeddingExtractorConfig embedding;
    SherpaOnnxFastClusteringConfig clustering;
    float min_duration_on;
    float min_duration_off;
} SherpaOnnxOfflineSpeakerDiarizationConfig;

typedef struct SherpaOnnxOfflineSpeakerDiarization SherpaOnnxOfflineSpeakerDiarization;
typedef struct SherpaOnnxOfflineSpeakerDiarizationResult SherpaOnnxOfflineSpeakerDiarizationResult;

// Segments come back as a contiguous array, so the size of 12 is also the step from one to the
// next. Start and end are in seconds.
typedef struct SherpaOnnxOfflineSpeakerDiarizationSegment {
    float start;
    float end;
    int32_t speaker;
} SherpaOnnxOfflineSpeakerDiarizationSegment;

// The engine ignores the value returned.
typedef int32_t (*SherpaOnnxOfflineSpeakerDiarizationProgressCallback)(int32_t num_processed_chunks,
                                                                       int32_t num_total_chunks, void* arg);

const SherpaOnnxOfflineSpeakerDiarization*
SherpaOnnxCreateOfflineSpeakerDiarization(const SherpaOnnxOfflineSpeakerDiarizationConfig* config);
void SherpaOnnxDestroyOfflineSpeakerDiarization(const SherpaOnnxOfflineSpeakerDiarization* sd);
// The processing call takes no sample rate, so the caller must supply samples at the rate returned
// here.
int32_t SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(const SherpaOnnxOfflineSpeakerDiarization* sd);
// Gives the length of the array that the sorting function below returns.
int32_t
SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(const SherpaOnnxOfflineSpeakerDiarizationResult* r);
// Allocates an array for the caller, released by one DestroySegment call on its first element.
const SherpaOnnxOfflineSpeakerDiarizationSegment*
SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(const SherpaOnnxOfflineSpeakerDiarizationResult* r);
void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(const SherpaOnnxOfflineSpeakerDiarizationSegment* s);
// Blocks until the whole buffer is processed; arg is handed to each callback unchanged.
const SherpaOnnxOfflineSpeakerDiarizationResult* SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback(
    const SherpaOnnxOfflineSpeakerDiarization* sd, const float* samples, int32_t n,
    SherpaOnnxOfflineSpeakerDiarizationProgressCallback callback, void* arg);
// Releases the result only; the sorted segment array has its own destroy function.
void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(const SherpaOnnxOfflineSpeakerDiarizationResult* r);

} // extern "C"

// Pointer, two int32_t and pointer: 8 + 4 + 4 + 8.
static_assert(sizeof(SherpaOnnxSpeakerEmbeddingExtractorConfig) == 24);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, num_threads) == 8);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, debug) == 12);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, provider) == 16);
static_assert(sizeof(SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig) == 8);
static_assert(sizeof(SherpaOnnxOfflineSpeakerSegmentationModelConfig) == 24);
static_assert(offsetof(SherpaOnnxOfflineSpeakerSegmentationModelConfig, num_threads) == 8);
static_assert(offsetof(SherpaOnnxOfflineSpeakerSegmentationModelConfig, debug) == 12);
static_assert(offsetof(SherpaOnnxOfflineSpeakerSegmentationModelConfig, provider) == 16);
static_assert(sizeof(SherpaOnnxFastClusteringConfig) == 8);
static_assert(offsetof(SherpaOnnxFastClusteringConfig, threshold) == 4);
static_assert(sizeof(SherpaOnnxOfflineSpeakerDiarizationConfig) == 64);
// Follows the 24-byte segmentation config directly, and clustering comes another 24 bytes later,
// at 48.
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, embedding) == 24);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, clustering) == 48);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, min_duration_on) == 56);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, min_duration_off) == 60);
// With only 4-byte members there is no tail padding, which keeps array indexing in step with the
// library.
static_assert(sizeof(SherpaOnnxOfflineSpeakerDiarizationSegment) == 12);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationSegment, end) == 4);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationSegment, speaker) == 8);
