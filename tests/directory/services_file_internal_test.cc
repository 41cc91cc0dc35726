// The services file: where it is, how it loads (and when that is fatal),
// how one entry parses, and reading it at the very end of its mapping.
#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "directory/legacy_format.h"
#include "directory/service_entry.h"
#include "directory/image.h"
#include "directory/backend_tables.h"
#include "services_world.h"
#include "directory/backends.h"

namespace {

using orvex::KeyOccurrences;
using orvex::ServiceEntry;
using orvex::ServicesPath;
using orvex::SvcText;
using orvex_test::Capture;
using orvex_test::loc_of;
using orvex_test::offset_of;
using orvex_test::ScopedEnv;
using orvex_test::ServicesWorld;

constexpr int kDebug = TRACE_LEVEL_DEBUG;
constexpr int kError = TRACE_LEVEL_ERROR;

// Text held in a heap block of exactly its size: no terminator after it, so
// a read past the end is a heap overflow under the sanitizers.
class ExactText {
public:
    explicit ExactText(const std::string &s) : bytes_(s.begin(), s.end()) {}
    SvcText text() const { return SvcText{bytes_.data(), bytes_.size()}; }

private:
    std::vector<char> bytes_;
};

// Text that ends exactly at the end of a page followed by an inaccessible
// page: a read past the end faults.
class GuardedText {
public:
    explicit GuardedText(const std::string &s) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        len_ = page_ * 2;
        void *p = mmap(nullptr, len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base_ = static_cast<char *>(p);
        EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
        EXPECT_LE(s.size(), page_);
        memcpy(base_ + page_ - s.size(), s.data(), s.size());
        text_ = SvcText{base_ + page_ - s.size(), s.size()};
    }
    ~GuardedText() { munmap(base_, len_); }
    SvcText text() const { return text_; }

private:
    size_t page_ = 0, len_ = 0;
    char *base_ = nullptr;
    SvcText text_{};
};

struct ParseCase {
    const char *text;
    int result;
    const char *key, *transport, *port, *owner, *loc, *fru, *group, *mode;
    const char *error_trace;  // nullptr: none
};

TEST(EntryParser, Cases) {
    const std::string key40(40, 'k');
    const ParseCase cases[] = {
        {"hub__lipc lipc hubsock : OPROC_NRD fixed rp : : group admin mode 0660 :", 4,
         "hub__lipc", "lipc", "hubsock", "OPROC_NRD", "fixed", "rp", "admin", "0660", nullptr},
        {"hub-fp__ripc ripc 7000 : : : :", 4, "hub-fp__ripc", "ripc", "7000", "", "", "", "", "",
         nullptr},
        {"hub__cipc cipc 7100 x:", 4, "hub__cipc", "cipc", "7100", "", "", "", "", "",
         "invalid termination after service name hub__cipc, conversion 4"},
        {"hub__lipc lipc hubsock : OPROC_NRD fixed rp : : group admin :", 4, "hub__lipc", "lipc",
         "hubsock", "OPROC_NRD", "fixed", "rp", "", "",
         "unable to read server group for service name hub__lipc conversion 1"},
        {"hub__cipc cipc 7100", 3, "hub__cipc", "cipc", "7100", "", "", "", "", "", nullptr},
        {"hub__cipc cipc", 2, "hub__cipc", "cipc", "", "", "", "", "", "", nullptr},
        {" \t\n ", -1, "", "", "", "", "", "", "", "", nullptr},
        {"", -1, "", "", "", "", "", "", "", "", nullptr},
        // Section 2 read past its closing colon, then the text ends.
        {"hub__ripc ripc 7000 : OPROC_NRD :", 4, "hub__ripc", "ripc", "7000", "", "", "", "", "",
         "unable to read server parameters for service name hub__ripc conversion 2"},
        // Second colon missing: section 2 is absent.
        {"hub__ripc ripc 7000 : OPROC_NRD fixed rp", 4, "hub__ripc", "ripc", "7000", "", "", "",
         "", "", nullptr},
        // Fourth colon missing: no group section.
        {"hub__lipc lipc s : OPROC_NRD fixed rp : note : group admin mode 0660", 4, "hub__lipc",
         "lipc", "s", "OPROC_NRD", "fixed", "rp", "", "", nullptr},
        // The group section reads like scanf: the literal words need no
        // space after them.
        {"hub__lipc lipc s : : : groupadmin mode0660 :", 4, "hub__lipc", "lipc", "s", "", "", "",
         "admin", "0660", nullptr},
    };
    for (const ParseCase &c : cases) {
        Capture capture;
        ExactText text(c.text);
        ServiceEntry e;
        EXPECT_EQ(orvex::parse_service_entry(text.text(), 0, &e), c.result) << c.text;
        const std::pair<const char *, const char *> fields[] = {
            {e.key, c.key},   {e.transport, c.transport}, {e.port, c.port},   {e.owner, c.owner},
            {e.loc, c.loc},   {e.fru, c.fru},             {e.group, c.group}, {e.mode, c.mode}};
        for (const auto &f : fields) EXPECT_STREQ(f.first, f.second) << c.text;
        EXPECT_EQ(capture.count_trace_containing(kError, ""), c.error_trace ? 1 : 0) << c.text;
        if (c.error_trace) {
            EXPECT_EQ(capture.count_trace(kError, c.error_trace), 1) << c.text;
        }
    }
}

TEST(EntryParser, DebugTracesOfAGoodEntry) {
    Capture capture;
    ExactText text("hub__lipc lipc hubsock : OPROC_NRD fixed rp : : group admin mode 0660 :");
    ServiceEntry e;
    ASSERT_EQ(orvex::parse_service_entry(text.text(), 0, &e), 4);
    for (const char *t : {"service hub__lipc; transport lipc; port hubsock;",
                          "owner OPROC_NRD; loc fixed; fru rp;", "group admin; mode 0660"})
        EXPECT_EQ(capture.count_trace(kDebug, t), 1) << t;
}

TEST(EntryParser, LongWordsAreCutAndRunOn) {
    const std::string word(40, 'w');
    ExactText text(word + " ripc 7000 : : : :");
    ServiceEntry e;
    // The 36th character on is the next word.
    EXPECT_EQ(orvex::parse_service_entry(text.text(), 0, &e), 4);
    EXPECT_EQ(std::string(e.key), std::string(35, 'w'));
    EXPECT_STREQ(e.transport, "wwwww");
    EXPECT_STREQ(e.port, "ripc");
}

TEST(EntryParser, AnEntryWithoutItsColonsReadsOnIntoTheNextLine) {
    ExactText text("a__ripc ripc 1 :\nb__ripc ripc 2 : OPROC_NRD fixed fp : : :\n");
    ServiceEntry e;
    EXPECT_EQ(orvex::parse_service_entry(text.text(), 0, &e), 4);
    EXPECT_STREQ(e.owner, "b__ripc");
    EXPECT_STREQ(e.loc, "ripc");
    EXPECT_STREQ(e.fru, "2");
}

TEST(EntryParser, BinaryBytesAreWordCharacters) {
    ExactText text(std::string("h\xff\x01z__ripc ripc 7\x80 : : : :"));
    ServiceEntry e;
    EXPECT_EQ(orvex::parse_service_entry(text.text(), 0, &e), 4);
    EXPECT_STREQ(e.key, "h\xff\x01z__ripc");
    EXPECT_STREQ(e.port, "7\x80");
}

// Every reader stops at the last byte of a text that ends a page.
TEST(EndOfText, NothingReadsPastTheLastByte) {
    const char *tails[] = {"hub__cipc cipc 7100", "hub__cipc cipc 7100 :", "hub__lipc lipc s : a b",
                           "hub__lipc lipc s : OPROC_NRD fixed rp : : group", "#", "hub",
                           "hub__lipc lipc s : OPROC_NRD fixed rp : : group admin mode 0660"};
    for (const char *tail : tails) {
        GuardedText text(std::string("x__ripc ripc 1 : : : :\n") + tail);
        const SvcText t = text.text();
        const size_t last_line = static_cast<size_t>(offset_of(std::string(t.data, t.size), tail));
        ServiceEntry e;
        orvex::parse_service_entry(t, last_line, &e);
        orvex::parse_service_entry(t, t.size, &e);
        orvex::LegacyLine line;
        orvex::legacy_line_read(t, last_line, &line);
        char buf[orvex::kWalkLineBuffer];
        EXPECT_EQ(orvex::walk_line_copy(t, last_line, buf), t.size) << tail;
        EXPECT_EQ(std::string(buf), tail);
        orvex::services_index_build(t);
        const size_t word = strcspn(tail, " ");
        KeyOccurrences occ(tail, word, 0);
        uint32_t offset = 0;
        EXPECT_TRUE(occ.next(&offset)) << tail;
        EXPECT_EQ(offset, last_line) << tail;
    }
}

TEST(LineIndex, OccurrencesInFileOrderFromTheStart) {
    const std::string text =
        "hub__lipc2 a\n"   // 0
        "hub__lipc b\n"    // 13
        "#hub__lipc c\n"   // 25
        "hub__lipcx d\n"   // 38
        " hub__lipc e\n"   // 51
        "hub__lipc f\n"    // 64
        "hub__lip g\n"     // 76
        "hub__lipc2 h";    // 87
    ExactText exact(text);
    orvex::services_index_build(exact.text());
    struct Case {
        const char *key;
        uint32_t start;
        std::vector<uint32_t> offsets;
    };
    const Case cases[] = {
        {"hub__lipc", 0, {0, 13, 38, 64, 87}},
        {"hub__lipc", 14, {38, 64, 87}},
        {"hub__lipc2", 0, {0, 87}},
        {"hub__lipc2", 1, {87}},
        {"hub__lip", 0, {0, 13, 38, 64, 76, 87}},
        {"#hub", 0, {25}},
        {"hub__lipcz", 0, {}},
        {"hub__lipc f", 0, {64}},  // white space inside the key: the text decides
        {" hub__lipc", 0, {51}},
    };
    for (const Case &c : cases) {
        KeyOccurrences occ(c.key, strlen(c.key), c.start);
        std::vector<uint32_t> got;
        uint32_t offset = 0;
        while (occ.next(&offset)) got.push_back(offset);
        EXPECT_EQ(got, c.offsets) << c.key << " from " << c.start;
    }
}

// The index answers exactly as a walk over the lines does (the walk is
// what lookups fall back to without memory for the index), for words that
// share long and short prefixes.
TEST(LineIndex, AgreesWithAWalkOfTheLines) {
    std::string text;
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        std::string w;
        const size_t len = 1 + next() % 20;
        for (size_t j = 0; j < len; ++j) w += "ab_"[next() % 3];
        words.push_back(w);
        text += (next() % 7 == 0 ? " " : "") + w + (next() % 2 ? " x\n" : "\n");
    }
    ExactText exact(text);
    auto occurrences = [](const std::string &key, uint32_t start) {
        KeyOccurrences occ(key.data(), key.size(), start);
        std::vector<uint32_t> got;
        uint32_t offset = 0;
        while (occ.next(&offset)) got.push_back(offset);
        return got;
    };
    std::vector<std::string> keys = {"a", "ab", "b_", "aaaaaaaa", "aaaaaaaab", "zzz", "a b"};
    for (const std::string &w : words)
        for (size_t n = 1; n <= w.size(); n += 3) keys.push_back(w.substr(0, n));
    const uint32_t starts[] = {0, 1, static_cast<uint32_t>(text.size() / 2)};

