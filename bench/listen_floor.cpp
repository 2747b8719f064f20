// The floor for the server's start-up and idle memory: a program that loads
// the same libraries as vellora-server (libmpv, Qt Core, ICU, libcurl,
// PCRE2, TagLib, OpenSSL through libcurl) and does nothing but listen on
// 127.0.0.1:PORT until SIGTERM or SIGINT. Each library is called once, so
// that the linker keeps it and the loader maps and relocates it as the
// server's does.
//
// usage: listen_floor PORT
#include <arpa/inet.h>
#include <curl/curl.h>
#include <mpv/client.h>
#include <netinet/in.h>
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <signal.h>
#include <sys/socket.h>
#include <taglib/taglib.h>
#include <taglib/tstring.h>
#include <unicode/uversion.h>
#include <unistd.h>

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: listen_floor PORT\n");
        return 2;
    }
    UVersionInfo icu;
    u_getVersion(icu);
    uint32_t unicode = 0;
    pcre2_config(PCRE2_CONFIG_UNICODE, &unicode);
    std::fprintf(stderr, "mpv %lu, Qt %s, ICU %d, %s, PCRE2 unicode %u, TagLib %d\n",
                 mpv_client_api_version(), qVersion(), icu[0], curl_version(), unicode,
                 TagLib::String("x").size() == 1 ? TAGLIB_MAJOR_VERSION : 0);

    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    sigprocmask(SIG_BLOCK, &quit, nullptr);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 128) != 0) {
        std::perror("listen_floor");
        return 1;
    }
    std::printf("listening\t%s\n", argv[1]);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&quit, &signal);
    close(fd);
    return 0;
}
