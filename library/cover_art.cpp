/*
 * Finds a song's cover picture, either among the pictures embedded in its tags or as an image file
 * beside it, and names MIME types for covers. embeddedCover tells containers apart by dynamic
 * casts and feeds each embedded picture of the matching tag kind to a Choice. Choice keeps one
 * picture, judged by its role and by whether its bytes are a recognised image. readEmbeddedCover
 * opens a path through TagLib and hands the file to embeddedCover. folderCoverRank and
 * imageContentType work on names and extensions alone.
 */
#include "library/cover_art.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <array>
#include <utility>

#include "common/text/gbk_text.h"
#include "library/audio_formats.h"
#include "library/tag_text_handlers.h"

namespace vellora::library {
namespace {

// Tags often name the wrong type (or none); the bytes tell.
std::string_view imageExtension(const TagLib::ByteVector& data) {
    std::string_view bytes(data.data(), data.size());
    if (bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
    if (bytes.starts_with("\x89PNG")) return "png";
    if (bytes.starts_with("GIF8")) return "gif";
    if (bytes.starts_with("BM")) return "bmp";
    if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
        return "webp";
    }
    // Bytes of no listed kind give the empty text, and Choice then passes the picture over.
    return {};
}

// Keeps the first front cover, else the first image of any other role.
class Choice {
  public:
    void offer(const TagLib::ByteVector& data, bool front) {
        // Nothing replaces a chosen front cover, and a picture of another role is taken only while
        // nothing is chosen. So a front cover offered after another picture still replaces it.
        if (chosenFront_ || (chosen_ && !front)) return;
        std::string_view extension = imageExtension(data);
        if (extension.empty()) return;
        chosen_ = CoverPicture{std::string(extension), std::string(data.data(), data.size())};
        chosenFront_ = front;
    }
    std::optional<CoverPicture> take() { return std::move(chosen_); }

  private:
    std::optional<CoverPicture> chosen_;
    bool chosenFront_ = false;
};

void offerId3v2(Choice& choice, TagLib::ID3v2::Tag* tag) {
    if (tag == nullptr) return;
    // Only APIC frames are looked at, and a frame that does not cast to AttachedPictureFrame is
    // skipped.
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            choice.offer(picture->picture(),
                         picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        }
    }
}

void offerFlac(Choice& choice, const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    for (const TagLib::FLAC::Picture* picture : pictures) {
        choice.offer(picture->data(), picture->type() == TagLib::FLAC::Picture::FrontCover);
    }
}

}  // namespace

std::optional<CoverPicture> embeddedCover(TagLib::File& file) {
    Choice choice;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
        if (mpeg->hasID3v2Tag()) offerId3v2(choice, mpeg->ID3v2Tag());
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
        if (wav->hasID3v2Tag()) offerId3v2(choice, wav->ID3v2Tag());
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
        if (aiff->hasID3v2Tag()) offerId3v2(choice, aiff->tag());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        // Native picture blocks are offered before the ID3v2 pictures. Without a front cover, the
        // first usable block therefore wins over any ID3v2 picture.
        offerFlac(choice, flac->pictureList());
        if (flac->hasID3v2Tag()) offerId3v2(choice, flac->ID3v2Tag());
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
        if (mp4->tag() != nullptr && mp4->tag()->contains("covr")) {
            // MP4 has no picture roles; the first is the cover by custom.
            for (const TagLib::MP4::CoverArt& art : mp4->tag()->item("covr").toCoverArtList()) {
                choice.offer(art.data(), false);
            }
        }
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag())) {
        // Ogg Vorbis, Opus and Ogg FLAC keep pictures in their comments.
        offerFlac(choice, xiph->pictureList());
    }
    return choice.take();
}

std::optional<CoverPicture> readEmbeddedCover(const std::filesystem::path& file) {
    installTagTextHandlers();
    // Read-only, as song_tags.cpp says why.
    TagLib::FileStream stream(file.c_str(), true);
    if (!stream.isOpen()) return std::nullopt;
    // false skips reading audio properties, since only the tags are needed.
    TagLib::FileRef ref(&stream, false);
    if (ref.isNull()) return std::nullopt;
    return embeddedCover(*ref.file());
}

int folderCoverRank(std::string_view fileName) {
    std::string name = text::lowerAscii(fileName);
    std::string extension = lowerExtension(name);
    if (extension != "jpg" && extension != "jpeg" && extension != "png") return 0;
    // The extension here is one of the three above, so the name has a dot and this length cannot
    // underflow. For example, "Cover.JPG" gives stem "cover" and rank 2, "folder.png" gives rank
    // 1, and "cover.gif" returned 0 above.
    std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size() - 1);
    return stem == "cover" ? 2 : stem == "folder" ? 1 : 0;
}

std::string_view imageContentType(std::string_view lowerExtension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes{{
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"webp", "image/webp"},
    }};
    for (const auto& [extension, type] : kTypes) {
        if (extension == lowerExtension) return type;
    }
    return {};
}

}  // namespace vellora::library
