// The services file's grammar and its image: one parse per entry line,
// the occurrences a lookup by name meets, the path and the loading.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "directory/backend_tables.h"
#include "directory/entry_grammar.h"
#include "directory/file_path.h"
#include "directory/image.h"
#include "directory/image_builder.h"
#include "directory/key_occurrences.h"
#include "directory/legacy_format.h"
#include "directory/port_index.h"
#include "services_world.h"

namespace {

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

// One parse, with its fields as strings and its diagnostics as the
// library traces them.
struct Parsed {
    int words;
    std::string field[orvex::kEntryFieldCount];
    std::vector<std::pair<int, std::string>> diags;  // level, text
};

Parsed parse(const SvcText &text, size_t pos) {
    const orvex::EntryParse e = orvex::parse_entry(text, pos);
    Parsed out;
    out.words = e.words;
    for (int f = 0; f < orvex::kEntryFieldCount; ++f)
        out.field[f] = std::string(text.data + e.field[f].pos, e.field[f].len);
    for (int i = 0; i < e.diag_count; ++i) {
        char buf[256];
        orvex::format_entry_diag(text, e, i, buf, sizeof buf);
        out.diags.push_back({orvex::entry_diag_level(e.diag[i]), buf});
    }
    return out;
}

// An image built from `text` as a load builds it (the image owns a copy).
class TestImage {
public:
    explicit TestImage(const std::string &text) {
        char *copy = static_cast<char *>(__tavlok_malloc(text.size() + 1, "test", "test"));
        memcpy(copy, text.data(), text.size());
        const size_t visible = strnlen(copy, text.size());
        image_ = orvex::build_service_image(orvex::LoadedText{copy, visible, text.size()});
        EXPECT_NE(image_, nullptr);
    }
    ~TestImage() { orvex::release_service_image(image_); }
    const orvex::ServiceImage &operator*() const { return *image_; }

