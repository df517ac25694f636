// The registry's file format: the text of a .reg export, "Windows Registry Editor Version
// 5.00", so that a person can read the store and a real registry can import it.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CLASSES_ROOT\CLSID\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}]
//   @="Vantrel FLV Splitter"
//
//   [HKEY_CLASSES_ROOT\CLSID\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}\InprocServer32]
//   @="/opt/vtflv/VTFLVSplitter.ax"
//   "ThreadingModel"="Both"
//
// Written as UTF-8 without a byte-order mark, lines ending in LF; a real registry's own
// exports are UTF-16 LE, so convert before importing one there (iconv -t UTF-16). Read: UTF-8
// with or without its byte-order mark, or UTF-16 LE with its byte-order mark; LF or CRLF.
//
// Every key is written as a section in depth-first name order, also when it has no values,
// so that empty keys survive. Values: a REG_SZ that is well-formed UTF-16 ending in exactly
// one null, without line breaks, is written as "text" (\ and " escaped with a backslash);
// a 4-byte REG_DWORD as dword:xxxxxxxx; anything else as hex:bb,bb (REG_BINARY) or
// hex(t):bb,bb with its type t in hex, so every value round-trips byte for byte. The reader
// also accepts ';' comment lines, hex lists continued with a trailing backslash, and the
// import forms [-key] and "name"=- (which delete what was read before them).
#pragma once

#include "platform/registry/registry_tree.h"

#include <cstddef>
#include <string>
#include <string_view>

struct RegistryParseError {
    std::size_t line = 0; // 1-based; 0 for the file as a whole
    std::string reason;
};

// Fills `tree` (which should be empty) from the text. An empty text is an empty registry.
// False with `error` filled on the first thing that is not of the format; `tree` is then
// partly filled and must be discarded.
[[nodiscard]] bool ParseRegistryText(std::string_view text, RegistryTree& tree,
                                     RegistryParseError& error);

std::string FormatRegistryText(const RegistryTree& tree);
// The same, stopped once the text is longer than `limit` bytes: every key's whole path is
// written with it, so a small file of deeply nested long names stands for a far longer text.
// False when the text does not fit; `text` is then incomplete.
[[nodiscard]] bool FormatRegistryText(const RegistryTree& tree, std::size_t limit,
                                      std::string& text);
