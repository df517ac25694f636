/*
 * Adapts the splitter's file reader to the callback through which the AMF0 parser pulls its bytes.
 * Each entry point passes a callback and its context: the reader alone, or the reader paired with
 * an end position, whose callback checks the limit and then delegates to the plain one.
 */
#include "amf/amf_file.h"

#include "reader/base_splitter_file.h"

#include <limits>

AmfValue* AmfReadFromFile(CBaseSplitterFile* reader) {
    return AmfReadValue(AmfFileReadCallback, reader);
}

std::int64_t AmfFileReadCallback(void* buffer, std::uint64_t count, void* reader) {
    // The range check keeps the cast to LONGLONG from turning a huge count negative.
    if (!reader || count > std::uint64_t{std::numeric_limits<LONGLONG>::max()}) {
        return 0;
    }
    // S_FALSE means the file ended first: the bytes it did deliver do not make a value.
    const HRESULT hr = static_cast<CBaseSplitterFile*>(reader)->ByteRead(
        static_cast<BYTE*>(buffer), static_cast<LONGLONG>(count));
    return hr == S_OK ? static_cast<std::int64_t>(count) : 0;
}

namespace {

struct BoundedFile {
    CBaseSplitterFile* reader;
    std::int64_t end;
};

std::int64_t BoundedFileReadCallback(void* buffer, std::uint64_t count, void* context) {
    auto* bounded = static_cast<BoundedFile*>(context);
    const std::int64_t left = bounded->end - bounded->reader->GetPos();
    // Negative room is tested first, because cast to unsigned it would admit any count. With `end`
    // 100 and position 96, 4 bytes pass and 5 are refused unread.
    if (left < 0 || count > static_cast<std::uint64_t>(left)) {
        return 0;
    }
    return AmfFileReadCallback(buffer, count, bounded->reader);
}

} // namespace

AmfValue* AmfReadFromFileUntil(CBaseSplitterFile* reader, std::int64_t end) {
    if (!reader) {
        return nullptr;
    }
    BoundedFile bounded{reader, end};
    return AmfReadValue(BoundedFileReadCallback, &bounded);
}

AmfValue* AmfReadFromFileUpToDamage(CBaseSplitterFile* reader, std::int64_t end,
                                    AmfReadOutcome& outcome) {
    if (!reader) {
        outcome = {};
        return nullptr;
    }
    BoundedFile bounded{reader, end};
    return AmfReadValueUpToDamage(BoundedFileReadCallback, &bounded, outcome);
}
