#include "flv/metadata.h"

#include "amf/amf_file.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool KeyStartsWith(const AmfValue* key, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return key && key->marker == AMF_STRING && key->chars && key->charCount >= length &&
           std::memcmp(key->chars, prefix, length) == 0;
}

// The numbers of the onMetaData names: where each goes, in the order they are tried, and the
// magnitude below which the integer each becomes (a reference time, a picture size, a bit
// rate in bit/s) is defined. A number beyond it, or not finite, counts as absent.
struct NumberName {
    const char* name;
    double FlvMetadata::*record;
    double FilterMetadataValues::*filter; // null when the filter keeps no copy
    double limit;
};

constexpr double kMaxSeconds = 9.2e11;      // times 10^7 stays below 2^63
constexpr double kMaxPictureSize = 2.1e9;   // a 32-bit LONG
constexpr double kMaxKbitPerSecond = 4.2e6; // times 1000 stays below 2^32
constexpr double kMaxFrameRate = 1e300;     // only 10^7 is divided by it
constexpr double kMaxFileSize = 9.2e18;     // a signed 64-bit position

constexpr NumberName kNumberNames[] = {
    {"duration", &FlvMetadata::metaDuration, nullptr, kMaxSeconds},
    {"width", &FlvMetadata::metaWidth, &FilterMetadataValues::width, kMaxPictureSize},
    {"height", &FlvMetadata::metaHeight, &FilterMetadataValues::height, kMaxPictureSize},
    {"videodatarate", &FlvMetadata::metaVideoDataRate, &FilterMetadataValues::videoDataRate,
     kMaxKbitPerSecond},
    {"audiodatarate", &FlvMetadata::metaAudioDataRate, &FilterMetadataValues::audioDataRate,
     kMaxKbitPerSecond},
    {"totaldatarate", &FlvMetadata::metaTotalDataRate, nullptr, kMaxKbitPerSecond},
    {"framerate", &FlvMetadata::metaFrameRate, &FilterMetadataValues::frameRate, kMaxFrameRate},
    {"filesize", &FlvMetadata::metaFileSize, nullptr, kMaxFileSize},
};

void TakeNumber(const AmfNode* keyNode, FlvMetadata& record, FilterMetadataValues& filter) {
    for (const NumberName& n : kNumberNames) {
        double value = 0.0;
        if (record.*n.record != 0.0 || !GetNumberProperty(keyNode, n.name, value)) {
            continue;
        }
        if (!(std::fabs(value) < n.limit)) {
            continue;
        }
        record.*n.record = value;
        if (n.filter) {
            filter.*n.filter = value;
        }
        return;
    }
}

// The names that say a stream is there: a codec id (a number of any value, or an enhanced
// writer's FourCC string such as "hvc1") announces it,
// has<Stream> announces or denies it. An explicit has<Stream> outweighs a codec id.
struct StreamHintName {
    const char* codecId;
    const char* has;
    StreamHint FlvMetadata::*hint;
};

constexpr StreamHintName kStreamHintNames[] = {
    {"audiocodecid", "hasAudio", &FlvMetadata::audioHint},
    {"videocodecid", "hasVideo", &FlvMetadata::videoHint},
};

void TakeStreamHint(const AmfNode* keyNode, FlvMetadata& record) {
    const AmfValue* value = AmfPropertyValue(keyNode);
    if (!value) {
        return;
    }
    for (const StreamHintName& n : kStreamHintNames) {
        if (value->marker == AMF_BOOLEAN && KeyStartsWith(AmfNodeValue(keyNode), n.has)) {
            record.*n.hint = value->flag != 0 ? StreamHint::kAnnounced : StreamHint::kDenied;
        } else if ((value->marker == AMF_NUMBER || value->marker == AMF_STRING) &&
                   record.*n.hint == StreamHint::kUnknown &&
                   KeyStartsWith(AmfNodeValue(keyNode), n.codecId)) {
            record.*n.hint = StreamHint::kAnnounced;
        }
    }
}

bool AllFound(const FlvMetadata& record, const std::unique_ptr<CKeyframeIndex>& index) {
    if (record.audioHint == StreamHint::kUnknown || record.videoHint == StreamHint::kUnknown) {
        return false;
    }
    for (const NumberName& n : kNumberNames) {
        if (record.*n.record == 0.0) {
            return false;
        }
    }
    return index && index->entryCount > 0;
}

// Index numbers that do not fit their 64-bit targets (infinite, not a number, out of range,
// negative positions) make no entry.
[[nodiscard]] bool ToReferenceTime(double seconds, LONGLONG& time) {
    const double t = seconds * static_cast<double>(kReferenceTimePerSecond);
    if (!(t > -9.2233720368547758e18 && t < 9.2233720368547758e18)) {
        return false;
    }
    time = static_cast<LONGLONG>(t);
    return true;
}

[[nodiscard]] bool ToPosition(double number, ULONGLONG& position) {
    if (!(number >= 0.0 && number < 1.8446744073709552e19)) {
        return false;
    }
    position = static_cast<ULONGLONG>(number);
    return true;
}

