// CFLVSplitter: the FLV splitter filter. The framework base runs the graph side (pins,
// worker thread, seeking, flushing); this class discovers the streams of an FLV byte stream,
// demultiplexes its tags into packets and positions the reader for a seek.
//
// Threads: discovery runs on the connecting thread under the filter lock, before the worker
// exists; DemuxSeek and DemuxLoop run on the worker thread. The reader and the fields below
// are used by one of them at a time.
#pragma once

#include "flv/enhanced_tracks.h"
#include "flv/flv_format.h"
#include "flv/flv_tag_reader.h"
#include "flv/metadata.h"
#include "flv/stream_verdict.h"
#include "flv/time_repair.h"
#include "flv/video_media_type.h"
#include "splitter/base_splitter.h"

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// {6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}
inline constexpr CLSID CLSID_VTFLVSplitter = {
    0x6B1E42A7, 0x3C58, 0x4F0D, {0x9A, 0x21, 0x7E, 0x84, 0xC3, 0xD5, 0xB0, 0xF6}};

class CFLVSplitter : public CBaseSplitter, protected CFLVTagReader {
public:
    // `phr` receives S_OK or the failure of the framework's construction.
    CFLVSplitter(LPUNKNOWN outer, HRESULT* phr);
    ~CFLVSplitter() override;

    // The creation function of the class factory: the new object's non-delegating unknown,
    // or null (with `phr` set) when it cannot be made.
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    // How far discovery looks, past its first tags, for a stream the header or the metadata
    // announces: tag time after the first audio or video tag, and bytes after DataOffset.
    void SetLateStreamSearch(DWORD milliseconds, LONGLONG bytes) {
        lateStreamSearchMs = milliseconds;
        lateStreamSearchBytes = bytes;
    }

    // How far a tag timestamp may jump against its stream's last one before the time line is
    // repaired: backwards (a reset, a 24-bit wrap) and forwards (0: forward jumps are kept).
    // Read when the input pin connects.
    void SetTimeRepair(DWORD backwardMs, DWORD forwardMs) {
        timeRepairSettings.backwardMs = backwardMs;
        timeRepairSettings.forwardMs = forwardMs;
    }

    // IVTFLVBackdoor: the forward-jump repair besides the framework's settings.
    STDMETHODIMP SetParameter(LONG id, LONG* value) override;

protected:
    HRESULT CreateOutputs(IAsyncReader* reader) override;
    bool DemuxInit() override { return true; }
    void DemuxSeek(REFERENCE_TIME start) override;
    bool DemuxLoop() override;
    void ReleaseReader() override;

    bool IsCommandPending() override;
    bool CanBeInterrupted() override;

private:
    struct DiscoveryState;
    struct TagPayload;

    // Discovery (one run per connection of the input pin).
    [[nodiscard]] HRESULT DiscoverStreams();
    [[nodiscard]] StreamVerdict ExamineAudioTag(const FlvTag& tag, std::vector<CMediaType>& types);
    [[nodiscard]] StreamVerdict ExamineVideoTag(const FlvTag& tag, CMediaType& type);
    // The HEVC sequence header of either CodecID, its start-code probe included.
    [[nodiscard]] StreamVerdict ExamineHevcHeader(const FlvTag& tag, std::uint8_t codecId,
                                                  const FilterMetadataValues& metadata,
                                                  NalStreamConfig& config, CMediaType& type);
    // The stream hints of the tag's metadata, merged into `hints`.
    void ExamineScriptTag(const FlvTag& tag, FlvMetadata& hints);
    // `types` holds at least one type, the preferred first.
    [[nodiscard]] HRESULT CreateOutputPin(DWORD trackNumber, LPCWSTR name,
                                          const std::vector<CMediaType>& types);
    void ScanTailForDuration();
    // Puts a metadata duration on the time line of a file whose times begin late: kept when
    // it fits the span of the tags from the origin, counted from the origin when it is the
    // last tag's file time, else replaced by the span.
    void LearnMetadataDuration();

