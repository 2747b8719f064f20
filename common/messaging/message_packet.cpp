/*
 * Keeps fields in a vector and converts between it and the packed byte form: pack writes each name
 * and value behind a 4-byte little-endian length, and unpack walks those records back, accepting
 * truncated or corrupt input. Positions handed to callers are 1-based, with 0 meaning none, so the
 * result of find feeds straight into field, remove and setField, which all treat 0 as out of
 * range.
 */
#include "common/messaging/message_packet.h"

#include <cstdint>

namespace vellora::messaging {
namespace {

void putLength(std::string& out, size_t length) {
    auto v = static_cast<uint32_t>(length);
    // Least significant byte first: a length of 300 is written as 2C 01 00 00.
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

// The signed 32-bit little-endian length at `at`; bytes past the end of the
// data count as zero, so a length lying wholly past the end reads as 0.
int64_t getLength(std::string_view data, uint64_t at) {
    uint32_t v = 0;
    for (uint64_t k = 0; k < 4 && at + k < data.size(); ++k) {
        v |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + k])) << (8 * k);
    }
    // The signed cast makes lengths of 2^31 and above negative, which unpack treats as the end of
    // decoding.
    return static_cast<int32_t>(v);
}

// The `length` bytes from `at`, cut at the end of the data.
std::string_view slice(std::string_view data, uint64_t at, uint64_t length) {
    if (at >= data.size()) return {};
    return data.substr(at, length);
}

}  // namespace

void MessagePacket::clear() {
    fields_.clear();
}

void MessagePacket::reset() {
    // reset and clear have the same effect: the packet is left with no fields.
    clear();
}

bool MessagePacket::appendNamed(std::string_view name, std::string_view value) {
    fields_.push_back({std::string(name), std::string(value)});
    // Duplicate names are kept, so this always grows the count and always returns true.
    return true;
}

bool MessagePacket::append(std::string_view value) {
    return appendNamed({}, value);
}

int MessagePacket::find(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        // Returns i + 1 so that 0 can mean not found; the first field is at position 1.
        if (fields_[i].name == name) return static_cast<int>(i + 1);
    }
    return 0;
}

bool MessagePacket::removeNamed(std::string_view name) {
    // A missing name makes find return 0, and remove(0) returns 0, so removing a missing name
    // gives false.
    return remove(find(name)) == 1;
}

int MessagePacket::remove(int position) {
    if (!inRange(position)) return 0;
    fields_.erase(fields_.begin() + (position - 1));
    return 1;
}

std::string MessagePacket::name(int position) const {
    return inRange(position) ? fields_[static_cast<size_t>(position - 1)].name : std::string();
}

std::string MessagePacket::fieldNamed(std::string_view name) const {
    return field(find(name));
}

std::string MessagePacket::field(int position) const {
    return inRange(position) ? fields_[static_cast<size_t>(position - 1)].value : std::string();
}

bool MessagePacket::setFieldNamed(std::string_view name, std::string_view value) {
    int position = find(name);
    if (position == 0) return false;
    // Only the first field with that name changes; later fields with the same name keep their
    // values.
    setField(position, value);
    return true;
}

void MessagePacket::setField(int position, std::string_view value) {
    if (inRange(position)) fields_[static_cast<size_t>(position - 1)].value = value;
}

std::string MessagePacket::pack() const {
    size_t size = 0;
    // Each field costs 8 length bytes plus its name and value, so ("id", "7") reserves 11 bytes,
    // exactly what the loop below appends.
    for (const Field& f : fields_) size += 8 + f.name.size() + f.value.size();
    std::string out;
    out.reserve(size);
    for (const Field& f : fields_) {
        putLength(out, f.name.size());
        out += f.name;
        putLength(out, f.value.size());
        out += f.value;
    }
    return out;
}

void MessagePacket::unpack(std::string_view data) {
    fields_.clear();
    // 64-bit positions: a record's end can lie far past the data (lengths up
    // to 2^31 - 1 each) without wrapping, and every record advances by at
    // least 8 bytes, so decoding always ends.
    uint64_t p = 0;
    // Trace: for the 6 bytes 02 00 00 00 'i' 'd', valueAt is 6, the value length reads 0 because
    // its bytes lie past the end, the field ("id", "") is kept, and p becomes 10, which ends the
    // loop.
    while (p + 1 < data.size()) {
        int64_t nameLength = getLength(data, p);
        if (nameLength < 0) return;
        uint64_t valueAt = p + 4 + static_cast<uint64_t>(nameLength);
        int64_t valueLength = getLength(data, valueAt);
        if (valueLength < 0) return;
        fields_.push_back(
            {std::string(slice(data, p + 4, static_cast<uint64_t>(nameLength))),
             std::string(slice(data, valueAt + 4, static_cast<uint64_t>(valueLength)))});
        p = valueAt + 4 + static_cast<uint64_t>(valueLength);
    }
}

int MessagePacket::count() const {
    return static_cast<int>(fields_.size());
}

bool MessagePacket::inRange(int position) const {
    return position >= 1 && static_cast<size_t>(position) <= fields_.size();
}

}  // namespace vellora::messaging
