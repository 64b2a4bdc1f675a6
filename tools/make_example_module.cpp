// Writes the example module. Run it whenever the tune or its instruments
// change, and commit the result as examples/FERNTUNE.MOD; a test compares
// the two byte for byte.
#include <cstdio>
#include <string>

#include "modbuild/example_tune.h"
#include "modbuild/module_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_module OUTPUT_PATH\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = quillfern::modbuild::exampleTuneModule();
    if (bytes.empty()) {
        std::fprintf(stderr, "make_example_module: the score of the example tune does not read\n");
        return 1;
    }
    if (!quillfern::modbuild::writeFile(argv[1], bytes)) {
        std::fprintf(stderr, "make_example_module: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes\n", argv[1], bytes.size());
    return 0;
}