    // The time line.
    // The time of each stream's first tag with media (audio, video), where found.
    using MediaBegins = std::array<std::optional<std::uint32_t>, 2>;
    // Sets firstTimestamp from the first tags of the file; returns where their media begins.
    MediaBegins FindTimeOrigin();
    // Reads an audio or video tag's sub-headers: true for audio media or a video frame (a key
    // frame with a picture, for kKeyFrames), not a decoder configuration record, an end of
    // sequence or a command frame.
    enum class VideoFrames : std::uint8_t { kKeyFrames, kAnyFrame };
    bool CarriesMedia(const FlvTag& tag, VideoFrames frames = VideoFrames::kKeyFrames);
    // The same from the bytes the demux loop peeked at, for a legacy tag; the reader stays.
    bool CarriesMedia(const FlvTag& tag, VideoFrames frames, const FlvBodyStart& start);
    // Sets firstAudioMs and firstVideoMs from the first tags with media of the offered pins:
    // `found` among the first tags, else looked for further.
    void FindStreamBegins(const MediaBegins& found);
    // Checks the keyframe index against its file: puts its times on the stream time line, or
    // empties it when its first entries are not at tags of their times.
    void LearnIndexTimes();
    struct IndexFit;
    IndexFit FitIndex();
    // Whether the reader has the 11 bytes of a tag header at `tagPosition`.
    bool TagHeaderAvailable(ULONGLONG tagPosition);
    // The tag time of the audio or video tag whose header starts at `tagPosition`.
    [[nodiscard]] bool TagTimeAt(ULONGLONG tagPosition, LONGLONG& milliseconds);
    // The tag time (in reference time) of a time on the stream time line.
    REFERENCE_TIME FileTime(REFERENCE_TIME streamTime) const;

    // Continuous time (flv/continuous_time.cpp). The reader stands at a record: when a
    // concatenated file's header follows the PreviousTagSize there, moves past it to that
    // file's first record and returns true.
    bool SkipNextFileHeader();
    // The reader stands after the record header of `tag`, at `record`, ending at `next`.
    // The time line is learnt lazily: from the tags discovery and the demux loop read, as far
    // as a seek's target, and through the whole file for the tail scan.
    // True when the tag carries media (only such tags move the time line).
    bool LearnRecord(const FlvTag& tag, LONGLONG record, LONGLONG next,
                     const FlvBodyStart& start = {});
    // LearnRecord when `record` is the next to learn; the reader returns to where it was.
    void LearnAtFrontier(const FlvTag& tag, LONGLONG record, LONGLONG next,
                         const FlvBodyStart& start = {});
    // Learns whole available records until one with media reaches `fileTime`.
    void LearnRecordsUntil(REFERENCE_TIME fileTime);
    // Learns through the keyframe index entry a seek to `start` would take, so that a repair
    // before it cuts the index first.
    void LearnThroughIndexEntry(REFERENCE_TIME start);
    // What a seek to `start` learns first: the records up to `reach` (file time) and through
    // its index entry, unless the file is taken as continuous.
    void LearnBeforeSeek(REFERENCE_TIME start, REFERENCE_TIME reach);
    // Learns until `fileTime` is reached and the frontier is past `throughPosition`.
    void LearnRecords(REFERENCE_TIME fileTime, LONGLONG throughPosition);
    // The repair stream of a tag type, or of a pin id.
    static TimeRepairStream RepairStreamOf(DWORD trackNumber) {
        return PinKind(trackNumber) == kFlvTagVideo ? kRepairVideo : kRepairAudio;
    }
    // The tag's timestamp on the repaired time line, in ms. Inline, as NoteRepairCrossing:
    // the demux loop asks at every tag, and on most files nothing is repaired.
    LONGLONG RepairedMs(const FlvTag& tag, LONGLONG record) const {
        if (tag.type != kFlvTagAudio && tag.type != kFlvTagVideo) {
            return tag.timestamp;
        }
        return LONGLONG{tag.timestamp} + timeRepair.OffsetAt(RepairStreamOf(tag.type), record);
    }
    REFERENCE_TIME RepairedTime(const FlvTag& tag, LONGLONG record) const;
    // Whether the tags of `tag`'s stream at records `a` and `b` are under the same repair.
    bool SameRepair(const FlvTag& tag, LONGLONG a, LONGLONG b) const;
    // The record before `record` on the PreviousTagSize chain, across a concatenated header.
    LONGLONG PreviousRecord(LONGLONG record, const FlvTag& tag);
    // The index serves only the time before the first repair.
    void UpdateIndexLimit();
    // At the end of discovery: the duration of a whole file is the repaired span.
    void FinishTimeLine();
    // For a whole file whose metadata gives the duration and whose first tags needed no
    // repair: whether the file's end contradicts the metadata (bytes past the file size it
    // states, or a last tag whose time is off the duration by more than the backward
    // threshold), so that the rest of the file may hold a repair, or agrees with it (a last
    // audio or video tag within that threshold). Reads one record.
    enum class MetadataTail { kNoEvidence, kAgrees, kContradicts };
    MetadataTail CheckTailAgainstMetadata();
    // With a tail that agrees: takes the file as continuous when the rest of its evidence does.
    void PresumeContinuityIfConsistent();
    // Whether the track's next packet is a discontinuity of the repaired time line. A tag
    // of the same pin under the same repair as its stream's last (nearly every tag) changes
    // nothing.
    void NoteRepairCrossing(DWORD trackNumber, LONGLONG record) {
        const TimeRepairStream stream = RepairStreamOf(trackNumber);
        const std::ptrdiff_t repair = timeRepair.RepairAt(stream, record);
        const SeenRepair& last = lastSeenRepair[stream];
        if (!last.valid || last.trackNumber != trackNumber || last.repair != repair) {
            NoteRepairChange(stream, trackNumber, repair);
        }
    }
    // The stream's tag of the track is under `repair`, which its last one may not have been.
    void NoteRepairChange(TimeRepairStream stream, DWORD trackNumber, std::ptrdiff_t repair);