    orvex::services_index_build(exact.text());
    std::vector<std::vector<uint32_t>> indexed;
    for (const std::string &k : keys)
        for (uint32_t start : starts) indexed.push_back(occurrences(k, start));
    tavlok_sim_fail_after(0);
    orvex::services_index_build(exact.text());
    tavlok_sim_fail_after(-1);
    size_t i = 0;
    for (const std::string &k : keys)
        for (uint32_t start : starts) {
            const std::vector<uint32_t> walked = occurrences(k, start);
            EXPECT_EQ(walked, indexed[i++]) << "'" << k << "' from " << start;
        }
}

TEST(ServicesPath, EnvironmentRules) {
    struct Case {
        const char *path, *base, *sysroot;
        const char *expected;  // nullptr: does not fit
    };
    const std::string long_path = "/" + std::string(300, 'p');
    const std::string long_base = "/" + std::string(230, 'b');
    const std::string just_too_long(256, 'q');
    const Case cases[] = {
        {"/etc/a.conf", "/sim/fru0", nullptr, "/etc/a.conf"},
        {nullptr, "/sim/fru0", nullptr, "/sim/fru0/usr/orvex/conf/global.service.conf"},
        {nullptr, nullptr, nullptr, "/usr/orvex/conf/global.service.conf"},
        {nullptr, nullptr, "/sim/root", "/sim/root/usr/orvex/conf/global.service.conf"},
        {long_path.c_str(), nullptr, nullptr, nullptr},
        {nullptr, long_base.c_str(), nullptr, nullptr},
        {just_too_long.c_str(), nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        ScopedEnv path("ORVEX_SRVCONF_PATH", c.path);
        ScopedEnv base("SW_FRU_BASE", c.base);
        ScopedEnv sysroot("ORVEX_SYSROOT", c.sysroot);
        ServicesPath p;
        orvex::services_path_form(orvex::kServicesDefaultPath, &p);
        EXPECT_EQ(p.fits, c.expected != nullptr) << (c.path ? c.path : "") << (c.base ? c.base : "");
        EXPECT_STREQ(p.text, c.expected ? c.expected : "");
        EXPECT_EQ(std::string(p.head) + p.tail,
                  c.expected ? std::string(c.expected)
                             : std::string(c.path ? c.path : c.base) +
                                   (c.path ? "" : orvex::kServicesDefaultPath));
    }
    // 255 characters fit exactly.
    const std::string exact = "/" + std::string(254, 'e');
    ScopedEnv path("ORVEX_SRVCONF_PATH", exact.c_str());
    ServicesPath p;
    orvex::services_path_form(orvex::kLegacyServicesDefaultPath, &p);
    EXPECT_TRUE(p.fits);
    EXPECT_EQ(std::string(p.text), exact);
}

TEST(ServicesPath, LegacyDefault) {
    ScopedEnv path("ORVEX_SRVCONF_PATH", nullptr);
    ScopedEnv base("SW_FRU_BASE", "/b");
    ServicesPath p;
    orvex::services_path_form(orvex::kLegacyServicesDefaultPath, &p);
    EXPECT_STREQ(p.text, "/b/usr/orvex/conf/services.conf");
}

using LoadingDeathTest = ::testing::Test;

TEST(LoadingDeathTest, FailuresStopTheProcess) {
    {
        ServicesWorld world;
        world.set_env("ORVEX_SRVCONF_PATH", "/nonexistent/global.service.conf");
        EXPECT_DEATH(world.handle(), "Error opening services configuration file "
                                     "/nonexistent/global.service.conf: No such file or directory");
    }
    {
        ServicesWorld world;
        const std::string path = world.use_text("");
        EXPECT_DEATH(world.handle(), "Error doing mmap\\(\\) for services conf file " + path);
    }
    {
        ServicesWorld world;
        const std::string too_long = "/" + std::string(300, 'x');
        world.set_env("ORVEX_SRVCONF_PATH", too_long.c_str());
        EXPECT_DEATH(world.handle(), "Error opening services configuration file /x+: File name too long");
    }
}

TEST(Loading, IndexCoversTheFileForEveryFruType) {
    ServicesWorld world;
    const std::string text = "hub__ripc ripc 7000 : : : :\n";
    const std::string path = world.use_text(text);
    Capture capture;
    ASSERT_NE(world.handle(), nullptr);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_INFO, "Using services file " + path), 1);
    for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC, ORVEX_FRU_BP}) {
        EXPECT_EQ(orvex_svc_fru_index[fru].start, 0) << fru;
        EXPECT_EQ(orvex_svc_fru_index[fru].end, text.size()) << fru;
    }
    EXPECT_EQ(orvex_svc_fru_index[ORVEX_FRU_NONE].end, 0);
}