    // Offsets of the lines the search for `key` meets, in order.
    std::vector<uint32_t> occurrences(const std::string &key, uint32_t start) const {
        std::vector<uint32_t> got;
        orvex::for_each_key_occurrence(image_->base, key.data(), key.size(), start,
                                       [&](uint16_t rec) {
                                           got.push_back(image_->records[rec].offset);
                                           return false;
                                       });
        return got;
    }

private:
    const orvex::ServiceImage *image_ = nullptr;
};

struct ParseCase {
    const char *text;
    int result;
    const char *key, *transport, *port, *owner, *loc, *fru, *group, *mode;
    const char *error_trace;  // nullptr: none
};

TEST(EntryParser, Cases) {
    const ParseCase cases[] = {
        {"hub__lipc lipc hubsock : OPROC_NRD fixed rp : : group admin mode 0660 :", 4, "hub__lipc",
         "lipc", "hubsock", "OPROC_NRD", "fixed", "rp", "admin", "0660", nullptr},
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
        {"hub__ripc ripc 7000 : OPROC_NRD fixed rp", 4, "hub__ripc", "ripc", "7000", "", "", "", "",
         "", nullptr},
        // Fourth colon missing: no group section.
        {"hub__lipc lipc s : OPROC_NRD fixed rp : note : group admin mode 0660", 4, "hub__lipc",
         "lipc", "s", "OPROC_NRD", "fixed", "rp", "", "", nullptr},
        // The group section reads like scanf: the literal words need no
        // space after them.
        {"hub__lipc lipc s : : : groupadmin mode0660 :", 4, "hub__lipc", "lipc", "s", "", "", "",
         "admin", "0660", nullptr},
        // A section is present from 6 characters between its colons on: 5
        // are too few, 6 and 7 are read.
        {"a__ripc ripc 1 :a b c: : :", 4, "a__ripc", "ripc", "1", "", "", "", "", "", nullptr},
        {"a__ripc ripc 1 :a b c : : :", 4, "a__ripc", "ripc", "1", "a", "b", "c", "", "", nullptr},
        {"a__ripc ripc 1 : a b c : : :", 4, "a__ripc", "ripc", "1", "a", "b", "c", "", "", nullptr},
        {"a__lipc lipc s : : :group:", 4, "a__lipc", "lipc", "s", "", "", "", "", "", nullptr},
        {"a__lipc lipc s : : :group :", 4, "a__lipc", "lipc", "s", "", "", "", "", "",
         "unable to read server group for service name a__lipc conversion 1"},
        {"a__lipc lipc s : : :group g:", 4, "a__lipc", "lipc", "s", "", "", "", "", "",
         "unable to read server group for service name a__lipc conversion 1"},
    };
    for (const ParseCase &c : cases) {
        ExactText text(c.text);
        const Parsed e = parse(text.text(), 0);
        EXPECT_EQ(e.words, c.result) << c.text;
        const char *want[] = {c.key, c.transport, c.port, c.owner, c.loc, c.fru, c.group, c.mode};
        for (int f = 0; f < orvex::kEntryFieldCount; ++f) EXPECT_EQ(e.field[f], want[f]) << c.text;
        std::vector<std::string> errors;
        for (const auto &d : e.diags)
            if (d.first == kError) errors.push_back(d.second);
        EXPECT_EQ(errors, c.error_trace ? std::vector<std::string>{c.error_trace}
                                        : std::vector<std::string>{})
            << c.text;
    }
}

TEST(EntryParser, DebugTracesOfAGoodEntry) {
    ExactText text("hub__lipc lipc hubsock : OPROC_NRD fixed rp : : group admin mode 0660 :");
    const Parsed e = parse(text.text(), 0);
    ASSERT_EQ(e.words, 4);
    const std::vector<std::pair<int, std::string>> want = {
        {kDebug, "service hub__lipc; transport lipc; port hubsock;"},
        {kDebug, "owner OPROC_NRD; loc fixed; fru rp;"},
        {kDebug, "group admin; mode 0660"}};
    EXPECT_EQ(e.diags, want);
}

TEST(EntryParser, LongWordsAreCutAndRunOn) {
    const std::string word(40, 'w');
    ExactText text(word + " ripc 7000 : : : :");
    // The 36th character on is the next word.
    const Parsed e = parse(text.text(), 0);
    EXPECT_EQ(e.words, 4);
    EXPECT_EQ(e.field[orvex::kFieldKey], std::string(35, 'w'));
    EXPECT_EQ(e.field[orvex::kFieldTransport], "wwwww");
    EXPECT_EQ(e.field[orvex::kFieldPort], "ripc");
}

TEST(EntryParser, AnEntryWithoutItsColonsReadsOnIntoTheNextLine) {
    ExactText text("a__ripc ripc 1 :\nb__ripc ripc 2 : OPROC_NRD fixed fp : : :\n");
    const Parsed e = parse(text.text(), 0);
    EXPECT_EQ(e.words, 4);
    EXPECT_EQ(e.field[orvex::kFieldOwner], "b__ripc");
    EXPECT_EQ(e.field[orvex::kFieldLoc], "ripc");
    EXPECT_EQ(e.field[orvex::kFieldFru], "2");
}

TEST(EntryParser, BinaryBytesAreWordCharacters) {
    ExactText text(std::string("h\xff\x01z__ripc ripc 7\x80 : : : :"));
    const Parsed e = parse(text.text(), 0);
    EXPECT_EQ(e.words, 4);
    EXPECT_EQ(e.field[orvex::kFieldKey], "h\xff\x01z__ripc");
    EXPECT_EQ(e.field[orvex::kFieldPort], "7\x80");
}

TEST(PortWords, OnlyDecimalNumbersUpTo65535) {
    const struct {
        const char *word;
        bool valid;
        uint16_t port;
    } cases[] = {{"0", true, 0},
                 {"7000", true, 7000},
                 {"65535", true, 65535},
                 {"065535", true, 65535},
                 {"65536", false, 0},
                 {"70000", false, 0},
                 {"99999999999", false, 0},
                 {"-1", false, 0},
                 {"+1", false, 0},
                 {"", false, 0},
                 {"70a", false, 0},
                 {"abc", false, 0}};
    for (const auto &c : cases) {
        uint16_t port = 0;
        EXPECT_EQ(orvex::port_word_value(c.word, strlen(c.word), &port), c.valid) << c.word;
        if (c.valid) {
            EXPECT_EQ(port, c.port) << c.word;
        }
    }
}

// Mode words read as octal, as strtoul reads them when they are more than
// plain digits; a word of the text is read only up to its length.
TEST(ModeWords, OctalAsStrtoulReadsThem) {
    const struct {
        const char *word;
        int32_t mode;
    } cases[] = {{"0660", 0660},
                 {"1", 1},
                 {"7777777777", 07777777777},    // ten digits: the longest read directly
                 {"17777777777", 017777777777},  // eleven: INT32_MAX
                 {"20000000000", 0},             // beyond INT32_MAX
                 {"0660x", 0660},
                 {"+7", 7},
                 {"-1", 0},
                 {"-37777777120", 0},  // not 0660 where long is 32 bits
                 {"-20000000001", 0},
                 {"8", 0},
                 {"x", 0},
                 {"", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(orvex::mode_word_value(c.word), c.mode) << c.word;
        // Digits right after the word belong to the next one.
        const std::string text = std::string(c.word) + "7777";
        EXPECT_EQ(orvex::mode_text_value(text.data(), strlen(c.word)), c.mode) << c.word;
    }
}

// Every reader stops at the last byte of a text that ends a page.
TEST(EndOfText, NothingReadsPastTheLastByte) {
    const char *tails[] = {"hub__cipc cipc 7100",
                           "hub__cipc cipc 7100 :",
                           "hub__lipc lipc s : a b",
                           "hub__lipc lipc s : OPROC_NRD fixed rp : : group",
                           "#",
                           "hub",
                           "hub__lipc lipc s : OPROC_NRD fixed rp : : group admin mode 0660"};
    for (const char *tail : tails) {
        GuardedText text(std::string("x__ripc ripc 1 : : : :\n") + tail);
        const SvcText t = text.text();
        const size_t last_line = static_cast<size_t>(offset_of(std::string(t.data, t.size), tail));
        parse(t, last_line);
        parse(t, t.size);
        orvex::legacy_record(t, static_cast<uint16_t>(last_line));
        EXPECT_EQ(orvex::svc_line_print_length(t, last_line, orvex::kWalkLineChars),
                  static_cast<int>(strlen(tail)));
    }
}

// The search for a key meets, in file order, the entry lines whose text
// begins with it; commented-out and blank-led lines are never met.
TEST(KeyOccurrences, InFileOrderFromTheStart) {
    const std::string text =
        "hub__lipc2 a\n"  // 0
        "hub__lipc b\n"   // 13
        "#hub__lipc c\n"  // 25
        "hub__lipcx d\n"  // 38
        " hub__lipc e\n"  // 51
        "hub__lipc f\n"   // 64
        "hub__lip g\n"    // 76
        "hub__lipc2 h\n"  // 87
        "\thub__lipc i";  // 100
    const TestImage image(text);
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
        {"#hub", 0, {}},
        {"hub__lipcz", 0, {}},
        {"hub__lipc f", 0, {64}},  // white space inside the key: the text decides
        {"hub__lipc\n", 0, {}},
        {" hub__lipc", 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(image.occurrences(c.key, c.start), c.offsets) << c.key << " from " << c.start;
}

// The sorted view answers as a plain search of the text at line starts
// does, for words that share long and short prefixes.
TEST(KeyOccurrences, AgreeWithASearchOfTheText) {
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
    auto searched = [&text](const std::string &key, uint32_t start) {
        std::vector<uint32_t> got;
        for (size_t pos = 0; pos < text.size(); pos = text.find('\n', pos) + 1) {
            if (pos >= start && text[pos] != ' ' && text.compare(pos, key.size(), key) == 0)
                got.push_back(static_cast<uint32_t>(pos));
            if (text.find('\n', pos) == std::string::npos) break;
        }
        return got;
    };
    std::vector<std::string> keys = {"a", "ab", "b_", "aaaaaaaa", "aaaaaaaab", "zzz", "a x"};
    for (const std::string &w : words)
        for (size_t n = 1; n <= w.size(); n += 3) keys.push_back(w.substr(0, n));
    const TestImage image(text);
    for (const std::string &k : keys)
        for (uint32_t start : {0u, 1u, static_cast<uint32_t>(text.size() / 2)})
            EXPECT_EQ(image.occurrences(k, start), searched(k, start))
                << "'" << k << "' from " << start;
}

// Words are measured eight bytes at a time where they fit: the length is
// the byte-by-byte one for every mix of letters, white space, control and
// high bytes, at every start, and nothing past the text is read (each
// text is a block of its exact size, for the address sanitizer).
TEST(WordLength, AgreesWithAByteByByteRead) {
    auto byte_by_byte = [](const orvex::SvcText &t, size_t pos) {
        size_t n = 0;
        while (pos + n < t.size && n < orvex::kSvcWordMax && !orvex::svc_is_space(t.data[pos + n]))
            ++n;
        return n;
    };
    uint32_t seed = 11;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const char kKinds[] = {'a',  ' ',    '\t',   '\n',   '\v',   '\f',
                           '\r', '\x01', '\x1f', '\x80', '\xff', '!'};
    for (int round = 0; round < 3000; ++round) {
        std::vector<char> bytes(1 + next() % 90);
        for (char &c : bytes) c = kKinds[(next() >> 8) % sizeof kKinds];
        const orvex::SvcText text{bytes.data(), bytes.size()};
        for (size_t pos = 0; pos <= bytes.size(); ++pos)
            ASSERT_EQ(orvex::svc_word_length(text, pos), byte_by_byte(text, pos))
                << "round " << round << " at " << pos;
    }
}

// Records are packed (field starts as bytes into the line, lengths read
// again from the text, diagnostics as bit fields): every line gives back
// what its parse read, also where a field starts too far into the text for
// a byte and where the mode needs more than 16 bits.
TEST(ImageRecords, GiveBackWhatTheParseRead) {
    const std::string far(300, ' ');
    const std::string text =
        "a__ripc ripc 7100 : OPROC_ZEPD_RP fixed rp : d : group orvex mode 0660 :\n"
        "b__ripc ripc 7101" +
        far +
        ": OPROC_ZEPD_RP per_bay fp : d : group g mode 7777777 :\n"
        "c__lipc lipc ep1\n"  // no colons: the parse reads on into the next line
        "  d__ripc ripc 1 : X : d : group :\n"
        "\te__cipc cipc 2 : OPROC_ZEPD_RP fixed : d : nogroup :\n"
        "f__ripc ripc 3 :" +
        far +
        "OPROC_ZEPD_RP fixed rp : d : group g mode 1 :\n"
        "g__ripc " +
        std::string(40, 'w') +
        " 4 : OPROC_ZEPD_RP fixed rp : d : group g mode x :\n"
        "h__ripc ripc\n"
        "i\n";
    const TestImage image(text);
    const orvex::ServiceImage &im = *image;
    ASSERT_GT(im.wide_span_count, 0u) << "the fixture has fields far into the text";
    for (size_t i = 0; i < im.base.record_count; ++i) {
        const orvex::EntryRecord &r = im.records[i];
        const orvex::EntryParse p = orvex::parse_entry(im.base.text, r.offset);
        SCOPED_TRACE("line at " + std::to_string(r.offset));
        EXPECT_EQ(r.words, p.words);
        for (int f = 0; f < orvex::kEntryFieldCount; ++f) {
            const orvex::WordSpan got =
                orvex::entry_field(im, r, static_cast<orvex::EntryField>(f));
            EXPECT_EQ(got.len, p.field[f].len) << "field " << f;
            if (got.len) {
                EXPECT_EQ(got.pos, p.field[f].pos) << "field " << f;
            }
        }
        ASSERT_EQ(static_cast<int>(r.diag_count), p.diag_count);
        for (int d = 0; d < p.diag_count; ++d) {
            EXPECT_EQ(orvex::entry_diag(r, d), p.diag[d]);
            EXPECT_EQ(orvex::entry_diag_conversions(r, d), p.diag_conversions[d]);
        }
        if (r.words < orvex::kEntryMinWords) continue;
        const orvex::WordSpan mode = orvex::entry_field(im, r, orvex::kFieldMode);
        EXPECT_EQ(
            orvex::entry_mode(im, r),
            orvex::mode_word_value(std::string(im.base.text.data + mode.pos, mode.len).c_str()));
    }
    EXPECT_EQ(orvex::entry_mode(im, im.records[1]), 07777777) << "beyond 16 bits";
}

// One reverse index for every FRU type: the answer is the first line in
// file order, among those that serve the FRU type, whose port word reads
// as the number (beyond 16 bits too) or equals the word.
TEST(ImageRecords, ReverseIndexTakesTheFirstCarrierOfTheFruType) {
    const TestImage image(
        "z-fp__ripc ripc 9000 : OPROC_ZEPD_RP fixed fp : d : group g mode 1 :\n"  // ports out of order
        "a-fp__ripc ripc 7100 : OPROC_ZEPD_RP fixed fp : d : group g mode 1 :\n"
        "b__ripc ripc 7100 : OPROC_ZEPD_RP fixed rp : d : group g mode 1 :\n"
        "c__ripc ripc 7100 : OPROC_ZEPD_RP fixed rp : d : group g mode 1 :\n"
        "d__ripc ripc 70000 :  : d : group g mode 1 :\n"  // no server section: every FRU
        "e-cc__lipc lipc +12x : OPROC_ZEPD_RP fixed cc : d : group g mode 1 :\n"
        "f-cc__lipc lipc ep9 : OPROC_ZEPD_RP fixed cc : d : group g mode 1 :\n"
        "g__lipc lipc ep9 : OPROC_ZEPD_RP fixed rp : d : group g mode 1 :\n"
        "h__ripc ripc 99999999999 :  : d : group g mode 1 :\n");
    struct Case {
        orvex_fru_t fru;
        unsigned port;
        const char *word;
        const char *key;  // nullptr: none
    } cases[] = {
        {ORVEX_FRU_FP, 9000, nullptr, "z-fp__ripc"},
        {ORVEX_FRU_FP, 7100, nullptr, "a-fp__ripc"},
        {ORVEX_FRU_RP, 7100, nullptr, "b__ripc"},
        {ORVEX_FRU_CC, 7100, nullptr, nullptr},
        {ORVEX_FRU_BP, 70000, nullptr, "d__ripc"},
        {ORVEX_FRU_RP, 70001, nullptr, nullptr},
        {ORVEX_FRU_CC, 12, nullptr, "e-cc__lipc"},
        {ORVEX_FRU_CC, 0, "ep9", "f-cc__lipc"},
        {ORVEX_FRU_RP, 0, "ep9", "g__lipc"},
        {ORVEX_FRU_FP, 0, "ep9", nullptr},
        {ORVEX_FRU_RP, 0, "7100", "b__ripc"},
        {ORVEX_FRU_RP, 1215752191, nullptr, nullptr},  // 99999999999 is beyond 32 bits
    };
    const orvex::ServiceImage &im = *image;
    for (const Case &c : cases) {
        const size_t hit = orvex::first_port_carrier(im, c.fru, c.port, c.word);
        SCOPED_TRACE(std::to_string(c.fru) + " " + std::to_string(c.port) + " " +
                     (c.word ? c.word : "-"));
        if (!c.key) {
            EXPECT_EQ(hit, orvex::kNoRecord);
            continue;
        }
        ASSERT_NE(hit, orvex::kNoRecord);
        const orvex::WordSpan key = orvex::entry_field(im, im.records[hit], orvex::kFieldKey);
        EXPECT_EQ(std::string(im.base.text.data + key.pos, key.len), c.key);
    }
}

// Port words whose first bytes interleave, some groups out of order, some
// sharing more than their first eight bytes: every word finds its first
// line, as a search of the file in order finds it.
TEST(ImageRecords, ReverseIndexFindsPortWordsInAnyOrder) {
    const char *words[] = {"ep9",
                           "10002",
                           "ep10",
                           "zz",
                           "10001",
                           "ep9",
                           "ep_long_name_b",
                           "a",
                           "10001",
                           "ep_long_name_a",
                           "ep_long_name_b",
                           "zz",
                           "ep10",
                           "b7",
                           "a"};
    std::string text;
    for (size_t i = 0; i < sizeof words / sizeof *words; ++i)
        text += "k" + std::to_string(i) + "__lipc lipc " + words[i] +
                " : OPROC_ZEPD_RP fixed rp : d : group g mode 1 :\n";
    const TestImage image(text);
    const orvex::ServiceImage &im = *image;
    for (const char *word : words) {
        SCOPED_TRACE(word);
        size_t first = 0;
        while (strcmp(words[first], word) != 0) ++first;
        const size_t hit = orvex::first_port_carrier(im, ORVEX_FRU_RP, 0, word);
        ASSERT_NE(hit, orvex::kNoRecord);
        EXPECT_EQ(hit, first);
    }
    EXPECT_EQ(orvex::first_port_carrier(im, ORVEX_FRU_RP, 0, "ep_long_name_c"), orvex::kNoRecord);
}

TEST(ServicesPath, EnvironmentRules) {
    struct Case {
        const char *path, *base, *sysroot;
        const char *expected;  // nullptr: does not fit
    };
    const std::string long_path = "/" + std::string(300, 'p');
    const std::string long_base = "/" + std::string(230, 'b');
    const std::string just_too_long(256, 'q');
    // A base that with the default path fills the 255 characters, and one longer.
    const size_t base_room = 255 - strlen(orvex::kServicesDefaultPath);
    const std::string exact_base = "/" + std::string(base_room - 1, 'x');
    const std::string over_base = exact_base + "x";
    const std::string exact_whole = exact_base + orvex::kServicesDefaultPath;
    const Case cases[] = {
        {"/etc/a.conf", "/sim/fru0", nullptr, "/etc/a.conf"},
        {nullptr, "/sim/fru0", nullptr, "/sim/fru0/usr/orvex/conf/global.service.conf"},
        {nullptr, nullptr, nullptr, "/usr/orvex/conf/global.service.conf"},
        {nullptr, nullptr, "/sim/root", "/sim/root/usr/orvex/conf/global.service.conf"},
        {long_path.c_str(), nullptr, nullptr, nullptr},
        {nullptr, long_base.c_str(), nullptr, nullptr},
        {just_too_long.c_str(), nullptr, nullptr, nullptr},
        {nullptr, exact_base.c_str(), nullptr, exact_whole.c_str()},
        {nullptr, over_base.c_str(), nullptr, nullptr},
    };
    for (const Case &c : cases) {
        ScopedEnv path("ORVEX_SRVCONF_PATH", c.path);
        ScopedEnv base("SW_FRU_BASE", c.base);
        ScopedEnv sysroot("ORVEX_SYSROOT", c.sysroot);
        ServicesPath p;
        orvex::services_path_form(orvex::kServicesDefaultPath, &p);
        EXPECT_EQ(p.fits, c.expected != nullptr)
            << (c.path ? c.path : "") << (c.base ? c.base : "");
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
        EXPECT_DEATH(world.handle(),
                     "Error opening services configuration file "
                     "/nonexistent/global.service.conf: No such file or directory");
    }
    {
        ServicesWorld world;
        const std::string path = world.use_text("");
        EXPECT_DEATH(world.handle(),
                     "Error reading services configuration file " + path + ": the file is empty");
    }
    {
        // A FIFO at the path: no writer would ever come, and start-up must
        // not wait for one.
        ServicesWorld world;
        const std::string fifo = world.tmp().path() + "/global.service.conf";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        world.set_env("ORVEX_SRVCONF_PATH", fifo.c_str());
        EXPECT_DEATH(world.handle(),
                     "Error opening services configuration file " + fifo + ": Invalid argument");
    }
    {
        ServicesWorld world;
        world.set_env("ORVEX_SRVCONF_PATH", world.tmp().path().c_str());
        EXPECT_DEATH(world.handle(),
                     "Error opening services configuration file .*: Invalid argument");
    }
    {
        ServicesWorld world;
        const std::string too_long = "/" + std::string(300, 'x');
        world.set_env("ORVEX_SRVCONF_PATH", too_long.c_str());
        EXPECT_DEATH(world.handle(),
                     "Error opening services configuration file /x+: File name too long");
    }
}

TEST(Loading, IndexCoversTheFileForEveryFruType) {
    ServicesWorld world;
    const std::string text = "hub__ripc ripc 7000 : : : :\n";
    const std::string path = world.use_text(text);
    Capture capture;
    ASSERT_NE(world.handle(), nullptr);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_INFO, "Using services file " + path), 1);
    const orvex::FruBounds *bounds = orvex::service_image()->base.bounds;
    for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC, ORVEX_FRU_BP}) {
        EXPECT_EQ(bounds[fru].start, 0) << fru;
        EXPECT_EQ(bounds[fru].end, text.size()) << fru;
    }
    EXPECT_EQ(bounds[ORVEX_FRU_NONE].end, 0);
}

