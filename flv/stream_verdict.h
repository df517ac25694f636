// What examining one tag decided about its stream during discovery.
#pragma once

enum class StreamVerdict {
    kOffered,     // the media type is complete: make the pin
    kWantedAgain, // nothing offered; a later tag of this kind is examined
    kNotWanted,   // nothing offered, and the stream is not looked for again
    kOutOfMemory, // discovery ends with E_OUTOFMEMORY
};
