// Reading of a services file at load: a private copy of at most what
// identifiers can serve, from a regular file opened without blocking.
#pragma once

#include <errno.h>

#include "common/trace.h"
#include "directory/file_path.h"
#include "directory/image.h"
#include "directory/image_builder.h"

namespace orvex {

// Reads the file at `path`. Every failure (missing, not a regular file,
// unreadable, empty) is fatal: level-0 trace, abort. Without memory for
// the copy, false.
bool load_services_text(const ServicesPath &path, LoadedText *out);

// How one backend's image is loaded and published, once.
template <class Image>
struct ImageLoad {
    const char *default_path;  // of its services file
    const char *refused;       // the error trace of a second load
    const Image *(*loaded)();
    const Image *(*build)(LoadedText);
    bool (*publish)(const Image *);
    void (*release)(const Image *);
};

// Loads the services file and publishes its image: 0 with the image in
// *image; EALREADY (traced) once an image is published, also when another
// thread published one first; ENOMEM without memory for the text or image.
template <class Image>
int load_image_once(const ImageLoad<Image> &load, const Image **image) {
    if (load.loaded()) {
        SVC_ERROR("%s", load.refused);
        return EALREADY;
    }
    ServicesPath path;
    services_path_form(load.default_path, &path);
    LoadedText text;
    if (!load_services_text(path, &text)) return ENOMEM;
    const Image *built = load.build(text);
    if (!built) return ENOMEM;
    if (!load.publish(built)) {
        load.release(built);
        SVC_ERROR("%s", load.refused);
        return EALREADY;
    }
    *image = built;
    return 0;
}

// init of the current backends: loads the services file and publishes its
// image; EALREADY (traced) once an image is published, ENOMEM.
int current_services_init();

}  // namespace orvex
