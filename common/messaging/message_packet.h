// MessagePacket: the one message format between client and server.
//
// An ordered list of fields, each a name (GBK text bytes, empty for an
// unnamed field) and a value (any bytes), addressed by 1-based position.
// Packed form: for each field, back to back and with nothing around them,
//   int32 LE name length N | N name bytes | int32 LE value length V | V value bytes
// A packet without fields packs to the empty byte string.
//
// Value type with no lock: one packet is never used by two threads at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::messaging {

class MessagePacket {
  public:
    void clear();
    void reset();
    // Both return true when the field count grew.
    bool appendNamed(std::string_view name, std::string_view value);
    bool append(std::string_view value);
    // Position of the first field whose name equals `name` byte for byte, or 0.
    // An empty name finds the first unnamed field.
    int find(std::string_view name) const;
    bool removeNamed(std::string_view name);
    // Removes the field at `position` and returns 1; 0 and no change when out of range.
    int remove(int position);
    // Reads and writes by position; out of range they read empty and change nothing.
    std::string name(int position) const;
    std::string fieldNamed(std::string_view name) const;
    std::string field(int position) const;
    bool setFieldNamed(std::string_view name, std::string_view value);
    void setField(int position, std::string_view value);
    std::string pack() const;
    // Replaces all fields by those decoded from `data`. Accepts any bytes:
    // a record that runs past the end yields a field cut at the end, and a
    // negative length ends decoding, keeping the fields decoded until then.
    void unpack(std::string_view data);
    int count() const;

  private:
    struct Field {
        std::string name;
        std::string value;
    };

    bool inRange(int position) const;

    std::vector<Field> fields_;
};

}  // namespace vellora::messaging
