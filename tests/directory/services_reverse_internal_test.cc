// The reverse lookup's index against the line walk it stands in for. Over
// the realistic and the malformed services files, for every port word they
// carry, the numbers those words read as, ports and names no line carries,
// every FRU type and FRU end bounds that cut the walk short, the index gives
// the walk's answer, and declines exactly where the walk emits a trace.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "directory/service_entry.h"
#include "directory/image.h"
#include "directory/backends.h"
#include "directory/backend_tables.h"
#include "services_world.h"

namespace {

using orvex::kReverseIndexDeclined;
using orvex::ServiceEntry;
using orvex::SvcText;
using orvex_test::Capture;
using orvex_test::ServicesWorld;

constexpr int kLevels[] = {TRACE_LEVEL_FATAL, TRACE_LEVEL_ERROR};
constexpr size_t kNameRoom = 64;
constexpr size_t kShortRoom = 6;  // shorter than most keys: the cut answer

struct Query {
    unsigned port;
    const char *portname;
    size_t len;
};

std::string describe(const Query &q, orvex_fru_t fru, int level, unsigned end) {
    return "port " + std::to_string(q.port) + " name " + (q.portname ? q.portname : "(null)") +
           " len " + std::to_string(q.len) + " fru " + std::to_string(fru) + " level " +
           std::to_string(level) + " end " + std::to_string(end);
}

// Port words as the walk's parse reads them (cut words included).
std::set<std::string> port_words(const SvcText &text) {
    std::set<std::string> words;
    orvex::services_for_each_line(text, [&](uint32_t offset) {
        ServiceEntry e;
        bool errors = false;
        if (orvex::parse_service_entry_quietly(text, offset, &e, &errors) >= orvex::kEntryMinWords)
            words.insert(e.port);
    });
    return words;
}

const char *const kForeignNames[] = {"", "no-such-endpoint",
                                     "a-name-longer-than-any-word-of-the-file-can-be"};
constexpr unsigned kForeignPorts[] = {0, 1, 7000 + 65536, 65535, UINT_MAX};

// Each word as a name and as the number it reads as, the next number, and a
// number paired with another line's name (the first line in file order
// wins); then ports and names no line carries. Names point into `words`.
std::vector<Query> queries_of(const std::set<std::string> &words) {
    std::vector<Query> out;
    const std::vector<const std::string *> list = [&] {
        std::vector<const std::string *> v;
        for (const std::string &w : words) v.push_back(&w);
        return v;
    }();
    for (size_t i = 0; i < list.size(); ++i) {
        const unsigned number = static_cast<unsigned>(strtoull(list[i]->c_str(), nullptr, 10));
        const char *other = list[(i + 1) % list.size()]->c_str();
        for (Query q : {Query{0, list[i]->c_str(), 0}, Query{number, nullptr, 0},
                        Query{number + 1, nullptr, 0}, Query{number, other, 0}})
            out.push_back(q);
    }
    for (unsigned port : kForeignPorts) out.push_back(Query{port, nullptr, 0});
    for (const char *name : kForeignNames) out.push_back(Query{0, name, 0});
    for (size_t i = 0; i < out.size(); ++i) out[i].len = i % 2 ? kShortRoom : kNameRoom;
    return out;
}

// FRU end bounds to walk to: the file's, and, with `all_ends`, 0, 1 and
// every entry line's start and the byte after it.
std::vector<unsigned> ends_of(const SvcText &text, bool all_ends) {
    std::vector<unsigned> ends = {orvex_svc_fru_index[ORVEX_FRU_RP].end};
    if (!all_ends) return ends;
    ends.push_back(0);
    ends.push_back(1);
    orvex::services_for_each_line(text, [&](uint32_t offset) {
        if (orvex::walk_line_skipped(text.data[offset])) return;
        ends.push_back(offset);
        ends.push_back(std::min<uint32_t>(offset + 1, orvex::kSidMaxOffset));
    });
    return ends;
}

void set_ends(unsigned end) {
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru)
        if (orvex_fru_valid(fru)) orvex_svc_fru_index[fru].end = static_cast<uint16_t>(end);
}

// Runs the walk under `capture` and the index, and compares them.
void compare(const Query &q, orvex_fru_t fru, Capture &capture, const std::string &what) {
    char walked[kNameRoom], indexed[kNameRoom];
    memset(walked, 'z', sizeof walked);
    memset(indexed, 'z', sizeof indexed);
    capture.clear();
    const int walk_rc = orvex::reverse_lookup_by_walk(walked, q.len, fru, q.port, q.portname);
    const size_t walk_traces = capture.traces().size();
    const bool walk_traced = walk_traces != 0;
    const uint64_t allocations = tavlok_sim_alloc_count();
    const int index_rc = orvex::reverse_lookup_by_index(indexed, q.len, fru, q.port, q.portname);
    EXPECT_EQ(tavlok_sim_alloc_count(), allocations) << what;
    EXPECT_EQ(capture.traces().size(), walk_traces) << what << ": the index traced";
    if (!orvex_fru_valid(fru)) {
        EXPECT_EQ(index_rc, kReverseIndexDeclined) << what;
        return;
    }
    EXPECT_EQ(index_rc == kReverseIndexDeclined, walk_traced) << what;
    if (index_rc == kReverseIndexDeclined) return;
    EXPECT_EQ(index_rc, walk_rc) << what;
    EXPECT_EQ(memcmp(walked, indexed, sizeof walked), 0) << what << ": " << walked;
}

