#include <pybind11/pybind11.h>

#include "message_class.hpp"

PYBIND11_MODULE(libvelmor_py311, module)
{
#define BIND_MESSAGE(Struct) bind_message_class<Talvora::Struct>(module);
    TALVORA_MESSAGES(BIND_MESSAGE)
#undef BIND_MESSAGE
}
