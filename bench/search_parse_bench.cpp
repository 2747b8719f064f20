// Reading a search reply into rows, step by step, against a bare PCRE2 match
// count over the same text in the same run.
//
// The reply is generated in the service's shape: song objects with "title",
// "author", "lrc", "url" and "pic", about 200 bytes each, titles and singers
// as \uXXXX escapes, addresses with escaped slashes, every fourth song
// without lyrics (null) and every tenth without a picture. Each benchmark
// runs at 1 MB and 10 MB: equal MB/s at both sizes shows a step that grows
// linearly with the reply.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/search/regex_matcher.h"
#include "common/search/song_reply.h"
#include "common/search/unescape_text.h"
#include "common/text/gbk_utf16.h"

namespace {

using namespace vellora::search;
using vellora::text::toUtf16;

std::string makeReply(size_t bytes) {
    static constexpr const char* kTitles[] = {R"(\u6674\u5929)", R"(\u7a3b\u9999)",
                                              R"(Yesterday Once More)",
                                              R"(\u4e03\u91cc\u9999 (Live))"};
    static constexpr const char* kSingers[] = {R"(\u5468\u6770\u4f26)", R"(Carpenters)",
                                               R"(\u9648\u5955\u8fc5)"};
    std::string reply = R"({"code":200,"data":[)";
    char song[512];
    for (int n = 0; reply.size() < bytes; ++n) {
        std::string lyrics = n % 4 == 0 ? "null" : R"("[00:00.00]\u4f5c\u8bcd : x\n[00:01.00]la")";
        std::string pic =
            n % 10 == 0 ? "null"
                        : R"("http:\/\/127.0.0.1:8082\/pic\/)" + std::to_string(n) + R"(.jpg")";
        int length = std::snprintf(
            song, sizeof song,
            R"(%s{"type":"qq","songid":%d,"title":"%s %d","author":"%s","lrc":%s,)"
            R"("url":"http:\/\/127.0.0.1:8082\/song\/%d.mp3","pic":%s})",
            n ? "," : "", n, kTitles[n % 4], n, kSingers[n % 3], lyrics.c_str(), n, pic.c_str());
        reply.append(song, static_cast<size_t>(length));
    }
    return reply + "]}";
}

const std::string& reply(int64_t megabytes) {
    static const std::string one = makeReply(1 << 20);
    static const std::string ten = makeReply(10 << 20);
    return megabytes == 1 ? one : ten;
}

void setBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The plain lazy pattern that kReplyPattern stands for (song_reply.h).
constexpr std::string_view kPlainReplyPattern =
    R"re(title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})re";

// The floor: PCRE2 (16-bit, JIT, the matcher's options) counting the reply
// pattern's matches over a text already in UTF-16.
class BareMatcher {
  public:
    explicit BareMatcher(std::string_view replyPattern = kReplyPattern) {
        std::u16string pattern = toUtf16(replyPattern);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
            PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_CASELESS | PCRE2_MULTILINE,
            &error, &offset, nullptr);
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~BareMatcher() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    BareMatcher(const BareMatcher&) = delete;
    BareMatcher& operator=(const BareMatcher&) = delete;

    int64_t count(std::u16string_view subject) {
        int64_t matches = 0;
        for (size_t start = 0;; ++matches) {
            if (pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                            start, 0, data_, nullptr) < 0) {
                return matches;
            }
            start = pcre2_get_ovector_pointer(data_)[1];
        }
    }

  private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

void BM_BareMatchCount(benchmark::State& state) {
    const std::string& text = reply(state.range(0));
    std::u16string subject = toUtf16(patchNullValues(text));
    BareMatcher bare;
    int64_t matches = 0;
    for (auto _ : state) {
        matches = bare.count(subject);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["songs"] = static_cast<double>(matches);
    setBytes(state, text);
}

// The same count with the plain lazy pattern: what the linear form of the
// pattern costs on a well-formed reply.
void BM_BarePlainPatternMatchCount(benchmark::State& state) {
    const std::string& text = reply(state.range(0));
    std::u16string subject = toUtf16(patchNullValues(text));
    BareMatcher bare(kPlainReplyPattern);
    int64_t matches = 0;
    for (auto _ : state) {
        matches = bare.count(subject);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["songs"] = static_cast<double>(matches);
    setBytes(state, text);
}

// The goal itself, measured so that the load of a shared machine falls on
// both sides alike: each iteration times one bare match count and one whole
// parse back to back. "ratio" is the whole parse's rate over the bare
// match's (at least 0.33 is the goal); the iteration time is the parse's.
void BM_ParseAgainstBareMatch(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& text = reply(state.range(0));
    std::u16string subject = toUtf16(patchNullValues(text));
    BareMatcher bare;
    Clock::duration bareTime{}, parseTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(bare.count(subject));
        auto middle = Clock::now();
        std::vector<SongRow> rows = parseSongReply(text);
        benchmark::DoNotOptimize(rows.data());
        auto end = Clock::now();
        bareTime += middle - start;
        parseTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    auto megabytesPerSecond = [&](Clock::duration total) {
        return static_cast<double>(text.size()) * static_cast<double>(state.iterations()) /
               (1 << 20) / std::chrono::duration<double>(total).count();
    };
    state.counters["bare_MB/s"] = megabytesPerSecond(bareTime);
    state.counters["parse_MB/s"] = megabytesPerSecond(parseTime);
    state.counters["ratio"] = std::chrono::duration<double>(bareTime) / parseTime;
}

// The whole parse: patch, convert and match, read and unescape five fields
// of every song.
void BM_WholeParse(benchmark::State& state) {
    const std::string& text = reply(state.range(0));
    size_t songs = 0;
    for (auto _ : state) {
        std::vector<SongRow> rows = parseSongReply(text);
        songs = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["songs"] = static_cast<double>(songs);
    setBytes(state, text);
}

// Step 1: turning null values into strings.
void BM_PatchNulls(benchmark::State& state) {
    const std::string& text = reply(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(patchNullValues(text).data());
    setBytes(state, text);
}

// Step 2: RegexMatcher::execute, GBK to UTF-16 and the match with groups.
void BM_Execute(benchmark::State& state) {
    const std::string& text = reply(state.range(0));
    std::string patched = patchNullValues(text);
    for (auto _ : state) {
        RegexMatcher matcher;
        matcher.execute(kReplyPattern, patched);
        benchmark::DoNotOptimize(matcher.matchCount());
    }
    setBytes(state, text);
}

// Step 3: reading the five groups of every match and unescaping them.
void BM_ReadFields(benchmark::State& state) {
    const std::string& text = reply(state.range(0));
    RegexMatcher matcher;
    matcher.execute(kReplyPattern, patchNullValues(text));
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 1; i <= matcher.matchCount(); ++i) {
            for (int k = 1; k <= 5; ++k) bytes += unescapeUtf16(matcher.subMatchUtf16(i, k)).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    setBytes(state, text);
}

BENCHMARK(BM_ParseAgainstBareMatch)
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMatchCount)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePlainPatternMatchCount)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeParse)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchNulls)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFields)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