// A file of exactly one page without a final newline: its last entry is
// found, resolved and named by its port, and nothing reads past the page.
TEST(Loading, PageSizedFileWithoutFinalNewline) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string last = "tail__cipc cipc 7100";
    std::string text = "# filler\n";
    while (text.size() + 40 + last.size() < page) text += "pad__ripc ripc 7000 : : : :\n";
    text += "#" + std::string(page - text.size() - last.size() - 2, '-') + "\n" + last;
    ASSERT_EQ(text.size(), page);
    ServicesWorld world;
    world.use_text(text);
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    const orvex_sid_t sid = orvex_get_sid(&rp, "tail", ORVEX_IPCT_CIPC, h, nullptr);
    ASSERT_NE(sid, ORVEX_SID_INVALID);
    EXPECT_EQ(sid >> 32, page - last.size());
    orvex_svc_port_t port;
    ASSERT_EQ(orvex_sid_get_port(h, sid, &port), 0);
    EXPECT_EQ(port.port, 7100);
    char name[64];
    EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, 7100, nullptr), 0);
    EXPECT_STREQ(name, "tail__cipc");
    EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, 0, "7101"), EINVAL);
    EXPECT_EQ(orvex_get_sid(&rp, "tail__cipc cipc 71", ORVEX_IPCT_CIPC, h, nullptr),
              ORVEX_SID_INVALID);
}

