#include <cstdio>
#include <cstring>

#include <whisper.h>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("nolt 0.1.0 (whisper.cpp %s)\n", whisper_version());
        return 0;
    }
    std::fprintf(stderr, "usage: nolt serve --port <port> | nolt devices\n");
    return 2;
}
