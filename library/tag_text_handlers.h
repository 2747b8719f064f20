// How TagLib turns the byte texts of tags into text for the library: ID3v1
// texts, ID3v2 frames that declare Latin-1 and RIFF INFO texts go through
// decodeLatin1TagText / decodeInfoTagText (text_decoding.h), so that the
// GBK tags of Chinese collections read as Chinese. UTF-8 and UTF-16 frames,
// and formats whose texts are always Unicode (Vorbis comments, MP4, APE,
// ASF), are read by TagLib as they are.
//
// TagLib keeps these handlers in process-wide pointers that every read
// consults without a lock.
//
// Thread-safe: the first call installs the handlers, later calls return at
// once; a thread that has returned from it reads tags with them.
#pragma once

namespace vellora::library {

// Call before the thread's first TagLib read.
void installTagTextHandlers();

}  // namespace vellora::library
