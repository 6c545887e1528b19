// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a day step: what the step cannot do without, written with
// bare POSIX calls. A changed page costs one atomic replacement of its file
// (temporary file, write, fsync, close, rename, fsync of the directory) and
// the next day costs one read of a file of the same size.
#pragma once

#include <cstddef>

/* Replaces path with size bytes of data as the planner's saves do. */
bool FloorWriteAtomic(const char* path, const void* data, size_t size);

/* Reads up to size bytes of path; false when it cannot be opened or read. */
bool FloorRead(const char* path, void* data, size_t size);
