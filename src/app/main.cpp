#include "Application.h"
#include "udp/Random.h"

#include <ctime>

int main(int argc, char** argv) {
    SeedRandom(static_cast<unsigned>(std::time(nullptr)));
    Application app(argc, argv);
    return app.Run();
}
