// Where the registry lives and how its file is read and replaced.
//
// Location: the file named by the environment variable VT_REGISTRY_FILE when it is set and
// not empty (a relative name is taken from the working directory at each call); otherwise
// $XDG_CONFIG_HOME/vtflv/registry.reg when XDG_CONFIG_HOME is an absolute path, else
// ~/.config/vtflv/registry.reg. A symbolic link is followed, so the file it names is the
// one replaced. A missing file is an empty registry; the directory is made on the first
// write.
//
// Locking: a lock file beside the registry (its name plus ".lock") carries an flock lock,
// shared while reading and exclusive while changing. A change re-reads the file under the
// exclusive lock, applies itself, writes a temporary file in the same directory, flushes
// it to the disk, renames it over the registry and flushes the directory, so that readers
// see the old or the new file and never a mix, and concurrent writers queue up instead of
// losing each other's changes. When the lock file cannot be made (a read-only directory),
// reads go ahead without it, which the atomic replacement keeps safe.
//
// Bounds: a registry file larger than kMaxRegistryFileSize, or one that is not a regular
// file, is refused like a file that cannot be parsed: ERROR_BADDB, a one-line message on
// stderr ("registry: FILE:LINE: reason"), and the file is left as it is. A change whose
// file would be larger than that is refused with ERROR_NOT_ENOUGH_MEMORY and the file kept,
// so that no change writes a registry that could not be read back.
#pragma once

#include "platform/registry/registry_tree.h"

#include <cstdint>
#include <filesystem>
#include <functional>

inline constexpr std::uintmax_t kMaxRegistryFileSize = 64u << 20;

// The registry file as the environment names it now.
std::filesystem::path RegistryFilePath();

// The callbacks below run under the store's lock and must not call the registry again
// (a second lock of the same file would wait for the first).

// Runs `read` on the stored content; returns its result, or the error that kept the file
// from being read (ERROR_BADDB, ERROR_ACCESS_DENIED, ERROR_REGISTRY_IO_FAILED,
// ERROR_NOT_ENOUGH_MEMORY).
LONG ReadRegistry(const std::function<LONG(const RegistryTree&)>& read);

// Runs `change` on the stored content under the exclusive lock; when it returns
// ERROR_SUCCESS with `changed` set, the result replaces the file. Returns the result of
// `change` or the error of reading or writing the file.
LONG UpdateRegistry(const std::function<LONG(RegistryTree&, bool& changed)>& change);
