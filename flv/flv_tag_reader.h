// CFLVTagReader: the FLV reading operations of the splitter: waiting for bytes of a file that
// may still be arriving, reading the header, a tag record header and the audio / video
// sub-headers, and resynchronising to a tag boundary. Everything goes through `file`, at its
// current position. The splitter derives from this class and supplies the two hooks that tie
// the waits to its worker thread.
#pragma once

#include "flv/flv_tag.h"
#include "flv/hevc_probe_result.h"
#include "reader/base_splitter_file_ex.h"

#include <memory>

class CFLVTagReader {
public:
    // How long a wait that no worker command can end goes on while the source does not grow.
    static constexpr DWORD kDefaultStallLimitMs = 5000;
    // How often a wait looks at the source again.
    static constexpr DWORD kWaitPollMs = 100;

    CFLVTagReader() = default;
    virtual ~CFLVTagReader() = default;
    CFLVTagReader(const CFLVTagReader&) = delete;
    CFLVTagReader& operator=(const CFLVTagReader&) = delete;

    void SetStallLimit(DWORD milliseconds) { stallLimitMs = milliseconds; }

    // True once `count` bytes are available from the current position; false when they will
    // not come (the whole file is there), a command is pending, or, when no command can end
    // the wait, the source has not grown for the stall limit. `label` names the waiting
    // operation and has no effect.
    [[nodiscard]] bool WaitForData(DWORD count, const char* label) {
        // The demux loop asks several times a tag; once the whole file is there the answer
        // needs no call.
        if (file->IsWholeFileAvailable() &&
            file->GetLength() - file->GetPos() >= static_cast<LONGLONG>(count)) {
            return true;
        }
        return WaitForArrival(count, label);
    }
    // Signature, version (both must match) and DataOffset at the current position.
    [[nodiscard]] bool ReadHeader(FlvHeader& header);
    // The 15-byte record header; with `waitForBody` also waits for the tag's data.
    [[nodiscard]] bool ReadTag(FlvTag& tag, bool waitForBody);
    // Byte 0 of a video tag's data.
    [[nodiscard]] bool ReadTag(FlvVideoTagHeader& header);
    // Byte 0 of an audio tag's data.
    [[nodiscard]] bool ReadTag(FlvAudioTagHeader& header);
    // Finds the first plausible record at or after `pos`; on success `pos` holds its start and
    // the reader stands there.
    [[nodiscard]] bool SyncToTag(LONGLONG& pos);
    // For a CodecID-13 HEVC stream: kStartCodes when the first video tag after the reader's
    // position, within the first half of a file that is wholly available, carries start
    // codes; kLengthPrefixed otherwise. The reader is left where it was.
    [[nodiscard]] HevcProbeResult DetectHevcStartCodes(LONGLONG nalLengthSize);

protected:
    // True when the worker thread has a command waiting (a non-blocking check).
    virtual bool IsCommandPending() = 0;
    // True while a worker thread exists whose commands can end a wait.
    virtual bool CanBeInterrupted() = 0;

    std::unique_ptr<CBaseSplitterFileEx> file;
    // Some PreviousTagSize disagreed with the tag before it: SyncToTag may then accept a
    // boundary by the following tag's time.
    bool prevTagSizeUnreliable = false;

    // Reads the record header fields at the current position (the caller has waited).
    FlvTag ReadRecordHeader();
    // The available length of the file. Once the whole file is there it is the file's
    // length, fixed for the reader's life, and the upstream is not asked again: the demux
    // loop looks at it several times a tag.
    LONGLONG AvailableLength() {
        return file->IsWholeFileAvailable() ? file->GetLength() : file->GetAvailable();
    }

private:
    // WaitForData beyond the bytes already known to be there.
    bool WaitForArrival(DWORD count, const char* label);
    // Decides whether the record starting at `pos` is a plausible tag boundary.
    bool IsPlausibleRecord(LONGLONG pos);
    // Up to `size` bytes from `at` into `out`; how many were read.
    LONGLONG ReadChunk(LONGLONG at, BYTE* out, LONGLONG size);

    DWORD stallLimitMs = kDefaultStallLimitMs;
};
