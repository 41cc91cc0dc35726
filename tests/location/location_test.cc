// Local FRU resolution, the board texts and the CPLD reader, against a
// simulated chassis: environment as the launcher sets it, CPLD attribute
// directories, handles with saved locations.
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_sim.h"

namespace {

using orvex_test::Capture;
using orvex_test::make_loc;
using orvex_test::SimChassis;
using orvex_test::TempDir;

constexpr int kDebug = TRACE_LEVEL_DEBUG;
constexpr int kError = TRACE_LEVEL_ERROR;

// Text of the NORESOLVE_LOCAL message raised for error e.
std::string noresolve_text(int e) {
    // Built with strerror, so the expected text follows the C library instead of repeating its
    // wording here.
    return std::string("Error resolving local FRU: ") + strerror(e);
}

// The rows run from accepted values to refusals. Fields are filled in the order FRU, slot, bay,
// chassis, so a refused row shows how far the call got: with bay 65537 the slot is already 1 and
// the bay stays -1.
TEST(ResolveLocal, FromEnvironment) {
    struct Case {
        const char *fru, *slot, *bay, *chassis;
        int err;
        orvex_loc_t expected;  // what the record holds, also after a refusal
        const char *trace;     // of a refusal
    };
    // Numbers follow C notation: "010" is octal and gives slot 8, "0x2" gives bay 2. 65535 and
    // 0xFFFF are the 16-bit pattern of -1, so they are accepted as -1, while -32769 is one below
    // the lowest signed 16-bit number and is refused.
    const Case cases[] = {
        {"ORVEX_FRU_FC", "0x3", nullptr, nullptr, 0, make_loc(ORVEX_FRU_FC, 3, 0), nullptr},
        {"ORVEX_FRU_RP", "1", "1", "2", 0, make_loc(ORVEX_FRU_RP, 1, 1, 2), nullptr},
        {"ORVEX_FRU_CC", "010", "0x2", nullptr, 0, make_loc(ORVEX_FRU_CC, 8, 2), nullptr},
        {"ORVEX_FRU_BP", "0", nullptr, "0", 0, make_loc(ORVEX_FRU_BP, 0, 0, 0), nullptr},
        // 16-bit numbers, -1 with or without its sign.
        {"ORVEX_FRU_FP", "65535", "-1", "0xFFFF", 0, make_loc(ORVEX_FRU_FP, -1, -1, -1), nullptr},
        // Beyond 16 bits a number would be cut to another unit's: 70000
        // to slot 4464, 65537 to bay 1.
        {"ORVEX_FRU_FP", "70000", nullptr, nullptr, EINVAL, make_loc(ORVEX_FRU_FP, -1, -1),
         "Invalid value for environment local slot variable: 70000"},
        {"ORVEX_FRU_FP", "1", "65537", nullptr, EINVAL, make_loc(ORVEX_FRU_FP, 1, -1),
         "Invalid value for environment local bay variable: 65537"},
        {"ORVEX_FRU_FP", "1", "0", "-32769", EINVAL, make_loc(ORVEX_FRU_FP, 1, 0),
         "Invalid value for environment local chassis variable: -32769"},
    };
    for (const Case &c : cases) {
        SimChassis chassis("example");
        chassis.set_env("ORVEX_FRU_LOCAL", c.fru);
        chassis.set_env("ORVEX_SLOT_LOCAL", c.slot);
        chassis.set_env("ORVEX_BAY_LOCAL", c.bay);
        chassis.set_env("ORVEX_CHASSIS_LOCAL", c.chassis);
        // The nines match no expected value, so a field that the call left untouched would fail
        // the comparison below.
        orvex_loc_t loc = make_loc(ORVEX_FRU_NONE, 9, 9, 9, 9);
        Capture capture;
        EXPECT_EQ(orvex_resolve_local(nullptr, &loc), c.err) << c.slot;
        EXPECT_EQ(loc, c.expected) << c.slot;
        if (c.trace) {
            EXPECT_EQ(capture.count_trace(kError, c.trace), 1) << c.slot;
            // EINVAL is written out because every refused row in the table has that error. A row
            // with another error would need c.err here.
            EXPECT_EQ(capture.count_errmsg("NORESOLVE_LOCAL", noresolve_text(EINVAL)), 1);
        }
    }
}

TEST(ResolveLocal, EnvironmentTraces) {
    SimChassis chassis("example");
    // Just the FRU and the slot are given, so the missing bay and chassis must show up in the
    // traces below.
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_FC");
    chassis.set_env("ORVEX_SLOT_LOCAL", "0x3");
    Capture capture;
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_local(nullptr, &loc), 0);
    // The traces quote the raw text as found (0x3) and then the parsed result (slot 3, type FC
    // without its prefix). Each must appear exactly once.
    for (const char *text :
         {"Found value ORVEX_FRU_FC for ORVEX_FRU_LOCAL", "Found value 0x3 for ORVEX_SLOT_LOCAL",
          "Getting local FRU information from environment.", "Local FRU type is FC",
          "Local FRU relative slot number is 3",
          "No value for environment variable ORVEX_BAY_LOCAL",
          "Bay number environment variable not found. Using 0.",
          "No value for environment variable ORVEX_CHASSIS_LOCAL"})
        EXPECT_EQ(capture.count_trace(kDebug, text), 1) << text;
    // With both variables set the answer comes from the environment, so no debug trace may mention
    // the CPLD.
    EXPECT_EQ(capture.count_trace_containing(kDebug, "cpld"), 0);
}

