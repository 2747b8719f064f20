// The states of the client's connection to its server, as the status bar's
// pane 3 shows them.
#pragma once

#include <string>

namespace vellora::client {

enum class LinkState {
    Connecting,    // "连接中..": an attempt is running
    Connected,     // "连接成功"
    Failed,        // "连接失败": no attempt has succeeded yet
    Disconnected,  // "连接断开": the connection stood and has ended
};

// The state's text as pane 3 shows it, GBK (common/text/system_texts).
const std::string& linkStateText(LinkState state);

}  // namespace vellora::client
