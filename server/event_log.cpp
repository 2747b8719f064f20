#include "server/event_log.h"

#include <string>

#include "common/text/gbk_codec.h"

namespace vellora::server {
namespace {

// Texts come from the network: a tab or line break inside one must not
// forge a field or a line of the log.
std::string oneField(std::string_view gbk) {
    std::string utf8 = text::gbkToUtf8(gbk);
    for (char& c : utf8) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return utf8;
}

}  // namespace

void EventLog::listening(int port) { writeLine("listening\t" + std::to_string(port)); }

void EventLog::queued(const QueueRow& row) {
    std::string line = "queued";
    for (int column : {kColumnNumber, kColumnRequester, kColumnTitle, kColumnAddress}) {
        line += '\t';
        line += oneField(row[static_cast<size_t>(column)]);
    }
    writeLine(line);
}

void EventLog::writeLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace vellora::server