// The environment takes the FRU name in its full upper-case form. "rp" is refused here although
// the same text is a valid board_type in the CPLD. A set but invalid name is an error and does not
// fall back to the CPLD, which holds a usable answer in this chassis.
TEST(ResolveLocal, InvalidEnvironmentFru) {
    for (const char *value : {"ORVEX_FRU_XX", "orvex_fru_rp", "rp", ""}) {
        SimChassis chassis("example");
        chassis.set_env("ORVEX_FRU_LOCAL", value);
        chassis.set_env("ORVEX_SLOT_LOCAL", "1");
        Capture capture;
        orvex_loc_t loc;
        EXPECT_EQ(orvex_resolve_local(nullptr, &loc), EINVAL) << value;
        // loc was not initialised, so this also checks that the call writes the FRU before it
        // reports the failure.
        EXPECT_EQ(loc.fru, ORVEX_FRU_NONE);
        EXPECT_EQ(
            capture.count_trace(
                kError, std::string("Invalid value for environment local FRU variable: ") + value),
            1);
        EXPECT_EQ(capture.count_errmsg("NORESOLVE_LOCAL", noresolve_text(EINVAL)), 1);
    }
}

// The CPLD root is decided once per process: tables of CPLD cases share one
// chassis and change its files.
TEST(ResolveLocal, OneVariableAloneFallsBackToTheCpld) {
    SimChassis chassis("example");  // CPLD: rp, slot 1
    for (const char *var : {"ORVEX_FRU_LOCAL", "ORVEX_SLOT_LOCAL"}) {
        // The values differ from the CPLD's rp and slot 1, so an answer mixed from both sources
        // would be noticed. Each ScopedEnv ends with its round, which leaves one of the two
        // variables set at a time.
        orvex_test::ScopedEnv one(var, strcmp(var, "ORVEX_FRU_LOCAL") == 0 ? "ORVEX_FRU_FP" : "0");
        orvex_test::ScopedEnv chassis_env("ORVEX_CHASSIS_LOCAL", "2");  // not read here
        Capture capture;
        orvex_loc_t loc;
        ASSERT_EQ(orvex_resolve_local(nullptr, &loc), 0) << var;
        EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 1, 0)) << var;
        EXPECT_EQ(capture.count_trace(kDebug, "Getting local FRU information from sysfs."), 1);
        EXPECT_EQ(capture.count_trace(kDebug, "Local FRU is rp"), 1);
        EXPECT_EQ(capture.count_trace(kDebug, "Local slot number is 1"), 1);
    }
}

