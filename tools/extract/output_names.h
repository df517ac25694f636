// The part of each extracted file's name that says its stream, from the pin names: the
// name in lower case with every run of other characters than letters and digits made one
// '-' ("Video" -> "video", "Audio 2" -> "audio-2", "Audio 3 (English)" -> "audio-3-english"),
// so that a name from the file's metadata cannot leave the directory or make a second name
// the same. A name that comes out empty is "stream"; one taken already gets "-2", "-3", ...
#pragma once

#include <string>
#include <vector>

std::vector<std::string> StreamFileLabels(const std::vector<std::string>& pinNames);
