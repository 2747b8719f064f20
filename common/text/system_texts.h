// The system's own texts, as the GBK bytes that go on the wire, into the
// queue and into files. Produced once from UTF-8 source text, so every part
// of the program compares against the very same bytes.
//
// Thread-safe: built on first use, read-only afterwards.
#pragma once

#include <string>

namespace vellora::text {

struct SystemTexts {
    // Message kinds (the value of a message's first field).
    std::string songRequest;   // "点歌"
    std::string nowPlaying;    // "当前播放"
    std::string playPosition;  // "播放位置"
    // Queue row states.
    std::string waiting;  // "等待播放"
    std::string playing;  // "正在播放"
    // Song search sources, as the source combo box shows them.
    std::string sourceQq;       // "QQ平台"
    std::string sourceNetease;  // "网易"
    std::string sourceKugou;    // "酷狗"
    std::string sourceKuwo;     // "酷我"
    std::string sourceXiami;    // "虾米"
    // The requester of a song that the server's own operator queues.
    std::string localRequester;  // "本机"
    // The client's connection states (status bar pane 3) and what it says
    // when a request finds no connection.
    std::string connecting;      // "连接中.."
    std::string connected;       // "连接成功"
    std::string connectFailed;   // "连接失败"
    std::string disconnected;    // "连接断开"
    std::string requestNotSent;  // "未连接，点歌未发送"
    // The client's config.ini: its sections and their key.
    std::string serverSection;  // "服务地址"
    std::string searchSection;  // "搜索服务"
    std::string addressKey;     // "地址"
};

// The names of the client's files in its data directory. File names on
// Linux are UTF-8, so these stay UTF-8.
struct SystemFileNames {
    static constexpr const char* config = "config.ini";
    static constexpr const char* history = "已点歌曲.dta";
    static constexpr const char* favourites = "收藏歌曲.dta";
};

const SystemTexts& systemTexts();

}  // namespace vellora::text
