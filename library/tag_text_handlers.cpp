#include "library/tag_text_handlers.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>

#include <string_view>

#include "common/text/gbk_text.h"
#include "library/text_decoding.h"

namespace vellora::library {
namespace {

// The text up to its first zero byte: ID3v1 and INFO texts are padded with
// zeros, as TagLib's own handlers assume.
std::string_view bytesOf(const TagLib::ByteVector& data) {
    return text::untilNul(std::string_view(data.data(), data.size()));
}

TagLib::String utf8String(const std::string& utf8) {
    return TagLib::String(utf8, TagLib::String::UTF8);
}

class Id3v1Text final : public TagLib::ID3v1::StringHandler {
  public:
    // ID3v1 pads with spaces as well as zeros.
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        return utf8String(decodeLatin1TagText(bytesOf(data))).stripWhiteSpace();
    }
};

class Id3v2Latin1Text final : public TagLib::ID3v2::Latin1StringHandler {
  public:
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        return utf8String(decodeLatin1TagText(bytesOf(data)));
    }
};

class InfoText final : public TagLib::RIFF::Info::StringHandler {
  public:
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        return utf8String(decodeInfoTagText(bytesOf(data)));
    }
};

}  // namespace

void installTagTextHandlers() {
    // TagLib keeps the pointers and never deletes them: the handlers live as
    // long as the process.
    static const bool installed = [] {
        static const Id3v1Text id3v1;
        static const Id3v2Latin1Text id3v2;
        static const InfoText info;
        TagLib::ID3v1::Tag::setStringHandler(&id3v1);
        TagLib::ID3v2::Tag::setLatin1StringHandler(&id3v2);
        TagLib::RIFF::Info::Tag::setStringHandler(&info);
        return true;
    }();
    (void)installed;
}

}  // namespace vellora::library