TEST(ResolveLocal, CpldBayAndFruNames) {
    SimChassis chassis("consolidated");  // CPLD: cc, slot 3
    // The bay still comes from the environment when the FRU and the slot are read from the CPLD.
    chassis.set_env("ORVEX_BAY_LOCAL", "1");
    Capture capture;
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_local(nullptr, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_CC, 3, 1));
    EXPECT_EQ(capture.count_trace(kDebug, "Local bay is 1"), 1);
    EXPECT_EQ(capture.count_trace(kDebug, "orvex services read board_type (cc)"), 1);
    EXPECT_EQ(capture.count_trace(
                  kDebug, "orvex services cpld file path: " + chassis.cpld_root() + "slot_number"),
              1);

    // Any FRU text form names the type; the long name, in another case.
    chassis.write_cpld("board_type", "bootstrap-plane");
    chassis.write_cpld("slot_number", "0");
    // The second call must see the new file contents: the place of the files is fixed for the
    // process, but their values are read again on each resolution.
    ASSERT_EQ(orvex_resolve_local(nullptr, &loc), 0);
    EXPECT_EQ(loc.fru, ORVEX_FRU_BP);
}

TEST(ResolveLocal, CpldFailures) {
    struct Case {
        const char *board_type;  // nullptr: file absent
        const char *slot_number;
        int expected;
        const char *trace;
        // Tells how far the call got. The board type is read first, so a slot failure leaves the
        // FRU already set to FP, and a board type failure leaves it at NONE.
        orvex_fru_t fru_after;
    };
    // A final newline is kept as part of the board type, so "rp\n" names no FRU and the trace
    // shows the newline before its full stop. "route-processor\n" has 16 characters: cut to 15 it
    // would lose just the newline and look like a proper name. The long slot text would be cut to
    // nothing but zeros and pass for slot 0.
    const Case cases[] = {
        {"rp\n", "1", EINVAL, "Invalid FRU type rp\n.", ORVEX_FRU_NONE},
        {"sup", "1", EINVAL, "Invalid FRU type sup.", ORVEX_FRU_NONE},
        {nullptr, "1", ENOENT, "Could not read or invalid FRU type", ORVEX_FRU_NONE},
        {"", "1", ENODATA, "Could not read or invalid FRU type", ORVEX_FRU_NONE},
        {"fp", nullptr, ENOENT, "Could not read or invalid slot number", ORVEX_FRU_FP},
        {"fp", "", ENODATA, "Could not read or invalid slot number", ORVEX_FRU_FP},
        // Values longer than the 15 characters read are never used cut.
        {"route-processor\n", "1", EINVAL, "Could not read or invalid FRU type", ORVEX_FRU_NONE},
        {"fp", "00000000000000001", EINVAL, "Could not read or invalid slot number", ORVEX_FRU_FP},
        // Beyond 16 bits: cut, 65537 would be slot 1.
        {"fp", "65537", EINVAL, "Could not read or invalid slot number", ORVEX_FRU_FP},
    };
    SimChassis chassis("example");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trace);
        // Both files are written or removed in every round, so nothing from the row before can
        // decide the result.
        if (c.board_type)
            chassis.write_cpld("board_type", c.board_type);
        else
            chassis.remove_cpld("board_type");
        if (c.slot_number)
            chassis.write_cpld("slot_number", c.slot_number);
        else
            chassis.remove_cpld("slot_number");
        Capture capture;
        orvex_loc_t loc;
        EXPECT_EQ(orvex_resolve_local(nullptr, &loc), c.expected);
        EXPECT_EQ(loc.fru, c.fru_after);
        // The slot is -1 after every failure, even when the board type was at fault, so it cannot
        // be taken for the valid slot 0.
        EXPECT_EQ(loc.slotnum, -1);
        EXPECT_EQ(capture.count_trace(kError, c.trace), 1);
        EXPECT_EQ(capture.count_errmsg("NORESOLVE_LOCAL", noresolve_text(c.expected)), 1);
    }
}