// Offsets are 16-bit: entries that start past 65535 are refused, never
// answered with the entry whose offset their low 16 bits would name.
TEST(Loading, FilesOf64KiBAndMore) {
    std::string text = "early__ripc ripc 7000 : : : :\n";
    const uint64_t early = 0;
    while (text.size() < 65536) text += "#" + std::string(78, '.') + "\n";
    text.resize(65536 - 1);
    text += "\n";
    ASSERT_EQ(text.size(), 65536u);
    text += "late__ripc ripc 7100 : : : :\n";  // its low 16 bits name `early`
    text += "later__cipc cipc 7200 : : : :\n";
    ServicesWorld world;
    const std::string path = world.use_text(text);
    Capture capture;
    orvex_svcs_handle_t *h = world.handle();
    EXPECT_EQ(capture.count_trace(kError, "Services file " + path + " is " +
                                              std::to_string(text.size()) +
                                              " bytes: entries that start beyond offset 65535 "
                                              "cannot be served"),
              1);
    EXPECT_EQ(orvex_svc_fru_index[ORVEX_FRU_RP].end, 65535);
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    EXPECT_EQ(orvex_get_sid(&rp, "early", ORVEX_IPCT_RIPC, h, nullptr) >> 32, early);
    for (const char *name : {"late", "later"}) {
        int err = 0;
        EXPECT_EQ(orvex_get_sid(&rp, name, strcmp(name, "late") ? ORVEX_IPCT_CIPC : ORVEX_IPCT_RIPC,
                                h, &err),
                  ORVEX_SID_INVALID)
            << name;
        EXPECT_EQ(err, EINVAL) << name;
    }
    char name[64];
    EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, 7100, nullptr), EINVAL);
}

