#include "stop_signals.hpp"

#include <pthread.h>

StopSignals::StopSignals()
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void StopSignals::wait() const
{
    int number = 0;
    sigwait(&signals_, &number);
}