// The file is read once: a second load, through the exported table, is
// refused and leaves the image readers hold as it was.
TEST(Loading, ASecondLoadIsRefused) {
    ServicesWorld world;
    world.use_text("hub__ripc ripc 7000 : : : :\n");
    ASSERT_NE(world.handle(), nullptr);
    const orvex::ServiceImage *image = orvex::service_image();
    Capture capture;
    EXPECT_EQ(orvex_services_vft->init(), EALREADY);
    EXPECT_EQ(capture.count_trace(kError, "Services file already loaded: a second load is refused"),
              1);
    EXPECT_EQ(orvex::service_image(), image);
}

// Rewriting the file in place (same size and shorter), truncating it and
// replacing it between lookups changes nothing a running process answers,
// and raises no signal.
TEST(Loading, ChangesToTheFileReachOnlyNewProcesses) {
    ServicesWorld world;
    const std::string text = "hub__ripc ripc 7106 : : : :\nhub__cipc cipc 7200 : : : :\n";
    const std::string path = world.use_text(text);
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    auto answers = [&] {
        const orvex_sid_t sid = orvex_get_sid(&rp, "hub", ORVEX_IPCT_RIPC, h, nullptr);
        orvex_svc_port_t port{};
        const int rc = orvex_sid_get_port(h, sid, &port);
        char name[64] = "";
        orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, 7200, nullptr);
        return std::to_string(sid) + "/" + std::to_string(rc) + "/" + std::to_string(port.port) +
               "/" + name;
    };
    const std::string before = answers();
    EXPECT_EQ(before, std::to_string(orvex_get_sid(&rp, "hub", ORVEX_IPCT_RIPC, h, nullptr)) +
                          "/0/7106/hub__cipc");
    auto rewrite = [&](const std::string &content) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    };
    rewrite("xyz__ripc ripc 9999 : : : :\nabc__cipc cipc 9998 : : : :\n");  // same size
    EXPECT_EQ(answers(), before);
    rewrite("");  // truncated
    EXPECT_EQ(answers(), before);
    const std::string other = world.tmp().write("other.conf", "hub__ripc ripc 1 : : : :\n");
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);  // replaced
    EXPECT_EQ(answers(), before);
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
    EXPECT_EQ(
        capture.count_trace(kError, "Services file " + path + " is " + std::to_string(text.size()) +
                                        " bytes: entries that start beyond offset 65535 "
                                        "cannot be served"),
        1);
    EXPECT_EQ(orvex::service_image()->base.bounds[ORVEX_FRU_RP].end, 65535);
    EXPECT_EQ(orvex::service_image()->base.text.size, 65536u);  // only what can be served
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

