// Helpers shared by the fuzz targets: splitting an input into texts, and a
// private scratch directory for the files that file parsers read.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orvex_fuzz {

// Aborts with a message: a failed property of a target is a finding, as a
// crash is.
#define FUZZ_CHECK(cond)                                                             \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                 \
        }                                                                            \
    } while (0)

// The input cut at newlines; a NUL inside a piece ends its C text early,
// which the targets accept as a shorter text.
inline std::vector<std::string> split_lines(const uint8_t *data, size_t size) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    out.push_back(cur);
    return out;
}

// Whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    fclose(f);
    return out;
}

// Removes the scratch directory at exit, with what the library made in it
// beside the files written here (the lock file of the dynamic port file).
class ScratchDir {
public:
    ScratchDir() {
        const char *tmp = getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvex_fuzz.XXXXXX";
        if (mkdtemp(&path_[0]) == nullptr) {
            perror("mkdtemp");
            abort();
        }
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // Path of `name` inside the directory (not created).
    std::string file(const char *name) const { return path_ + "/" + name; }

    // Replaces the file `name` with the bytes given; returns its path.
    std::string write(const char *name, const uint8_t *data, size_t size) {
        std::string p = file(name);
        FILE *f = fopen(p.c_str(), "wb");
        if (f == nullptr || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
            perror(p.c_str());
            abort();
        }
        return p;
    }

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

inline ScratchDir &scratch() {
    static ScratchDir dir;
    return dir;
}

// Points every fixed path of the simulated platform into the scratch
// directory and sends traces and error messages to /dev/null, so that a
// run neither reads the machine's files nor spends its time printing.
inline void isolate_platform() {
    setenv("ORVEX_SYSROOT", scratch().path().c_str(), 1);
    // One entry: the empty attribute file is pexa_fuzz's own case.
    static const char kPlaceholder[] = "PEXAKEY_FUZZ_PLACEHOLDER 0\n";
    setenv("ORVEX_PEXA_FILE",
           scratch()
               .write("pexa.conf", reinterpret_cast<const uint8_t *>(kPlaceholder),
                      sizeof kPlaceholder - 1)
               .c_str(),
           1);
    setenv("ORVEX_PROPDIR_GLOBAL", scratch().path().c_str(), 1);  // an existing, empty store
    // ORVEX_FUZZ_VERBOSE=1 keeps every trace on stderr, to follow a finding.
    const char *verbose = getenv("ORVEX_FUZZ_VERBOSE");
    if (verbose && strcmp(verbose, "1") == 0) {
        setenv("ORVEX_TRACE_LEVEL", "7", 1);
    } else {
        setenv("ORVEX_TRACE_FILE", "/dev/null", 1);
        setenv("ORVEX_ERRMSG_FILE", "/dev/null", 1);
        unsetenv("ORVEX_TRACE_LEVEL");
    }
    unsetenv("ORVEX_DYNAMIC_LAUNCH");
}

}  // namespace orvex_fuzz