// A FIFO (or any other non-regular file) at a CPLD path is refused at once,
// never waited on: the reads run on the CPLD path that callers serialise
// with svc_mutex, so one would stall every resolution of the process.
TEST(ResolveLocal, CpldFifoIsRefusedWithoutBlocking) {
    SimChassis chassis("example");
    alarm(10);  // a regression that blocks fails here instead of hanging the run
    for (const char *attr : {"board_type", "slot_number"}) {
        SCOPED_TRACE(attr);
        chassis.remove_cpld("board_type");  // the FIFO of the round before
        chassis.write_cpld("board_type", "rp");
        chassis.write_cpld("slot_number", "1");
        // mkfifo fails with EEXIST when the name is taken, so the regular file must go first.
        chassis.remove_cpld(attr);
        // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait
        // without end.
        ASSERT_EQ(mkfifo((chassis.cpld_root() + attr).c_str(), 0600), 0);
        orvex_loc_t loc;
        EXPECT_EQ(orvex_resolve_local(nullptr, &loc), EINVAL);
        char buf[16];
        EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), 0);  // regular: still read
    }
    // The last round left a FIFO under this name, which would make the next mkfifo fail.
    chassis.remove_cpld("slot_number");
    ASSERT_EQ(mkfifo((chassis.cpld_root() + "slot_number").c_str(), 0600), 0);
    // This function has no error code to return: a slot that cannot be read comes back as 0.
    EXPECT_EQ(orvex_get_local_sup_slot(), 0);
    // Cancels the pending alarm, which would otherwise end the process during whatever runs next.
    alarm(0);
}

TEST(ResolveLocal, NullLocation) {
    Capture capture;
    // The failure must be reported in full, with a trace and an error message, although there is
    // no record to write to.
    EXPECT_EQ(orvex_resolve_local(nullptr, nullptr), EINVAL);
    EXPECT_EQ(
        capture.count_trace(kError, "Cannot resolve local FRU: invalid NULL location pointer."), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_LOCAL", noresolve_text(EINVAL)), 1);
}

TEST(ResolveLocal, SavedLocationWins) {
    SimChassis chassis("example");
    // The environment names another unit than the saved location, so the result shows which source
    // was used.
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
    chassis.set_env("ORVEX_SLOT_LOCAL", "0");
    const orvex_loc_t saved = make_loc(ORVEX_FRU_FP, 1, 0, 2, 7);
    orvex_svcs_attr_t attr{&saved, 0};
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex_services_init(&h, &attr, 0), 0);
    // Started after the handle is made, so that the counts cover the resolution alone.
    Capture capture;
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_local(h, &loc), 0);
    EXPECT_EQ(loc, saved);
    EXPECT_EQ(capture.count_trace(kDebug, "Resolving local FRU from service initialization data."),
              1);

    // A handle without a saved location resolves afresh.
    orvex_svcs_handle_t *plain = chassis.handle();
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(orvex_resolve_local(plain, &loc), 0);
    // The same environment that the first handle passed over now supplies the answer.
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 0, 0));
}

TEST(ResolveLocal, ForeignThreadIsReportedNotRefused) {
    SimChassis chassis("example");
    const orvex_loc_t saved = make_loc(ORVEX_FRU_RP, 1, 0);
    orvex_svcs_attr_t attr{&saved, 0};
    orvex_svcs_handle_t *h = nullptr;
    ASSERT_EQ(orvex_services_init(&h, &attr, 0), 0);
    Capture capture;
    orvex_loc_t loc{};
    // Neither rc nor loc starts with the expected result, so a call that did nothing would fail
    // the checks. The join below orders the thread's writes before the reads here.
    int rc = -1;
    std::thread([&] { rc = orvex_resolve_local(h, &loc); }).join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(loc, saved);
    // The handle was created on the test's own thread, so use from another one is traced as an
    // error while the call still succeeds and gives the saved location.
    EXPECT_EQ(capture.count_trace(kError, "orvex_resolve_local failed the thread check"), 1);
}

