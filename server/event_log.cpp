#include "server/event_log.h"

#include <string>

#include "common/text/gbk_codec.h"
#include "common/text/tsv_field.h"

namespace vellora::server {

void EventLog::listening(int port) {
    writeLine("listening\t" + std::to_string(port));
}

void EventLog::queued(const QueueRow& row) {
    writeRow("queued", row);
}

void EventLog::removed(const QueueRow& row) {
    writeRow("removed", row);
}

void EventLog::libraryListening(int port) {
    writeLine("library\t" + std::to_string(port));
}

void EventLog::libraryIndexed(size_t songs, long milliseconds) {
    writeLine("indexed\t" + std::to_string(songs) + "\t" + std::to_string(milliseconds));
}

void EventLog::libraryIndexFailed(std::string_view why) {
    writeLine("index-failed\t" + text::gbkToTsvField(text::utf8ToGbk(why)));
}

void EventLog::writeRow(std::string_view event, const QueueRow& row) {
    std::string line(event);
    for (int column : {kColumnNumber, kColumnRequester, kColumnTitle, kColumnAddress}) {
        line += '\t';
        line += text::gbkToTsvField(row[static_cast<size_t>(column)]);
    }
    writeLine(line);
}

void EventLog::showNowPlaying(std::string_view name) {
    writeLine("started\t" + text::gbkToTsvField(name));
}

void EventLog::ended(std::string_view url, std::string_view how, std::string_view detail) {
    std::string line = "ended\t" + text::gbkToTsvField(url) + "\t" + std::string(how);
    if (!detail.empty()) line += "\t" + text::gbkToTsvField(detail);
    writeLine(line);
}

void EventLog::writeLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace vellora::server
