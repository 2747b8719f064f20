#include "server/event_log.h"

#include <string>

#include "common/text/tsv_field.h"

namespace vellora::server {

void EventLog::listening(int port) { writeLine("listening\t" + std::to_string(port)); }

void EventLog::queued(const QueueRow& row) {
    std::string line = "queued";
    for (int column : {kColumnNumber, kColumnRequester, kColumnTitle, kColumnAddress}) {
        line += '\t';
        line += text::gbkToTsvField(row[static_cast<size_t>(column)]);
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
