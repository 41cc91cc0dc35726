// The property store's backends behind one front (propdir.cc). The front
// checks arguments, validates and normalises names and parses numbers; a
// backend only stores bytes. Object names reach a backend normalised:
// "." for the store itself, otherwise relative components with no "." or
// "..", no empty component and no trailing '/'.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "orvex_platform.h"

namespace orvex {

// What a backend's open hands out. Each backend derives its own record
// from it (one type per backend, so that no two files define the same
// class differently) and casts back to it in its calls.
struct PropdirStore {};

// How a set treats a missing object.
enum class SetMode {
    kCreateObject,   // creates the object (and its parents) when missing
    kExistingObject  // ENOENT when the object is missing; nothing is created
};

struct PropdirBackend {
    // Opens the store named by `path` (nullptr: the global store) on the
    // server of `url` (the files backend has none: nullptr). With `create`
    // a missing store is made (an empty one: only its own object).
    int (*open)(const char *url, const char *path, bool create, PropdirStore **out);
    void (*close)(PropdirStore *store);
    // Copies the value into buf (capacity len); ENOSPC when it is longer.
    int (*read)(PropdirStore *store, const char *object, const char *property, char *buf,
                size_t len, size_t *value_len);
    int (*property_present)(PropdirStore *store, const char *object, const char *property);
    int (*object_present)(PropdirStore *store, const char *object);
    int (*set)(PropdirStore *store, const char *object, const char *property, const char *value,
               size_t len, SetMode mode);
    int (*remove)(PropdirStore *store, const char *object, const char *property);
    // Makes the object (and its parents) when missing, with no property.
    int (*create_object)(PropdirStore *store, const char *object);
};

extern const PropdirBackend kPropdirFiles;
extern const PropdirBackend kPropdirRedis;

// The backend that ORVEX_PROPDIR_URL selects, and the URL (nullptr for
// the directories).
const PropdirBackend *propdir_selected_backend(const char **url);

// Names that callers give; the front refuses anything else with EINVAL.
constexpr const char *kStoreObject = ".";
// A directory store's file being written, not yet renamed into place.
constexpr const char *kFilesTempPrefix = ".tmp.";
// The directory the files backend opens as the global store.
int propdir_global_store_dir(char *buf, size_t len);
// Relative, no empty or ".." component: a name never leaves its store.
bool propdir_valid_object(const char *object);
// One component, and not "." (the store's own name).
bool propdir_valid_property(const char *property);
// The object as it is stored: "./a/./b" is "a/b", "./." is ".". 0, or
// ENAMETOOLONG when it does not fit in len.
int propdir_normalise_object(const char *object, char *buf, size_t len);

}  // namespace orvex