// Where the cut at 64 KiB falls in a line that starts below it.
struct CutLine {
    const char *where;
    size_t below;       // bytes of the line below the cut
    uint16_t cut_port;  // what the cut port word would read
};

std::string cut_name(const ::testing::TestParamInfo<CutLine> &info) { return info.param.where; }

// One services file per process: each cut is a test of its own.
class LineAcrossTheCut : public ::testing::TestWithParam<CutLine> {};

// Such a line is not served: read cut short, it would answer with a part
// of its port word, or without its sections.
TEST_P(LineAcrossTheCut, IsNotServed) {
    const CutLine &c = GetParam();
    const std::string line = "cross__ripc ripc 7000 : hub fixed rp : entry : group g mode 0660 :\n";
    std::string text = "early__ripc ripc 7100 : : : :\n";
    while (text.size() + 82 < 65536 - c.below) text += "#" + std::string(78, '.') + "\n";
    text += "#" + std::string(65536 - c.below - text.size() - 2, '.') + "\n";
    const size_t at = text.size();
    text += line + "after__ripc ripc 7200 : : : :\n";
    ServicesWorld world;
    const std::string path = world.use_text(text);
    Capture capture;
    orvex_svcs_handle_t *h = world.handle();
    EXPECT_EQ(capture.count_trace(kError, "Services file " + path + ": the line at offset " +
                                              std::to_string(at) +
                                              " runs past offset 65535 and cannot be served"),
              1);
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    EXPECT_NE(orvex_get_sid(&rp, "early", ORVEX_IPCT_RIPC, h, nullptr), ORVEX_SID_INVALID);
    int err = 0;
    EXPECT_EQ(orvex_get_sid(&rp, "cross", ORVEX_IPCT_RIPC, h, &err), ORVEX_SID_INVALID);
    EXPECT_EQ(err, EINVAL);
    char name[64];
    EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, c.cut_port, nullptr),
              EINVAL);
}