    // Demultiplexing. The producers hand each packet on and leave the routing result of the
    // last packet routed in `routed`.
    // Reads a tag's sub-headers; false when the tag makes no packet.
    [[nodiscard]] bool StripSubHeaders(const FlvTag& tag, const FlvBodyStart& start,
                                       TagPayload& payload, LONG& compositionMs);
    // The first two bytes of the tag's data where the reader's window holds them.
    FlvBodyStart PeekBodyStart(const FlvTag& tag) const;
    // The time of a tag's packets, or false when the loop stops at this tag.
    [[nodiscard]] bool PacketTime(LONGLONG decodeMs, LONG compositionMs,
                                  REFERENCE_TIME& time) const;
    void ProduceTag(const TagPayload& payload, HRESULT& routed);
    // `count` payload bytes from the reader; those it cannot deliver are zero.
    void ReadPayload(BYTE* out, LONGLONG count);
    void ProducePlain(const TagPayload& payload, HRESULT& routed);
    void ProduceWithParameterSets(const TagPayload& payload, HRESULT& routed);
    void ProduceConverted(const TagPayload& payload, HRESULT& routed);
    PacketPtr NewPacket(const TagPayload& payload, std::uint64_t payloadBytes);

    // Mid-stream sequence headers (flv/stream_format_change.cpp); the reader stands after the
    // tag's sub-header byte. A changed configuration becomes the stream's; in start-code
    // form its parameter sets are resent.
    struct FormatChange {
        LONGLONG position = 0; // of the header tag
        CMediaType type;
        NalStreamConfig config; // video
    };
    struct StreamFormat {
        bool known = false;                  // `current` holds the stream's type
        CMediaType current;                  // the last configuration met, accepted or not
        std::unique_ptr<CMediaType> pending; // accepted, for the track's next packet
        // Every configuration met, by header position, the first (discovery's) before them
        // all: a seek restores the one in effect where it lands.
        std::vector<FormatChange> history;
    };
    void NoteVideoSequenceHeader(const FlvTag& tag, std::uint8_t codecId);
    void NoteAudioSequenceHeader(const FlvTag& tag, const FlvAudioTagHeader& header);
    // The start of the tag whose sub-header byte was just read.
    LONGLONG TagPosition();
    // True when `type` changes the track's configuration: downstream was asked to accept it,
    // and the video's NAL length size and parameter sets follow `config`. A header at
    // `position` is remembered; a restored configuration comes with -1.
    bool ChangeFormat(DWORD trackNumber, const CMediaType& type, const NalStreamConfig& config,
                      LONGLONG position);
    void RememberFormat(StreamFormat& format, LONGLONG position, const CMediaType& type,
                        const NalStreamConfig& config);
    // At the start of a segment: the configurations in effect at the reader's position.
    void RestoreFormatsAt(LONGLONG position);
    std::unique_ptr<CMediaType> TakePendingType(DWORD trackNumber);
    StreamFormat& FormatOf(DWORD trackNumber);
    std::map<DWORD, StreamFormat> streamFormats; // by pin id; worker thread
    void HandOn(PacketPtr packet, HRESULT& routed);

