/*
 * Keeps the first stop event's number, which later ones cannot overwrite, and passes each on.
 */
#include "platform/Console.h"

namespace platform {

void ConsoleStopEvents::Deliver(int number) {
    int expected = 0;
    m_first.compare_exchange_strong(expected, number);
    if (m_onStop)
        m_onStop(number);
}

} // namespace platform
