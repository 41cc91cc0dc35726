// Replays fuzz inputs without libFuzzer, so that every target runs over its
// corpus under any compiler as an ordinary test. Arguments are files or
// directories (whose regular files are replayed in name order).
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void collect(const std::string &path, std::vector<std::string> &files) {
    if (!is_directory(path)) {
        files.push_back(path);
        return;
    }
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        fprintf(stderr, "cannot open %s\n", path.c_str());
        exit(2);
    }
    std::vector<std::string> names;
    while (const dirent *ent = readdir(dir)) {
        if (ent->d_name[0] != '.') names.push_back(path + "/" + ent->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto &name : names)
        if (!is_directory(name)) files.push_back(name);
}

bool read_whole(const std::string &path, std::vector<uint8_t> &out) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) collect(argv[i], files);
    if (files.empty()) {
        fprintf(stderr, "usage: %s <corpus file or directory>...\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> data;
    for (const auto &file : files) {
        if (!read_whole(file, data)) {
            fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        // A copy of exactly the input's size, so that reads past the end are
        // caught by the sanitizers as they would be under libFuzzer.
        uint8_t *copy = static_cast<uint8_t *>(malloc(data.size() ? data.size() : 1));
        std::copy(data.begin(), data.end(), copy);
        LLVMFuzzerTestOneInput(copy, data.size());
        free(copy);
    }
    printf("replayed %zu inputs\n", files.size());
    return 0;
}
