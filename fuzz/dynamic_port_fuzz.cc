// Dynamic port file of test runs: the two readers and the recorder. The
// input is the file. Where the file's lines for a name are in the
// library's own form ("<name> %5d\n"), the reader must answer what they
// say; a recording, whatever the file holds, must be read back and keep
// every other line.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orvex_svcs.h"

namespace {

constexpr size_t kNameBufLen = 64;
constexpr size_t kMaxSimpleDigits = 9;
constexpr size_t kMaxSimpleLine = 80;  // longest recorded line: 63-character name + 7
constexpr const char *kProbeName = "fuzz-probe__ripc";
constexpr const char *kServicesFile =
    "fuzz-probe__ripc ripc 65535 : OPROC_NRD fixed rp : fuzz : :\n";

std::string g_ports_path;

bool has_nul(const uint8_t *data, size_t size) { return memchr(data, '\0', size) != nullptr; }

// A name the recorder accepts: no white space or control character.
bool valid_name(const std::string &name) {
    if (name.empty() || name.size() >= kNameBufLen) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

enum class Expect { kPort, kUnknown };

// Port the file gives for `name` when every line that could answer is
// plainly "<name> <spaces><digits>"; kUnknown when a line in another form
// comes first (the reader's handling of those is its own affair).
Expect expected_port(const std::vector<std::string> &lines, const std::string &name,
                     uint16_t *port) {
    *port = 0;
    const std::string prefix = name + " ";
    for (const std::string &line : lines) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        if (line.size() > kMaxSimpleLine) return Expect::kUnknown;
        size_t i = prefix.size();
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t digits_at = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        const size_t digits = i - digits_at;
        if (i != line.size() || digits == 0 || digits > kMaxSimpleDigits) return Expect::kUnknown;
        // 1 to 65535 is a port; 0 and larger numbers are none.
        const unsigned long value = strtoul(line.c_str() + digits_at, nullptr, 10);
        if (value != 0 && value <= UINT16_MAX) {
            *port = static_cast<uint16_t>(value);
            return Expect::kPort;
        }
    }
    return Expect::kPort;
}

void check_readers(const uint8_t *data, size_t size, const std::string &name) {
    const auto lines = orvex_fuzz::split_lines(data, size);
    const uint16_t got = orvex_parse_gen_port_dynamic_entry(g_ports_path.c_str(), name.c_str());
    uint16_t want = 0;
    if (!has_nul(data, size) && expected_port(lines, name, &want) == Expect::kPort)
        FUZZ_CHECK(got == want);
    if (got != 0) {
        const char *back = orvex_parse_gen_port_dynamic_entry2(g_ports_path.c_str(), got);
        FUZZ_CHECK(back != nullptr && strnlen(back, kNameBufLen) < kNameBufLen);
    }
}

void check_recording(const uint8_t *data, size_t size, const std::string &name, uint16_t port) {
    const auto before = orvex_fuzz::split_lines(data, size);
    orvex_svc_port_t rec{};
    snprintf(rec.portname, sizeof rec.portname, "%s", name.c_str());
    rec.port = port;
    FUZZ_CHECK(orvex_sid_set_port(&rec) == 0);

    FUZZ_CHECK(orvex_parse_gen_port_dynamic_entry(g_ports_path.c_str(), name.c_str()) == port);
    // Every line the recording was not about is still there, in order.
    const std::string after = orvex_fuzz::read_file(g_ports_path);
    const auto after_lines =
        orvex_fuzz::split_lines(reinterpret_cast<const uint8_t *>(after.data()), after.size());
    const std::string prefix = name + " ";
    size_t j = 0;
    for (const std::string &line : before) {
        if (line.empty() || line.compare(0, prefix.size(), prefix) == 0) continue;
        while (j < after_lines.size() && after_lines[j] != line) ++j;
        FUZZ_CHECK(j < after_lines.size());
        ++j;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    orvex_fuzz::isolate_platform();
    auto &dir = orvex_fuzz::scratch();
    const std::string conf =
        dir.write("global.service.conf", reinterpret_cast<const uint8_t *>(kServicesFile),
                  strlen(kServicesFile));
    g_ports_path = dir.write("dynamic.ports", nullptr, 0);
    setenv("ORVEX_SRVCONF_PATH", conf.c_str(), 1);
    setenv("ORVEX_SRVCONF_PORT_DYNAMIC", g_ports_path.c_str(), 1);
    setenv("ORVEX_DYNAMIC_LAUNCH", "1", 1);
    orvex_svcs_handle_t *handle = nullptr;
    FUZZ_CHECK(orvex_services_init(&handle, nullptr, 0) == 0);  // start-up maps the file
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The first word of the input is tried as a name too, so that names
    // the file holds are read and overwritten.
    const char *text = reinterpret_cast<const char *>(data);
    std::string first(text, strnlen(text, size));
    first = first.substr(0, first.find_first_of(" \t\r\n"));
    // The port to record comes from the input's first and last bytes.
    uint16_t port = 1;
    if (size >= 2) port = static_cast<uint16_t>(data[0] << 8 | data[size - 1]);

    orvex_fuzz::scratch().write("dynamic.ports", data, size);
    check_readers(data, size, kProbeName);
    if (valid_name(first)) check_readers(data, size, first);

    const std::string &target = valid_name(first) ? first : std::string(kProbeName);
    if (port != 0) check_recording(data, size, target, port);
    return 0;
}
