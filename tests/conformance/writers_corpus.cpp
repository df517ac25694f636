// The recipes of the other writers' corpus files.
#include "tests/conformance/writers_corpus.h"

#include <sstream>

namespace {

using Args = std::vector<std::string>;

// A gst-launch-1.0 pipeline description as its arguments, one per word.
Args Pipeline(const std::string& description) {
    Args words;
    std::istringstream in(description);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Three seconds at 25 frames a second with a keyframe a second; x264enc's defaults give
// B-frames, whose negative decoding times flvmux clamps to 0.
const Args kGstPicture =
    Pipeline("videotestsrc num-buffers=75 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
             "x264enc key-int-max=25 ! h264parse ! mux.");

// 65 buffers of 2048 samples: three seconds at 44.1 kHz.
const std::string kGstTone = "audiotestsrc num-buffers=65 samplesperbuffer=2048 ! ";
const Args kGstAac =
    Pipeline(kGstTone + "audio/x-raw,rate=44100,channels=1 ! voaacenc ! aacparse ! mux.");
const Args kGstMp3 =
    Pipeline(kGstTone + "audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! mpegaudioparse ! mux.");
// Written as SoundFormat 3, little-endian PCM.
const Args kGstS16le = Pipeline(kGstTone + "audio/x-raw,rate=22050,channels=1,format=S16LE ! mux.");

// The muxer last: the pipeline's sink follows it.
const Args kFlvmux = {"flvmux", "name=mux"};
const Args kFlvmuxStreamable = {"flvmux", "name=mux", "streamable=true"};

Args Lavfi(const std::string& source) {
    return {"-f", "lavfi", "-i", source};
}

const Args kPicture = Lavfi("testsrc=size=160x120:rate=25:duration=4");
const Args kTone = Lavfi("sine=frequency=440:sample_rate=44100:duration=4");
const Args kH264BFramesAac = {"-c:v", "libx264", "-g", "25", "-bf", "3", "-c:a", "aac"};
const Args kFlv = {"-f", "flv"};
const Args kKeyframeIndex = {"-flvflags", "add_keyframe_index"};
// Three seconds late: 130 audio tags come before the first video tag, more than discovery
// looks at without an announced stream.
const Args kLate = {"-itsoffset", "3"};
const Args kMapBoth = {"-map", "0:v", "-map", "1:a"};
const Args kFfmpegH264Aac = Join({kPicture, kTone, kH264BFramesAac, kFlv});
const Args kCopiedFrom3600s = {"-copyts", "-output_ts_offset", "3600"};

// Stream copy from 1.3 s on: the cut begins at the keyframe before, at 1 s.
Args Cut(const Args& timing) {
    return Join({timing, {"-ss", "1.3", "-i", std::string(kInputFile), "-c", "copy"}, kFlv});
}

CorpusEntry Gstreamer(std::string name, std::initializer_list<Args> pipeline,
                      Injector injector = Injector::kNone) {
    return {std::move(name), Join(pipeline), Wrapping::kNone, Writer::kGstreamer, injector, {}};
}

CorpusEntry Ffmpeg(std::string name, Args recipe, Injector injector,
                   Writer writer = Writer::kFfmpeg, std::string input = {}) {
    return {std::move(name), std::move(recipe), Wrapping::kNone,
            writer,          injector,          std::move(input)};
}

} // namespace

std::vector<CorpusEntry> WritersCorpus() {
    return {
        // GStreamer's flvmux, seekable (with its index of every tag) and streamable.
        Gstreamer("gst_h264_aac.flv", {kGstPicture, kGstAac, kFlvmux}),
        Gstreamer("gst_h264_aac_streamable.flv", {kGstPicture, kGstAac, kFlvmuxStreamable}),
        Gstreamer("gst_h264.flv", {kGstPicture, kFlvmux}),
        Gstreamer("gst_aac.flv", {kGstAac, kFlvmux}),
        Gstreamer("gst_h264_mp3.flv", {kGstPicture, kGstMp3, kFlvmux}),
        Gstreamer("gst_h264_pcm_s16le.flv", {kGstPicture, kGstS16le, kFlvmux}),
        // FFmpeg to a pipe: no duration, and the keyframe index left as a placeholder.
        Ffmpeg("h264_bframes_aac_pipe.flv", kFfmpegH264Aac, Injector::kNone, Writer::kFfmpegPipe),
        Ffmpeg("h264_bframes_aac_pipe_index.flv", Join({kFfmpegH264Aac, kKeyframeIndex}),
               Injector::kNone, Writer::kFfmpegPipe),
        // A stream that begins three seconds after the other.
        Ffmpeg("h264_bframes_aac_audio_late.flv",
               Join({kPicture, kLate, kTone, kMapBoth, kH264BFramesAac, kFlv}), Injector::kNone),
        Ffmpeg("h264_bframes_aac_video_late.flv",
               Join({kLate, kPicture, kTone, kMapBoth, kH264BFramesAac, kFlv}), Injector::kNone),
        // Cut with stream copy, its times from 0 or kept.
        Ffmpeg("h264_bframes_aac_cut.flv", Cut({}), Injector::kNone, Writer::kFfmpeg,
               "h264_bframes_aac.flv"),
        Ffmpeg("h264_bframes_aac_cut_copyts.flv", Cut({"-copyts"}), Injector::kNone,
               Writer::kFfmpeg, "h264_bframes_aac.flv"),
        // The injectors over FFmpeg's files (one whose times begin late) and GStreamer's.
        Ffmpeg("h264_bframes_aac_yamdi.flv", kFfmpegH264Aac, Injector::kYamdi),
        Ffmpeg("h264_bframes_aac_flvmeta.flv", kFfmpegH264Aac, Injector::kFlvmeta),
        Ffmpeg("h264_bframes_aac_copyts3600_yamdi.flv",
               Join({kPicture, kTone, kH264BFramesAac, kFlv, kCopiedFrom3600s}), Injector::kYamdi),
        Ffmpeg("h264_bframes_aac_copyts3600_flvmeta.flv",
               Join({kPicture, kTone, kH264BFramesAac, kFlv, kCopiedFrom3600s}),
               Injector::kFlvmeta),
        Gstreamer("gst_h264_aac_yamdi.flv", {kGstPicture, kGstAac, kFlvmux}, Injector::kYamdi),
        Gstreamer("gst_h264_aac_flvmeta.flv", {kGstPicture, kGstAac, kFlvmux}, Injector::kFlvmeta),
    };
}