TEST(Loading, TextEndsAtANulByte) {
    const std::string text = std::string("a__ripc ripc 1 : : : :\n\0b__ripc ripc 2 : : : :\n", 47);
    ServicesWorld world;
    const std::string path = world.use_text(text);
    Capture capture;
    orvex_svcs_handle_t *h = world.handle();
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_WARNING,
                                  "Services file " + path + " holds a NUL byte at offset 23: its "
                                                            "text ends there"),
              1);
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    EXPECT_EQ(orvex_get_sid(&rp, "a", ORVEX_IPCT_RIPC, h, nullptr) >> 32, 0u);
    EXPECT_EQ(orvex_get_sid(&rp, "b", ORVEX_IPCT_RIPC, h, nullptr), ORVEX_SID_INVALID);
}

}  // namespace

namespace {

// The load-time parses answer exactly as the parser does, and a parse that
// reports an error still reports it whenever the entry is looked at.
TEST(EntryCache, AnswersAsTheParserDoes) {
    std::string text = orvex_test::read_file(
        orvex_test::data_path("services/global.service.conf"));
    text += "bad__cipc cipc 7100 x:\n"
            "grp__lipc lipc s : OPROC_NRD fixed rp : : group admin :\n"
            "short__ripc ripc 7000 : OPROC_NRD :\n"
            "cut" + std::string(40, 'w') + " ripc 1 : : : :\n"
            "last__cipc cipc";
    ServicesWorld world;
    world.use_text(text);
    ASSERT_NE(world.handle(), nullptr);
    const SvcText t = *orvex::services_image();
    trace_sim_set_level(TRACE_LEVEL_ERROR);
    size_t lines = 0;
    for (size_t pos = 0; pos < t.size; pos = orvex::svc_find_char(t, pos, '\n') + 1) {
        ServiceEntry parsed, cached;
        const int want = orvex::parse_service_entry(t, pos, &parsed);
        const int got = orvex::parse_service_entry_cached(t, pos, &cached);
        ASSERT_EQ(got, want) << pos;
        const std::string line(t.data + pos, orvex::svc_line_length(t, pos));
        for (auto field : {&ServiceEntry::key, &ServiceEntry::transport, &ServiceEntry::port,
                           &ServiceEntry::owner, &ServiceEntry::loc, &ServiceEntry::fru,
                           &ServiceEntry::group, &ServiceEntry::mode})
            EXPECT_STREQ(cached.*field, parsed.*field) << line;
        ++lines;
    }
    EXPECT_GT(lines, 400u);

    // Error traces of a malformed entry come with every lookup of it.
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    for (int i = 0; i < 2; ++i) {
        Capture capture;
        trace_sim_set_level(TRACE_LEVEL_ERROR);
        const orvex_sid_t sid = orvex_get_sid(&rp, "bad", ORVEX_IPCT_CIPC, h, nullptr);
        orvex_svc_port_t port;
        ASSERT_EQ(orvex_sid_get_port(h, sid, &port), 0);
        EXPECT_EQ(port.port, 7100);
        EXPECT_EQ(capture.count_trace(kError, "invalid termination after service name bad__cipc, "
                                              "conversion 4"),
                  2);
        EXPECT_EQ(capture.count_trace_containing(kDebug, ""), 0);
    }
    trace_sim_set_level(-1);
}

}  // namespace
