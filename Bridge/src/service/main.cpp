#include <cstdio>

#include "bridge_application.hpp"

int main(int argc, char** argv)
{
    // A supervisor reading a pipe sees each line as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    BridgeApplication application;
    return application.run(argc, argv);
}