    // Enhanced FLV tags (flv/enhanced_*.cpp). The reader stands at the tag's data.
    // True when the tag is an audio or video tag with the enhanced header; the reader stays.
    bool IsEnhancedTag(const FlvTag& tag);
    // The same from the bytes the demux loop peeked at, when they are known.
    bool IsEnhancedTag(const FlvTag& tag, const FlvBodyStart& start);
    // The tag's data, as much of it as the reader has (the reader moves past it).
    std::vector<std::uint8_t> ReadTagBody(const FlvTag& tag);
    // Discovery: notes the tag's track items and offers a pin for each track whose media
    // type became complete.
    [[nodiscard]] HRESULT ExamineEnhancedTag(const FlvTag& tag, int& pinsCreated);
    // `config` receives the NAL configuration of a video track; `types` what the pin
    // offers, the preferred first.
    [[nodiscard]] StreamVerdict BuildEnhancedType(FlvTagType kind, std::uint8_t trackId,
                                                  const EnhancedTrack& track,
                                                  NalStreamConfig& config,
                                                  std::vector<CMediaType>& types);
    [[nodiscard]] HRESULT OfferEnhancedTrack(FlvTagType kind, std::uint8_t trackId,
                                             EnhancedTrack& track, int& pinsCreated);
    // Demux: the tag's samples; false when the segment's stop is reached.
    [[nodiscard]] bool DemuxEnhancedTag(const FlvTag& tag, LONGLONG record, HRESULT& routed);
    [[nodiscard]] bool ProduceEnhancedItem(const FlvTag& tag, LONGLONG record,
                                           const EnhancedTagHeader& header,
                                           const EnhancedTrackItem& item, LONGLONG bodyStart,
                                           HRESULT& routed);
    // A SequenceStart met by the demux loop: a changed configuration changes the pin's type.
    void NoteEnhancedSequenceStart(FlvTagType kind, const EnhancedTrackItem& item,
                                   LONGLONG tagPosition);
    // A key frame met by the demux loop: a VP8/VP9 SequenceStart waiting for one changes the
    // pin's type now.
    void NoteEnhancedKeyFrame(const EnhancedTrackItem& item);
    // Builds the track's type from what `track` holds; a changed one becomes the pin's, as
    // of the header at `position`.
    void ChangeEnhancedType(FlvTagType kind, std::uint8_t trackId, const EnhancedTrack& track,
                            LONGLONG position);
    // A video Metadata packet met by the demux loop: a changed colorInfo changes the pin's
    // colour fields.
    void NoteEnhancedColorInfo(const EnhancedTrackItem& item, LONGLONG tagPosition);
    // The time line and the scans: whether the message holds coded frames (video: of a
    // key frame), and whether it holds a keyframe of the main video track.
    bool EnhancedCarriesMedia(const FlvTag& tag);
    bool IsEnhancedKeyframe(const FlvTag& tag);
    // Whether discovery reads on for enhanced tracks: through the first tags once the file
    // shows enhanced tags or track info maps, past them while a track is still wanted.
    bool EnhancedTracksWanted(std::uint32_t tagsRead) const;
    // What the track info maps say of a track other than 0 (nothing for track 0).
    EnhancedTrackInfo TrackInfo(FlvTagType kind, std::uint8_t trackId) const;
    EnhancedTracks enhancedTracks;           // discovery, then the worker thread
    EnhancedTrackInfoMaps enhancedTrackInfo; // the metadata's, for names and the search
    bool enhancedTagsSeen = false;           // discovery