INSTANTIATE_TEST_SUITE_P(Loading, LineAcrossTheCut,
                         ::testing::Values(CutLine{"PortWord", 19, 70},
                                           CutLine{"ServerSection", 28, 7000},
                                           CutLine{"GroupSection", 55, 7000}),
                         cut_name);

// A comment across the cut loses nothing: only the file's size is reported.
TEST(Loading, CommentAcrossTheCutIsNoError) {
    std::string text = "early__ripc ripc 7100 : : : :\n";
    text += "#" + std::string(70000, '.') + "\n";
    ServicesWorld world;
    const std::string path = world.use_text(text);
    Capture capture;
    orvex_svcs_handle_t *h = world.handle();
    EXPECT_EQ(capture.count_trace_containing(kError, "runs past offset"), 0);
    EXPECT_EQ(capture.count_trace_containing(kError, "Services file " + path + " is " +
                                                         std::to_string(text.size()) + " bytes"),
              1);
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    EXPECT_EQ(orvex_get_sid(&rp, "early", ORVEX_IPCT_RIPC, h, nullptr) >> 32, 0u);
}

TEST(Loading, TextEndsAtANulByte) {
    const std::string text = std::string("a__ripc ripc 1 : : : :\n\0b__ripc ripc 2 : : : :\n", 47);
    ServicesWorld world;
    const std::string path = world.use_text(text);
    Capture capture;
    orvex_svcs_handle_t *h = world.handle();
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_WARNING, "Services file " + path +
                                                           " holds a NUL byte at offset 23: its "
                                                           "text ends there"),
              1);
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    EXPECT_EQ(orvex_get_sid(&rp, "a", ORVEX_IPCT_RIPC, h, nullptr) >> 32, 0u);
    EXPECT_EQ(orvex_get_sid(&rp, "b", ORVEX_IPCT_RIPC, h, nullptr), ORVEX_SID_INVALID);
}

}  // namespace
