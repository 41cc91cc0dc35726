// Reading of a services file at load: a private copy of at most what
// identifiers can serve, from a regular file opened without blocking.
#pragma once

#include "directory/file_path.h"
#include "directory/image_builder.h"

namespace orvex {

// Reads the file at `path`. Every failure (missing, not a regular file,
// unreadable, empty) is fatal: level-0 trace, abort. Without memory for
// the copy, false.
bool load_services_text(const ServicesPath &path, LoadedText *out);

// init of the current backends: loads the services file and publishes its
// image; EALREADY (traced) once an image is published, ENOMEM.
int current_services_init();

}  // namespace orvex
