#include <cstdio>
#include <cstring>

#include "assets.hpp"
#include "engines/sherpa_onnx.hpp"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("orlavinth 0.1.0 (sherpa-onnx %s, %zu embedded assets)\n",
                    orlavinth::engines::sherpa_version().c_str(), orlavinth::assets::embedded_assets().size());
        return 0;
    }
    std::fprintf(stderr, "orlavinth: the application window is not built yet\n");
    return 0;
}