struct KeyframeLists {
    const AmfNode* times = nullptr;
    const AmfNode* positions = nullptr;
    std::int32_t timeCount = 0;
};

KeyframeLists FindKeyframeLists(const AmfValue* keyframes) {
    KeyframeLists lists;
    for (const AmfNode* key = AmfFirstNode(keyframes); key; key = AmfNextProperty(key)) {
        const AmfValue* value = AmfPropertyValue(key);
        if (!value || value->marker != AMF_STRICT_ARRAY) {
            continue;
        }
        const AmfValue* name = AmfNodeValue(key);
        if (KeyStartsWith(name, "times")) {
            lists.times = AmfFirstNode(value);
            lists.timeCount = AmfNodeCount(value);
        } else if (KeyStartsWith(name, "filepositions")) {
            lists.positions = AmfFirstNode(value);
        }
    }
    return lists;
}

// A table with room for `count` entries: the current one up to the initial capacity, a new
// one beyond it (none when that cannot be allocated).
void MakeRoom(std::unique_ptr<CKeyframeIndex>& keyframeIndex, std::int32_t count) {
    if (count <= kKeyframeIndexInitialCapacity) {
        return;
    }
    keyframeIndex.reset();
    keyframeIndex = CKeyframeIndex::Create(count);
}

// Writers that cannot go back to finish their metadata (pipe output) leave it damaged; like
// the peers, the values before the damage are taken.
AmfValuePtr ReadValueUpToDamage(CBaseSplitterFile& file, LONGLONG end) {
    const LONGLONG start = file.GetPos();
    AmfReadOutcome outcome;
    AmfValuePtr value(AmfReadFromFileUpToDamage(&file, end, outcome));
    if (outcome.damaged) {
        const int kept =
            value && value->marker == AMF_ECMA_ARRAY ? AmfNodeCount(value.get()) / 2 : 0;
        VT_TRACE("onMetaData damaged at byte %lld; keeping the %d values before it",
                 static_cast<long long>(start) + static_cast<long long>(outcome.bytesRead), kept);
    }
    return value;
}

} // namespace

bool GetNumberProperty(const AmfNode* keyNode, const char* name, double& out) {
    if (!KeyStartsWith(AmfNodeValue(keyNode), name)) {
        return false;
    }
    const AmfValue* value = AmfPropertyValue(keyNode);
    if (!value || value->marker != AMF_NUMBER) {
        return false;
    }
    out = value->number;
    return true;
}

void ReadKeyframes(const AmfNode* keyNode, std::unique_ptr<CKeyframeIndex>& keyframeIndex) {
    if (keyframeIndex) {
        keyframeIndex->Empty();
    }
    const AmfValue* keyframes = AmfPropertyValue(keyNode);
    if (!keyframes || keyframes->marker != AMF_OBJECT) {
        return;
    }
    const KeyframeLists lists = FindKeyframeLists(keyframes);
    MakeRoom(keyframeIndex, lists.timeCount);
    if (!keyframeIndex || !lists.times || !lists.positions) {
        return;
    }

    std::vector<std::pair<LONGLONG, ULONGLONG>> entries;
    for (const AmfNode *t = lists.times, *p = lists.positions; t && p;
         t = AmfNextNode(t), p = AmfNextNode(p)) {
        const AmfValue* time = AmfNodeValue(t);
        const AmfValue* position = AmfNodeValue(p);
        if (!time || !position || time->marker != AMF_NUMBER || position->marker != AMF_NUMBER) {
            continue;
        }
        LONGLONG referenceTime = 0;
        ULONGLONG bytePosition = 0;
        if (ToReferenceTime(time->number, referenceTime) &&
            ToPosition(position->number, bytePosition)) {
            entries.emplace_back(referenceTime, bytePosition);
        }
    }
    keyframeIndex->InsertAll(std::move(entries));
}

bool ReadMetadata(CBaseSplitterFile& file, LONGLONG end, FlvMetadata& record,
                  FilterMetadataValues& filter, std::unique_ptr<CKeyframeIndex>& keyframeIndex) {
    if (file.GetAvailable() - file.GetPos() <= 0) {
        return false;
    }
    // The values end with their tag: a script tag whose structure runs on would otherwise
    // read the rest of the file, again for every such tag.
    AmfFree(AmfReadFromFileUntil(&file, end)); // the name, whatever it says
    const AmfValuePtr value = ReadValueUpToDamage(file, end);
    if (!value || value->marker != AMF_ECMA_ARRAY) {
        return true;
    }
    for (const AmfNode* key = AmfFirstNode(value.get()); key; key = AmfNextProperty(key)) {
        ReadTrackInfoMap(key, record.trackInfo);
    }
    for (const AmfNode* key = AmfFirstNode(value.get()); key; key = AmfNextProperty(key)) {
        const AmfValue* name = AmfNodeValue(key);
        if (!name || !name->chars) {
            continue;
        }
        if (KeyStartsWith(name, "keyframes")) {
            ReadKeyframes(key, keyframeIndex);
        }
        TakeNumber(key, record, filter);
        TakeStreamHint(key, record);
        if (AllFound(record, keyframeIndex)) {
            break;
        }
    }
    return true;
}
