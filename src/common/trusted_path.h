// Trust in what lies below a world-writable directory such as /tmp: any
// user may create a path there, so a directory or file found below it may
// decide nothing for this process unless only root or this process's own
// user could have put it there or changed it since.
#pragma once

#include <stddef.h>

namespace orvex {

// Whether `dir`, a path below `anchor`, is trusted: every component after
// `anchor` (the anchor itself is not checked: /tmp is writable by all by
// design) is, by lstat, a directory and not a symbolic link, owned by root
// or the effective user, and not writable by group or others.
// 0; EINVAL when `dir` does not lie below `anchor`; lstat's errno; ELOOP
// for a symbolic link; ENOTDIR; EPERM for a foreign owner; EACCES for a
// component writable by group or others.
int check_trusted_dir(const char *anchor, const char *dir);

// The same rule for a file read in a trusted directory: by lstat a regular
// file, not a link, owned by root or the effective user, not writable by
// group or others. 0 or the errors of check_trusted_dir (EINVAL for a file
// that is not regular).
int check_trusted_file(const char *path);

// Places the fixed path `fixed` (which lies below /tmp) as the platform
// does and checks it below the placed /tmp: 0 with the path in buf; the
// placement's or the check's error otherwise, traced with its reason. On
// ENOENT buf keeps the placed path, for a store that need not exist as a
// directory here; on any other error buf is emptied.
int trusted_tmp_dir(const char *fixed, char *buf, size_t len);

// Why a check above refused a path, as a phrase for a trace ("it is a
// symbolic link"); the errno's own text for an error the checks do not make.
const char *trust_refusal_text(int err);

// check_trusted_dir of `dir` (a placed path below /tmp) from the placed
// /tmp down, then, when `file` is not null, check_trusted_file of it.
int check_trusted_tmp_entry(const char *dir, const char *file);

}  // namespace orvex