// svc_mutex is held around the CPLD reads and never on the environment path.
TEST(ResolveLocal, HoldsSvcMutexOnlyOnTheCpldPath) {
    SimChassis chassis("example");
    // Holding the lock here stops the CPLD resolution in the other thread, while the environment
    // resolution further down runs on this same thread.
    pthread_mutex_lock(&svc_mutex);
    // launch::async forces a separate thread. With a deferred launch the call would not start
    // until get(), and wait_for would return deferred instead of timeout.
    auto cpld = std::async(std::launch::async, [] {
        orvex_loc_t loc;
        return orvex_resolve_local(nullptr, &loc);
    });
    EXPECT_EQ(cpld.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    {
        // Both variables are needed to choose the environment path. They are set after the wait
        // above, so that the other thread's call has gone to the CPLD by then, and are restored at
        // the end of this block.
        orvex_test::ScopedEnv fru("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
        orvex_test::ScopedEnv slot("ORVEX_SLOT_LOCAL", "1");
        orvex_loc_t loc;
        EXPECT_EQ(orvex_resolve_local(nullptr, &loc), 0);  // would deadlock if it locked
    }
    // Must come before get(), which waits for a call that itself waits for this lock.
    pthread_mutex_unlock(&svc_mutex);
    EXPECT_EQ(cpld.get(), 0);
}

// The CPLD files are read before svc_mutex is taken: a slow or stuck
// device then holds up only its own caller, never every thread that needs
// the lock. Only the publication of the answer waits for the lock.
TEST(ResolveLocal, ReadsTheCpldBeforeTakingSvcMutex) {
    SimChassis chassis("example");
    // Must exist before the other thread starts, since the loop below watches for a trace which
    // that thread emits.
    Capture capture;
    pthread_mutex_lock(&svc_mutex);
    auto cpld = std::async(std::launch::async, [] {
        orvex_loc_t loc;
        return orvex_resolve_local(nullptr, &loc);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The slot is the second file to be read, so its trace means that both reads are done while
    // this thread still holds the lock. If the call took the lock first, the trace would not come
    // and the deadline would turn the hang into a failed check.
    while (capture.count_trace(kDebug, "orvex services read slot_number (1)") == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(capture.count_trace(kDebug, "orvex services read slot_number (1)"), 1);
    // The reads are finished but the call is not: it is now waiting for the lock to publish its
    // answer.
    EXPECT_EQ(cpld.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    pthread_mutex_unlock(&svc_mutex);
    EXPECT_EQ(cpld.get(), 0);
}

TEST(SupSlot, LowByteOfTheCpldSlot) {
    struct Case {
        const char *text;  // nullptr: file absent
        unsigned expected;
    };
    // 257 is 0x101 and its low byte is 1. A final newline is accepted after a number, unlike after
    // a board type.
    const Case cases[] = {{"1", 1},
                          {"257", 1},
                          {"0x12", 0x12},
                          {"", 0},
                          {nullptr, 0},
                          {"7\n", 7},
                          {"000000000000000000003", 0}};  // longer than read: not cut
    SimChassis chassis("example");
    for (const Case &c : cases) {
        if (c.text)
            chassis.write_cpld("slot_number", c.text);
        else
            chassis.remove_cpld("slot_number");
        Capture capture;
        EXPECT_EQ(orvex_get_local_sup_slot(), c.expected) << (c.text ? c.text : "(absent)");
        // This works because 0 stands just for failure in this table. A row such as "256", read
        // well but with a low byte of 0, would be counted as failed and would need its own flag.
        const bool read = c.text && *c.text && c.expected != 0;
        EXPECT_EQ(
            capture.count_trace(kDebug, "Local Sup slot number is " + std::to_string(c.expected)),
            read ? 1 : 0);
        // Success and failure exclude each other: a row gives either the debug trace above or this
        // error, once.
        EXPECT_EQ(
            capture.count_trace_containing(kError, "Failed to open/read boardio slot number err ("),
            read ? 0 : 1);
    }
}

TEST(BoardTexts, EnvironmentValuesMustFitWhole) {
    SimChassis chassis("example");
    char buf[8];
    chassis.set_env("BOARD_SUBTYPE", "1234567");  // buflen - 1
    EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1234567");
    chassis.set_env("BOARD_SUBTYPE", "12345678");
    {
        Capture capture;
        // The two functions report the same condition with different codes, EINVAL here and ENOMEM
        // for the vtype below. The trace texts differ as well.
        EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), EINVAL);
        // A value that does not fit leaves an empty text, not its first seven characters.
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(capture.count_trace(kError, "orvex_board_subtype_str: Buffer too small"), 1);
    }
    chassis.set_env("BOARD_VTYPE", "1234567");
    EXPECT_EQ(orvex_board_vtype_str(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1234567");
    chassis.set_env("BOARD_VTYPE", "12345678");
    {
        Capture capture;
        EXPECT_EQ(orvex_board_vtype_str(buf, sizeof buf), ENOMEM);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(capture.count_trace(kError, "Buffer too small"), 1);
    }
}

TEST(BoardTexts, FromTheCpld) {
    SimChassis chassis("example");
    char buf[16];
    EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "sup-a");
    EXPECT_EQ(orvex_board_vtype_str(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "v2");
    // A short buffer takes what fits; the text is kept as read.
    chassis.write_cpld("board_subtype", "linecard-x\n");
    // Room for four characters and the terminating NUL, so "linecard-x\n" gives "line" and the
    // call still succeeds. Environment values that do not fit are refused instead.
    char small[5];
    EXPECT_EQ(orvex_board_subtype_str(small, sizeof small), 0);
    EXPECT_STREQ(small, "line");
    EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "linecard-x\n");

    chassis.remove_cpld("board_vtype");
    Capture capture;
    EXPECT_EQ(orvex_board_vtype_str(buf, sizeof buf), ENOENT);
    // buf still held the board subtype from the call before, so the empty text shows that a failed
    // read clears the buffer.
    EXPECT_STREQ(buf, "");
    // The 2 in both texts is ENOENT on Linux. One failure gives two traces: this one for the
    // attribute, and one from the open with the full path.
    EXPECT_EQ(capture.count_trace(kError, "Failed to read cpld board_vtype err 2"), 1);
    EXPECT_EQ(
        capture.count_trace(kError, "Failed to open " + chassis.cpld_root() + "board_vtype (2)."),
        1);
}

TEST(CpldRoot, DecidedOnceForTheProcess) {
    SimChassis chassis("example");
    // This first read fixes the root. Without it, the changed variable below would be the one that
    // decides.
    EXPECT_EQ(orvex_get_local_sup_slot(), 1);
    TempDir other;
    other.write("cpld/slot_number", "5");
    // The new root holds slot 5, so an answer of 1 afterwards shows that the variable was not
    // consulted again. The final slash is needed because attribute names are appended directly to
    // the root.
    orvex_test::ScopedEnv root("ORVEX_CPLD_ROOT", (other.path() + "/cpld/").c_str());
    EXPECT_EQ(orvex_get_local_sup_slot(), 1);
}

// A CPLD root directory under `base` whose path is `length` characters
// long with its final slash, holding the example's attribute files.
std::string root_of_length(const TempDir &base, size_t length) {
    const size_t fixed = base.path().size() + 2;  // the two slashes
    // No room is left for a name of even one letter. The callers take the empty result as a reason
    // to skip their test.
    if (length <= fixed) return "";
    const std::string root = base.path() + "/" + std::string(length - fixed, 'r') + "/";
    // The substr drops the base path and its slash, because TempDir::write takes paths relative to
    // its own directory.
    base.write(root.substr(base.path().size() + 1) + "board_type", "rp");
    base.write(root.substr(base.path().size() + 1) + "slot_number", "1");
    base.write(root.substr(base.path().size() + 1) + "board_subtype", "sub");
    return root;
}

// 44 characters for a path; the longest attribute name is 13.
TEST(CpldRoot, PathsThatFitTheLimitsAreRead) {
    SimChassis chassis("example");
    TempDir base;
    // The root gets 44 - 13 = 31 characters, so the board_subtype path is exactly 44 long.
    // board_type and slot_number end at 41 and 42.
    const std::string at_limit = root_of_length(base, 44 - strlen("board_subtype"));
    if (at_limit.empty()) GTEST_SKIP() << "temporary directory path too long";
    // Has to precede the first CPLD read, which fixes the root for the process.
    chassis.set_env("ORVEX_CPLD_ROOT", at_limit.c_str());
    char buf[8];
    EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "sub");
    orvex_loc_t loc;
    EXPECT_EQ(orvex_resolve_local(nullptr, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_RP, 1, 0));
}

TEST(CpldRoot, AttributePathBeyondTheLimitIsRefused) {
    SimChassis chassis("example");
    TempDir base;
    // One character more than fits: the board_subtype path becomes 45 long, while slot_number
    // still ends at 43.
    const std::string root = root_of_length(base, 44 - strlen("board_subtype") + 1);
    if (root.empty()) GTEST_SKIP() << "temporary directory path too long";
    chassis.set_env("ORVEX_CPLD_ROOT", root.c_str());
    Capture capture;
    char buf[8] = "x";
    EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), ENAMETOOLONG);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(capture.count_trace(kError, "Cannot form cpld file path for board_subtype (" +
                                              std::to_string(ENAMETOOLONG) + ")."),
              1);
    // The path is refused before any open, so no shortened path is tried in its place.
    EXPECT_EQ(capture.count_trace_containing(kError, "Failed to open"), 0);
    // Shorter names under the same root still fit.
    EXPECT_EQ(orvex_get_local_sup_slot(), 1);
}

TEST(CpldRoot, RootBeyondFortySevenCharactersIsRefused) {
    SimChassis chassis("example");
    TempDir base;
    // One past the limit of 47. Here the root itself is refused, so even the short attribute names
    // cannot be read.
    const std::string root = root_of_length(base, 48);
    if (root.empty()) GTEST_SKIP() << "temporary directory path too long";
    chassis.set_env("ORVEX_CPLD_ROOT", root.c_str());
    Capture capture;
    orvex_loc_t loc;
    EXPECT_EQ(orvex_resolve_local(nullptr, &loc), ENAMETOOLONG);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_LOCAL", noresolve_text(ENAMETOOLONG)), 1);
    EXPECT_EQ(capture.count_trace(kError, "ORVEX_CPLD_ROOT value is longer than 47 characters."),
              1);
    // The refusal holds for later calls too, and this function can express it just as slot 0.
    EXPECT_EQ(orvex_get_local_sup_slot(), 0);
    // No absolute path was opened, neither a shortened root nor one of the default directories.
    EXPECT_EQ(capture.count_trace_containing(kError, "Failed to open /"), 0);
}

// Without ORVEX_CPLD_ROOT: the simulation directory when it exists, else
// sysfs, both under the sysroot.
TEST(CpldRoot, SimulationDirectoryUnderTheSysroot) {
    SimChassis chassis("example");
    chassis.unset_env("ORVEX_CPLD_ROOT");
    chassis.set_env("ORVEX_SYSROOT", chassis.root().c_str());
    const std::string dir = "tmp/chassis/cpld/propdir/";
    chassis.write(dir + "board_type", "fp");
    chassis.write(dir + "slot_number", "1");
    // A competing answer in sysfs: the FP expected below shows that the simulation directory comes
    // first.
    chassis.write("sys/bus/platform/devices/cpld/board_type", "cc");
    Capture capture;
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_local(nullptr, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_FP, 1, 0));
    EXPECT_EQ(capture.count_trace(kDebug, "orvex services cpld file path: " + chassis.root() + "/" +
                                              dir + "board_type"),
              1);
}

// Anyone may create the simulation directory below /tmp: one that another
// user could have planted or can change is passed over for sysfs, and a
// file in a trusted one that others may write is not read.
TEST(CpldRoot, SimulationDirectoryOthersCanWriteIsPassedOver) {
    // One case changes a directory halfway up the path and the other the last one, so the parents
    // count as well. In 0775 write permission for the group is already enough.
    const struct {
        const char *component;  // below the sysroot
        mode_t mode;
    } cases[] = {{"tmp/chassis", 0777}, {"tmp/chassis/cpld/propdir", 0775}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.component);
        // Forks, so that each case decides the process's CPLD root afresh.
        EXPECT_EXIT(
            {
                SimChassis chassis("example");
                chassis.unset_env("ORVEX_CPLD_ROOT");
                chassis.set_env("ORVEX_SYSROOT", chassis.root().c_str());
                chassis.write("tmp/chassis/cpld/propdir/board_type", "fp");
                chassis.write("tmp/chassis/cpld/propdir/slot_number", "1");
                chassis.write("sys/bus/platform/devices/cpld/board_type", "cc");
                chassis.write("sys/bus/platform/devices/cpld/slot_number", "4");
                chmod((chassis.root() + "/" + c.component).c_str(), c.mode);
                Capture capture;
                orvex_loc_t loc;
                const bool sysfs =
                    orvex_resolve_local(nullptr, &loc) == 0 &&
                    loc == make_loc(ORVEX_FRU_CC, 4, 0) &&
                    capture.count_trace_containing(TRACE_LEVEL_WARNING,
                                                   "Not using /tmp/chassis/cpld/propdir/") == 1;
                exit(sysfs ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(CpldRoot, FileOthersCanWriteInTheSimulationDirectoryIsNotRead) {
    SimChassis chassis("example");
    chassis.unset_env("ORVEX_CPLD_ROOT");
    chassis.set_env("ORVEX_SYSROOT", chassis.root().c_str());
    const std::string dir = "tmp/chassis/cpld/propdir/";
    chassis.write(dir + "board_type", "fp");
    chassis.write(dir + "slot_number", "1");
    // Set with chmod after the file is written, because the umask does not apply to it. The
    // directories keep their modes, so the simulation directory itself is accepted and just this
    // file is refused.
    chmod((chassis.root() + "/" + dir + "board_type").c_str(), 0666);
    Capture capture;
    orvex_loc_t loc;
    EXPECT_EQ(orvex_resolve_local(nullptr, &loc), EACCES);
    EXPECT_EQ(capture.count_trace_containing(kError, "board_type: group or others may write it"),
              1);
}

TEST(CpldRoot, SysfsWhenThereIsNoSimulationDirectory) {
    SimChassis chassis("example");
    chassis.unset_env("ORVEX_CPLD_ROOT");
    chassis.set_env("ORVEX_SYSROOT", chassis.root().c_str());
    chassis.write("sys/bus/platform/devices/cpld/board_type", "cc");
    chassis.write("sys/bus/platform/devices/cpld/slot_number", "4");
    orvex_loc_t loc;
    ASSERT_EQ(orvex_resolve_local(nullptr, &loc), 0);
    EXPECT_EQ(loc, make_loc(ORVEX_FRU_CC, 4, 0));
}

// First calls from many threads at once: the root is decided once and every
// reader sees it whole (run under ThreadSanitizer as well).
TEST(CpldRoot, ConcurrentFirstReads) {
    SimChassis chassis("example");
    constexpr int kThreads = 8;
    // A starting gate: the threads spin until all eight have counted themselves in, which makes
    // their first reads overlap.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    // Each thread writes its own element, which needs no lock. This holds for int but not for
    // vector<bool>, whose elements share bytes. A -1 left over means that a thread stored no
    // result.
    std::vector<int> results(kThreads, -1);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            // The index spreads three entry points over the threads: 0, 3 and 6 resolve the
            // location, 1, 4 and 7 read the slot, 2 and 5 read the subtype. Whichever comes first
            // decides the root for the rest.
            if (i % 3 == 0) {
                orvex_loc_t loc;
                results[i] = orvex_resolve_local(nullptr, &loc) == 0 && loc.fru == ORVEX_FRU_RP &&
                                     loc.slotnum == 1
                                 ? 0
                                 : 1;
            } else if (i % 3 == 1) {
                results[i] = orvex_get_local_sup_slot() == 1 ? 0 : 1;
            } else {
                char buf[16];
                results[i] =
                    orvex_board_subtype_str(buf, sizeof buf) == 0 && strcmp(buf, "sup-a") == 0 ? 0
                                                                                               : 1;
            }
        });
    // The results may be read once every thread has been joined.
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], 0) << "thread " << i;
}

}  // namespace