struct Fixture {
    const char *label;
    std::string (*text)();  // the file's text, or nullptr for `file`
    const char *file;       // under tests/data/services
    bool all_ends;
};

void PrintTo(const Fixture &f, std::ostream *os) { *os << f.label; }

class ReverseIndex : public ::testing::TestWithParam<Fixture> {};

TEST_P(ReverseIndex, AnswersAsTheLineWalk) {
    const Fixture &f = GetParam();
    ServicesWorld world;
    if (f.text)
        world.use_text(f.text());
    else
        world.use_fixture(f.file);
    ASSERT_NE(world.handle(), nullptr);
    const SvcText &text = *orvex::services_image();
    ASSERT_TRUE(orvex::port_index_serves(text));
    const std::set<std::string> words = port_words(text);
    const std::vector<Query> queries = queries_of(words);
    Capture capture;
    for (unsigned end : ends_of(text, f.all_ends)) {
        set_ends(end);
        for (int level : kLevels) {
            trace_sim_set_level(level);
            for (const Query &q : queries)
                for (orvex_fru_t fru = 0; fru <= ORVEX_FRU_COUNT; ++fru)
                    compare(q, fru, capture, describe(q, fru, level, end));
        }
    }
    // Debug traces mark nearly every line the walk parses: the walk answers.
    trace_sim_set_level(TRACE_LEVEL_DEBUG);
    char name[kNameRoom];
    for (const Query &q : queries)
        EXPECT_EQ(orvex::reverse_lookup_by_index(name, q.len, ORVEX_FRU_RP, q.port, q.portname),
                  kReverseIndexDeclined);
}

// Port words in every form the walk's decimal read meets, FRU fields that
// name no type or another case, and lines the walk parses although a lookup
// by name never meets them (leading tab or carriage return).
std::string port_forms() {
    return "plus__ripc ripc +7001 : : : :\n"
           "suffix__ripc ripc 7002abc : OPROC_NRD fixed fp : : :\n"
           "hex__ripc ripc 0x10 : : : :\n"
           "wraps__ripc ripc -18446744073709551615 : OPROC_NRD fixed cc : : :\n"
           "negative__ripc ripc -1 : : : :\n"
           "huge__ripc ripc 99999999999999999999999 : : : :\n"
           "wide__ripc ripc 4294967297 : : : :\n"
           "upper__ripc ripc 7003 : OPROC_NRD fixed FP : : :\n"
           "\ttab-fp__ripc ripc 7004 : OPROC_NRD fixed fp : : :\n"
           "\rcr__lipc lipc crsock : : : :\n"
           "short-fp__ripc ripc 7005\n"
           "tail__ripc ripc 7006 : OPROC_NRD fixed fp : : :\n"
           "dup-fp__ripc ripc 7002 : OPROC_NRD fixed fp : : :\n"
           "bad__ripc ripc 7007 x:\n"
           "after-bad__lipc lipc 7001 : OPROC_NRD fixed bp : : group admin mode 0640 :\n"
           "last__cipc cipc 7008";
}

// Entries on both sides of offset 65535, past which no FRU type's end
// reaches, one of them across it; comment lines fill the file up to them.
std::string past_64kib() {
    std::string text = "early__ripc ripc 8000 : : : :\nearly__lipc lipc samesock : : : :\n";
    const std::string filler = "#" + std::string(78, '.') + "\n";
    while (text.size() + filler.size() < 65535 - 100) text += filler;
    for (int i = 0; i < 6; ++i)
        text += "big" + std::to_string(i) + "-fp__ripc ripc " + std::to_string(8100 + i) +
                " : OPROC_NRD fixed fp : : :\n";
    text += "late__ripc ripc 8000 : : : :\nlate__lipc lipc samesock : : : :\n";
    text += "late-only__ripc ripc 8200 : : : :\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReverseIndex,
    ::testing::Values(Fixture{"realistic", nullptr, "global.service.conf", false},
                      Fixture{"placement", nullptr, "placement.service.conf", true},
                      Fixture{"bad_sections", nullptr, "malformed/bad_sections.conf", true},
                      Fixture{"binary_bytes", nullptr, "malformed/binary_bytes.conf", true},
                      Fixture{"long_lines", nullptr, "malformed/long_lines.conf", true},
                      Fixture{"long_words", nullptr, "malformed/long_words.conf", true},
                      Fixture{"missing_colons", nullptr, "malformed/missing_colons.conf", true},
                      Fixture{"no_final_newline", nullptr, "malformed/no_final_newline.conf", true},
                      Fixture{"port_forms", port_forms, nullptr, true},
                      Fixture{"past_64kib", past_64kib, nullptr, true}),
    [](const ::testing::TestParamInfo<Fixture> &p) { return std::string(p.param.label); });

}  // namespace
