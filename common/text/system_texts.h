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
};

const SystemTexts& systemTexts();

}  // namespace vellora::text