    // Positioning.
    struct SeekNeeds;
    void NormalSeek(REFERENCE_TIME start);
    // The backward phase of NormalSeek, from the reader's record.
    void ScanBackwards(REFERENCE_TIME start, REFERENCE_TIME lo, REFERENCE_TIME hi);
    void AlternateSeek(REFERENCE_TIME start);
    struct WindowScan;
    // One window of AlternateSeek: syncs to the first tag at or after `pos` (left there) and
    // scans forward to the target.
    WindowScan ScanWindow(LONGLONG& pos, REFERENCE_TIME start, const SeekNeeds& needs);
    LONGLONG EstimatePosition(REFERENCE_TIME start);
    // The pins whose streams have begun by `start` (all of them when none has).
    SeekNeeds PinsToSatisfy(REFERENCE_TIME start);
    [[nodiscard]] bool ReadScanHeader(FlvTag& tag, const char* label);
    // Reads the video sub-header of a video tag: true for a key frame.
    bool IsKeyframeTag(const FlvTag& tag);
    // After a video sub-header: a key frame that holds a picture. Peeks at what follows.
    bool IsPictureKeyframe(const FlvVideoTagHeader& video);
    // After a video sub-header: whether the tag's NAL units hold an HEVC random-access
    // picture. The reader returns to where it was.
    bool TagHasIrapPicture(const FlvTag& tag);

protected:
    // Discovery's findings, used by the demux loop and the seeks.
    DWORD dataOffset = 0;
    LONGLONG nalLengthSize = 0;
    std::array<BYTE, 8> startCode{};
    LONGLONG startCodeLength = 0;
    std::vector<BYTE> parameterSets; // start-code form
    bool durationFromMetadata = false;
    LONGLONG metadataFileSize = 0; // the onMetaData "filesize", 0 when none
    BOOL firstTimestampSet = FALSE;
    std::unique_ptr<CKeyframeIndex> keyframeIndex;
    DWORD firstTimestamp = 0; // ms
    // The tag time of the first audio and the first video tag with media, in ms: a seek to a
    // time before a stream begins does not look for that stream's tags.
    DWORD firstAudioMs = 0;
    DWORD firstVideoMs = 0;
    HevcProbeResult hevcProbeResult = HevcProbeResult::kLengthPrefixed;

    FlvTimeRepair timeRepair;
    // Targets from here on (stream time) are past the first repair, where the keyframe
    // index's times no longer hold.
    REFERENCE_TIME indexLimit = std::numeric_limits<REFERENCE_TIME>::max();

private:
    TimeRepairSettings timeRepairSettings;
    // Per pin, the repair in effect at the last tag of it the demux loop met in this segment,
    // and whether a discontinuity is due on its next sample.
    std::map<DWORD, std::ptrdiff_t> repairSeen;
    std::map<DWORD, bool> discontinuityDue;
    // Per repair stream, the repairSeen entry its last tag left.
    struct SeenRepair {
        bool valid = false;
        DWORD trackNumber = 0;
        std::ptrdiff_t repair = -1;
    };
    std::array<SeenRepair, 2> lastSeenRepair{};
    DWORD lateStreamSearchMs = kFlvLateStreamSearchMs;
    LONGLONG lateStreamSearchBytes = kFlvLateStreamSearchBytes;
};
