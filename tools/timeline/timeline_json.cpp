/*
 * Builds the whole JSON text in memory with one writer: the file's figures, then the streams keyed
 * by name with the numbers SummarizeTimeline works out, then the events in the model's order.
 * WriteStream and WriteEvent each write one complete object, so a key or an open array has to come
 * first.
 */
#include "tools/timeline/timeline_json.h"

#include "tools/cli/json_writer.h"
#include "tools/timeline/timeline_summary.h"

namespace {

void WriteStream(JsonWriter& json, const TimelineStreamSummary& stream) {
    json.BeginObject();
    json.Key("tags").Integer(static_cast<std::int64_t>(stream.tags));
    json.Key("bytes").Integer(static_cast<std::int64_t>(stream.bytes));
    json.Key("keyframes").Integer(static_cast<std::int64_t>(stream.keyframes));
    json.Key("sequenceHeaders").Integer(static_cast<std::int64_t>(stream.sequenceHeaders));
    json.Key("firstMs").Integer(stream.firstMs);
    json.Key("minMs").Integer(stream.minMs);
    json.Key("maxMs").Integer(stream.maxMs);
    json.Key("bitrate").BeginArray();
    for (const TimelineSecond& second : stream.bitrate) {
        // This object is closed at the end of the next statement; the two chains belong together.
        json.BeginObject().Key("second").Integer(second.second);
        json.Key("bits").Integer(static_cast<std::int64_t>(second.bits)).EndObject();
    }
    json.EndArray().EndObject();
}

void WriteEvent(JsonWriter& json, const TimelineEvent& event) {
    json.BeginObject();
    json.Key("kind").String(TimelineEventName(event.kind));
    json.Key("stream").String(TimelineStreamName(event.stream));
    json.Key("position").Integer(event.position);
    json.Key("fromMs").Integer(event.fromMs);
    json.Key("toMs").Integer(event.toMs);
    json.Key("offsetMs").Integer(event.offsetMs);
    json.EndObject();
}

} // namespace

std::string TimelineJson(const TimelineModel& model) {
    const TimelineSummary summary = SummarizeTimeline(model);
    JsonWriter json;
    json.BeginObject();
    json.Key("fileSize").Integer(model.fileSize);
    json.Key("dataOffset").Integer(model.dataOffset);
    json.Key("tags").Integer(static_cast<std::int64_t>(model.tags.size()));
    // The key is there for a whole file too, with null, so a reader can tell "not cut" from a
    // position.
    json.Key("cutAt");
    if (model.cutAt) {
        json.Integer(*model.cutAt);
    } else {
        json.Null();
    }
    json.Key("trailingBytes").Integer(model.trailingBytes);
    json.Key("streams").BeginObject();
    // The index serves both as the enum value and as the place in the summary, so TimelineStream
    // has to count up from 0 without holes and match the summary's order.
    for (std::size_t stream = 0; stream < kTimelineStreamCount; ++stream) {
        json.Key(TimelineStreamName(static_cast<TimelineStream>(stream)));
        WriteStream(json, summary[stream]);
    }
    json.EndObject();
    json.Key("events").BeginArray();
    for (const TimelineEvent& event : model.events) {
        WriteEvent(json, event);
    }
    json.EndArray().EndObject();
    return json.Text() + "\n";
}
