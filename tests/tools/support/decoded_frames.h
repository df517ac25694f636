// What FFmpeg decodes a stream of a file to, as MD5 hashes: the judge of the files flvsplit
// writes and of the samples the splitter delivers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The hash of each decoded frame of stream `stream` ("v" or "a") in decoding order
// (`-f framemd5`); `format` names the input format when FFmpeg cannot tell it from the file.
std::vector<std::string> DecodedFrameHashes(const std::filesystem::path& file, const char* stream,
                                            const std::string& format = "");

// The same for an MP4 file read without its edit list: every packet decoded, the encoder
// delay the list trims included, as in an elementary stream that cannot trim.
std::vector<std::string> UntrimmedFrameHashes(const std::filesystem::path& file,
                                              const char* stream);

// The hash of all decoded samples of the stream together (`-f md5`), for audio that
// containers cut into packets differently.
std::string DecodedStreamHash(const std::filesystem::path& file, const char* stream);
