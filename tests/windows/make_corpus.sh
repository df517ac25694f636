#!/usr/bin/env bash
# make_corpus.sh DIR WRAP_TOOL SAMPLE: the files both builds play in the Windows comparison,
# written to DIR: the bundled sample, FFmpeg-made files of every kind of stream and seek the
# splitter handles (as the conformance suite makes them, shorter), and HEVC and MPEG-1
# Layer II in FLV wrapped by WRAP_TOOL (vt_wrap_elementary) from FFmpeg's elementary streams.
set -euo pipefail
dir="$1"
wrap="$2"
sample="$3"
mkdir -p "$dir"
cp "$sample" "$dir/sample.flv"

picture=(-f lavfi -i testsrc=size=160x120:rate=25:duration=3)
tone() { echo "-f lavfi -i sine=frequency=440:sample_rate=$1:duration=3"; }

encode() {
    local name="$1"
    shift
    ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$dir/$name"
}

# tone's words are separate arguments: its expansions stay unquoted.
encode h263_mp3.flv "${picture[@]}" $(tone 44100) -c:v flv -g 25 -c:a libmp3lame -ac 2 -f flv
encode h264_aac_index.flv "${picture[@]}" $(tone 44100) -c:v libx264 -g 25 -bf 3 -c:a aac \
    -f flv -flvflags add_keyframe_index
encode h264_aac_no_metadata.flv "${picture[@]}" $(tone 44100) -c:v libx264 -g 25 -bf 3 \
    -c:a aac -f flv -flvflags no_metadata
encode h264_aac_start10.flv "${picture[@]}" $(tone 44100) -c:v libx264 -g 25 -bf 0 -c:a aac \
    -f flv -output_ts_offset 10
encode mp3_22050_mono.flv $(tone 22050) -c:a libmp3lame -ac 1 -f flv
encode adpcm_44100_stereo.flv $(tone 44100) -c:a adpcm_swf -ac 2 -f flv
encode nellymoser_8000.flv $(tone 8000) -c:a nellymoser -ac 1 -f flv
encode pcm_s16be_11025_stereo.flv $(tone 11025) -c:a pcm_s16be -ac 2 -f flv
encode h263_pcm_s16le.flv "${picture[@]}" $(tone 22050) -c:v flv -g 25 -c:a pcm_s16le -ac 1 \
    -f flv
encode h263_speex.flv "${picture[@]}" $(tone 16000) -c:v flv -g 25 -c:a libspeex -ac 1 -f flv
encode source.hevc "${picture[@]}" -c:v libx265 \
    -x265-params bframes=0:keyint=25:log-level=error -f hevc
encode source.mp2 $(tone 44100) -c:a mp2 -b:a 192k -ac 2 -f mp2

"$wrap" hevc 12 length "$dir/source.hevc" "$dir/hevc12.flv"
"$wrap" hevc 13 length "$dir/source.hevc" "$dir/hevc13.flv"
"$wrap" hevc 13 startcodes "$dir/source.hevc" "$dir/hevc13_start_codes.flv"
"$wrap" mp2 "$dir/source.mp2" "$dir/mp2_44100_stereo.flv"
rm "$dir/source.hevc" "$dir/source.mp2"
