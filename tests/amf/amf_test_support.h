// Helpers for the AMF0 tests: an in-memory byte source that counts its calls, the container
// headers the shared writer does not produce on their own, and a dump of a tree that also
// checks the tree's invariants.
#pragma once

#include "amf/amf_read.h"
#include "tests/support/amf_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

using flvtest::Bytes;
using namespace flvtest::amf;

Bytes operator+(Bytes left, const Bytes& right);
Bytes Repeat(const Bytes& piece, std::size_t times);

// Container openings with any count claimed, and the end sequence (empty name, marker 9).
Bytes StrictArrayOf(std::uint32_t count);
Bytes EcmaArrayOf(std::uint32_t count);
Bytes ObjectEnd();

// Delivers the bytes in order. A request past the end delivers what is left and fails.
struct ByteSource {
    explicit ByteSource(Bytes data) : bytes(std::move(data)) {}

    static std::int64_t Read(void* buffer, std::uint64_t count, void* context);

    Bytes bytes;
    std::size_t position = 0;
    std::size_t calls = 0;
    std::size_t failedCalls = 0;
};

// Reads one value from `bytes` with `reader` (AmfReadValue by default) and returns its dump;
// `consumed`, when given, receives the bytes taken.
std::string ReadAndDump(const Bytes& bytes, std::size_t* consumed = nullptr,
                        AmfValue* (*reader)(AmfReadFunc, void*) = AmfReadValue);

// A compact text form: 1, bool(7), "abc", null, undefined, date(1.5e+12,-60), [..], {k:v,..},
// ecma{..}; "<null>" for no value. Reports broken invariants (list links and counts, key
// nodes, string terminators) as test failures.
std::string Dump(const AmfValue* value);

// Containers on the path that follows each container's last node down from `value`.
int NestingDepth(const AmfValue* value);
