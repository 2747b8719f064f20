/*
 * Converts each fixed UTF-8 literal to GBK once, inside a function-local static that C++
 * initialises exactly once, even with concurrent first callers. Every later call returns a
 * reference to that same object.
 */
#include "common/text/system_texts.h"

#include "common/text/gbk_codec.h"

namespace vellora::text {

const SystemTexts& systemTexts() {
    // Designated initialisers must follow the member order of SystemTexts.
    static const SystemTexts texts{
        .songRequest = utf8ToGbk("点歌"),
        .nowPlaying = utf8ToGbk("当前播放"),
        .playPosition = utf8ToGbk("播放位置"),
        .waiting = utf8ToGbk("等待播放"),
        .playing = utf8ToGbk("正在播放"),
        .sourceQq = utf8ToGbk("QQ平台"),
        .sourceNetease = utf8ToGbk("网易"),
        .sourceKugou = utf8ToGbk("酷狗"),
        .sourceKuwo = utf8ToGbk("酷我"),
        .sourceXiami = utf8ToGbk("虾米"),
        .localRequester = utf8ToGbk("本机"),
        .connecting = utf8ToGbk("连接中.."),
        .connected = utf8ToGbk("连接成功"),
        .connectFailed = utf8ToGbk("连接失败"),
        .disconnected = utf8ToGbk("连接断开"),
        .requestNotSent = utf8ToGbk("未连接，点歌未发送"),
        .serverSection = utf8ToGbk("服务地址"),
        .searchSection = utf8ToGbk("搜索服务"),
        .addressKey = utf8ToGbk("地址"),
    };
    return texts;
}

}  // namespace vellora::text
